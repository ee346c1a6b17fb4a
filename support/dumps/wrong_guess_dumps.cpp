// Dumps of the wrong-guess windows (Iw) of the trace readers.
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "kernel/driver/run_state.hpp"
#include "support/dumps/dumps.hpp"

namespace {

constexpr int kWindowSize = std::extent_v<decltype(model::trace_read::Iw)>;
constexpr int kShortWindow = 100;

// The loop indexes Iw unchecked, so entries must not exceed kWindowSize.
void dump_window(const model::trace_read& reader, int entries) {
  for (int k = 0; k < entries; ++k) {
    std::fprintf(stderr, " %5d \n", k);
    print_instr(&reader.Iw[k]);
  }
}

}  // namespace

void print_wg() {
  // The thread count is tested first, so a build with one thread never reads slot 1 of the
  // readers.
  if (CORVANE_THREADS < 2 || driver::trace_readers[1] == nullptr) return;
  std::fprintf(stderr, " wg buffer for trace 1 \n");
  dump_window(*driver::trace_readers[1], kShortWindow);
  std::fprintf(stderr, " wg buffer end for trace 1 \n");
}

// Dumps the full windows of at most the first two threads, skipping a thread without a reader, and
// then ends the process with status 1 even when nothing was dumped.
void bad_why() {
  for (int t = 0; t < 2 && t < CORVANE_THREADS; ++t) {
    const model::trace_read* reader = driver::trace_readers[t];
    if (reader == nullptr) continue;
    std::fprintf(stderr, " wg buffer for trace %d current wg id %d\n", static_cast<int>(reader->trace_number),
                 driver::wrong_guess_marker[t]);
    dump_window(*reader, kWindowSize);
    std::fprintf(stderr, " wg buffer end for trace %d \n", static_cast<int>(reader->trace_number));
  }
  std::exit(1);
}

// The id only labels the heading and selects nothing: the window is thread 0's, and the result is
// 1 with or without a reader.
int print_IW(int id) {
  std::fprintf(stderr, "------------------id %d \n", id);
  if (const model::trace_read* reader = driver::trace_readers[0])
    for (int k = 0; k < kWindowSize; ++k) print_instr(&reader->Iw[k]);
  std::fprintf(stderr, "\n");
  return 1;
}
