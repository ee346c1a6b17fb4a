// The start-up bounds of the cache-line-buffer timing: a fetch's charge may
// land in the cycle of the earliest release of its quartets but not after
// it, and not in the fetch's own cycle, whose update has run. The one- and two-thread builds count the power-gated charge delay, the
// four- and eight-thread builds, which never gate the buffers, do not.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "support/fetch_groups/fetch_groups.hpp"

namespace {

struct Case {
  const char* name;
  std::int64_t fetch, fetch_gate, bht_red, missed, first_clb, second_clb, idu_done;
  const char* gated_refusal;    // two-thread build; nullptr when the timing is taken
  const char* ungated_refusal;  // four-thread build
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

constexpr const char* kBhtBy4 =
    " ifu_fetch = 3 ??? a fetch is charged to the cache-line buffers 4 cycles after it, but a BHT redirect can give "
    "its quartets back 3 cycles after it (ifu_bht_red = 2), before they are charged";
constexpr const char* kBhtUngated4 =
    " ifu_fetch = 4 ??? a fetch is charged to the cache-line buffers 4 cycles after it, but a BHT redirect can give "
    "its quartets back 3 cycles after it (ifu_bht_red = 2)";
constexpr const char* kSameCycle =
    " ifu_fetch = 0 ??? a fetch is charged to the cache-line buffers after the buffer update of the cycle it lands "
    "in, which counts it up to ten cycles late, after its quartets are given back; ifu_fetch must be 1 or more";
constexpr const char* kMiss =
    "an instruction or translation miss can give its quartets back 3 cycles after it (missed_icache = 2)";
constexpr const char* kFirst = "a branch correction can give its quartets back 4 cycles after it (br_in_first_clb = 2)";
constexpr const char* kSecond = "a branch correction can give its quartets back 4 cycles after it (br_to_second_clb = 2)";
constexpr const char* kDecode = "decode can give its quartets back 6 cycles after it (idu_clb_done = 1)";

class ClbTiming : public testing::TestWithParam<Case> {};

TEST_P(ClbTiming, AChargeAfterTheEarliestReleaseIsRefused) {
  const Case& c = GetParam();
  auto bru = std::make_unique<model::br_unit>();
  bru->ifu_fetch = c.fetch;
  bru->ifu_fetch_gate = c.fetch_gate;
  bru->ifu_bht_red = c.bht_red;
  bru->missed_icache = c.missed;
  bru->br_in_first_clb = c.first_clb;
  bru->br_to_second_clb = c.second_clb;
  bru->idu_clb_done = c.idu_done;
  // The gates of the releases never make up for an early release.
  bru->ifu_bht_red_gate = bru->br_in_first_clb_gate = bru->idu_clb_done_gate = 5;
  const char* refusal = CORVANE_THREADS <= 2 ? c.gated_refusal : c.ungated_refusal;
  if (refusal != nullptr)
    EXPECT_EXIT(check_clb_timing_parameters(*bru), testing::ExitedWithCode(1), testing::HasSubstr(refusal));
  else
    check_clb_timing_parameters(*bru);  // returns
}

INSTANTIATE_TEST_SUITE_P(
    Timings, ClbTiming,
    testing::Values(
        // The shipped timing, and its charge one cycle later.
        Case{"shipped", 2, 1, 2, 2, 2, 2, 1, nullptr, nullptr},
        Case{"fetch_3", 3, 1, 2, 2, 2, 2, 1, kBhtBy4, nullptr},
        Case{"fetch_3_ungated", 3, 0, 2, 2, 2, 2, 1, nullptr, nullptr},
        Case{"fetch_4_ungated", 4, 0, 2, 2, 2, 2, 1, kBhtUngated4, kBhtUngated4},
        Case{"gate_2", 2, 2, 2, 2, 2, 2, 1, "but a BHT redirect", nullptr},
        // A charge in the fetch's own cycle, gated or not, and one a cycle later.
        Case{"fetch_0", 0, 1, 2, 2, 2, 2, 1, kSameCycle, kSameCycle},
        Case{"fetch_0_ungated", 0, 0, 2, 2, 2, 2, 1, kSameCycle, kSameCycle},
        Case{"fetch_1_ungated", 1, 0, 2, 2, 2, 2, 1, nullptr, nullptr},
        // The charge at each release's bound, and one past it.
        Case{"fetch_3_redirect_3", 3, 1, 3, 2, 2, 2, 1, kMiss, nullptr},
        Case{"fetch_3_discards_3", 3, 1, 3, 3, 2, 2, 1, nullptr, nullptr},
        Case{"fetch_4_discards_3", 4, 0, 3, 3, 2, 2, 1, nullptr, nullptr},
        Case{"fetch_5_branch_2", 5, 0, 4, 4, 2, 3, 1, kFirst, kFirst},
        Case{"fetch_5_second_2", 5, 0, 4, 4, 3, 2, 1, kSecond, kSecond},
        Case{"fetch_5_branch_3", 5, 0, 4, 4, 3, 3, 1, nullptr, nullptr},
        Case{"fetch_6_decode_1", 6, 0, 5, 5, 4, 4, 1, nullptr, nullptr},
        Case{"fetch_7_decode_1", 7, 0, 6, 6, 5, 5, 1, kDecode, kDecode},
        Case{"fetch_7_decode_2", 7, 0, 6, 6, 5, 5, 2, nullptr, nullptr}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
