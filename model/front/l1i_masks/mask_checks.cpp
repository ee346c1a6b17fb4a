/*
 * Walks the mask of each thread and then the candidate lists of both thread classes, printing an
 * entry the mask rules cannot serve to stderr before it ends the run.
 */
#include <bit>
#include <cstdio>
#include <type_traits>

#include "kernel/agents.hpp"
#include "model/front/l1i_masks/masks.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::l1i_masks {
namespace {

constexpr std::int64_t kThreads = std::extent_v<decltype(L1Icache::thread)>;
constexpr std::int64_t kListLength = std::extent_v<decltype(L1Icache::test), 2>;

void refuse() { java_exit(kernel::pass_time()); }

}  // namespace

void check_l1i_masks(const L1Icache& ic) {
  for (int t = 0; t < kThreads; ++t) {
    const std::int64_t bits = ic.thread[t].bits;
    // Bits above 4 are not counted: 35 (bits 0, 1 and 5) passes, 22 (bits 1, 2 and 4) is refused.
    if (std::popcount(static_cast<std::uint64_t>(bits & 31)) <= 2) continue;
    std::fprintf(stderr, "ERROR: L1I thread[%d].bits = %lld sets more than two of bits 0 to 4\n", t,
                 static_cast<long long>(bits));
    refuse();
  }
  for (int d = 0; d < 2; ++d)
    for (int a = 0; a < 6; ++a)
      for (int b = 0; b < kListLength; ++b) {
        const std::int64_t e = ic.test[d][a][b].thred;
        // set_valids reads the lists the same way: a value past the last thread ends a list only
        // after its first element, and a negative one is refused at any position.
        if (b > 0 && e >= kThreads) break;  // the end of the list
        if (e >= 0 && e < kThreads) continue;
        std::fprintf(stderr, "ERROR: L1I test[%d][%d][%d].thred = %lld names no hardware thread (0 to %lld)\n", d,
                     a, b, static_cast<long long>(e), static_cast<long long>(kThreads - 1));
        refuse();
      }
}

}  // namespace model::l1i_masks
