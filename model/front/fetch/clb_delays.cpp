/*
 * A table of member pointers lists the delay sums used as ring offsets, and one loop tests each
 * row against the ring size, stopping the run at the first that does not fit.
 */
#include "model/front/fetch/clb_delays.hpp"

#include <cstdio>

#include "model/front/fetch/fetch_build.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::fetch {
namespace {

// One ring offset: the sum of up to two delays and a constant.
struct DelayOffset {
  // Printed in the message only, so it has to be kept in step by hand with the row's members and
  // constant.
  const char* fields;
  std::int64_t br_unit::*first;
  std::int64_t br_unit::*second;
  std::int64_t constant;
};

constexpr DelayOffset kOffsets[] = {
    {"ifu_fetch + ifu_fetch_gate", &br_unit::ifu_fetch, &br_unit::ifu_fetch_gate, 0},
    {"ifu_fetch + rjt_fetch", &br_unit::ifu_fetch, &br_unit::rjt_fetch, 0},
    {"ifu_bht_red + ifu_bht_red_gate", &br_unit::ifu_bht_red, &br_unit::ifu_bht_red_gate, 0},
    {"1 + missed_icache", &br_unit::missed_icache, nullptr, 1},
    {"br_in_first_clb + br_in_first_clb_gate", &br_unit::br_in_first_clb, &br_unit::br_in_first_clb_gate, 0},
    {"br_to_second_clb", &br_unit::br_to_second_clb, nullptr, 0},
    {"idu_clb_done + idu_clb_done_gate + 1", &br_unit::idu_clb_done, &br_unit::idu_clb_done_gate, 1},
};

}  // namespace

void check_clb_delays(const br_unit& bru, double time) {
  for (const DelayOffset& o : kOffsets) {
    const std::int64_t a = bru.*o.first;
    const std::int64_t b = o.second ? bru.*o.second : 0;
    const std::int64_t offset = a + b + o.constant;
    // Each delay is tested for its sign, not just the sum: -1 and 3 add up to a valid 2 but still
    // fail. The constant counts too, so a missed_icache of 9 gives 10 and fails.
    if (a >= 0 && b >= 0 && offset < kClbRing) continue;
    std::fprintf(stderr,
                 "ERROR: branch unit delay %s = %lld lies outside the %lld-entry cache-line-buffer ring "
                 "(0 to %lld)\n",
                 o.fields, static_cast<long long>(offset), static_cast<long long>(kClbRing),
                 static_cast<long long>(kClbRing - 1));
    java_exit(time);
  }
}

}  // namespace model::fetch
