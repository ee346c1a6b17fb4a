#include "kernel/feed/feed_state.hpp"

namespace feed {

FeedState& feed_state() {
  static FeedState state;
  return state;
}

void count_page(PageCounts& table, int thread, int column) {
  if (thread < CORVANE_THREADS) table[thread][column] += 1;
  table[CORVANE_THREADS][column] += 1;
}

}  // namespace feed
