/*
 * Books a pipe by finding the latency class in a small table and stamping when the pipe frees.
 */
#include "model/mapper/issue/fp_queue/fp_pipe.hpp"

#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {
namespace {

// Cycles a floating-point pipe is held, by latency class.
struct Latency {
  std::int64_t complex, cycles, four_thread_cycles;
};
constexpr Latency kLatencies[] = {{0, 3, 3}, {10, 31, 28}, {11, 42, 39}, {17, 25, 22}, {18, 30, 27}};

}  // namespace

bool book_fp_pipe(mapper& m, std::int64_t side, std::int64_t complex, std::int64_t t) {
  Fp_unit_tag& pipe = m.fp_unit[side];
  // Returns before the lookup, so the class goes unchecked here: at t = 10 a free_time of 13
  // stays, while 12 is overwritten.
  if (pipe.free_time > t + 2) return true;
  for (const Latency& l : kLatencies) {
    if (l.complex != complex) continue;
    pipe.free_time = t + (kFourThreads ? l.four_thread_cycles : l.cycles);
    pipe.issue_type = complex;
    pipe.issue_time = t;
    return true;
  }
  return false;
}

}  // namespace model::issue
