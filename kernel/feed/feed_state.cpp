/*
 * Returns one static state, constructed on the first call and shared by all callers.
 */
#include "kernel/feed/feed_state.hpp"

namespace feed {

FeedState& feed_state() {
  static FeedState state;
  return state;
}

}  // namespace feed
