// The cache-line-buffer timing of the branch unit on the shipped finite files:
// a fetch charged ifu_fetch (+ ifu_fetch_gate when power-gated) cycles after
// it must be counted before a BHT redirect that discards it gives it back,
// ifu_bht_red cycles after the redirect. With ifu_fetch 3 the one-thread
// program stopped on a real program with " ifu_clb_count negative"; such a
// timing is now refused at start-up where the buffers may be gated (one and
// two threads), and taken and run where they never are (four and eight).
// A charge in the fetch's own cycle (ifu_fetch 0) is refused on every build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kRefusal =
    " ifu_fetch = 3 ??? a fetch is charged to the cache-line buffers 4 cycles after it, but a BHT redirect can give "
    "its quartets back 3 cycles after it (ifu_bht_red = 2), before they are charged";

constexpr const char* kSameCycleRefusal = " ifu_fetch = 0 ??? a fetch is charged to the cache-line buffers after "
                                          "the buffer update of the cycle it lands in";

struct Case {
  const char* name;
  const char* program;
  int threads;
  std::vector<std::pair<std::string, std::string>> changes;  // of the shipped finite file
  const char* refusal;  // nullptr when the run goes to its limit
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::pair<std::string, std::string> kFetch3{"assign_num ifu_fetch 2\n", "assign_num ifu_fetch 3\n"};
const std::pair<std::string, std::string> kFetch0{"assign_num ifu_fetch 2\n", "assign_num ifu_fetch 0\n"};
const std::pair<std::string, std::string> kFetch1{"assign_num ifu_fetch 2\n", "assign_num ifu_fetch 1\n"};
const std::pair<std::string, std::string> kUngated{"assign_num ifu_fetch_gate 1\n", "assign_num ifu_fetch_gate 0\n"};
const std::pair<std::string, std::string> kRedirect3{"assign_num ifu_bht_red 2\n", "assign_num ifu_bht_red 3\n"};
const std::pair<std::string, std::string> kMissed3{"assign_num missed_icache 2\n", "assign_num missed_icache 3\n"};

class ClbTimingRun : public testing::TestWithParam<Case> {};

TEST_P(ClbTimingRun, RefusedAtStartOrRunToTheLimit) {
  const Case& c = GetParam();
  const std::vector<std::string> traces =
      fixture::program_mix(c.threads, {"interp.zt", "lz.zt", "sort-search.zt", "matrix-fp.zt"});
  const fixture::ModelDirectory dir;
  fixture::write_parms_replacing(dir, "timing.parms", c.changes, "model" + std::to_string(c.threads) + ".parms");
  fixture::RunControl control;
  control.timeout_seconds = 200;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "timing.parms", {"20000", "test"}}, dir, control);
  EXPECT_THAT(r.err, Not(HasSubstr("ifu_clb_count negative")));
  if (c.refusal != nullptr) return fixture::expect_refused_at_start(r, c.refusal);
  fixture::expect_clean_end(r, {"???", "FATAL"}, " trace ended on max inst 20000 at time ");
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Timings, ClbTimingRun,
    testing::Values(
        // One thread: the charge one cycle past the redirect's release is
        // refused; without the gate, or with later discard releases, the
        // charge lands with the release and the run goes on.
        Case{"one_fetch_3", "corvane.scroll.java", 1, {kFetch3}, kRefusal},
        Case{"one_fetch_3_ungated", "corvane.scroll.java", 1, {kFetch3, kUngated}, nullptr},
        Case{"one_fetch_3_discards_3", "corvane.scroll.java", 1, {kFetch3, kRedirect3, kMissed3}, nullptr},
        Case{"one_shipped", "corvane.scroll.java", 1, {}, nullptr},
        // Two threads gate the buffers too.
        Case{"two_fetch_3", "corvane.smt", 2, {kFetch3}, kRefusal},
        Case{"two_fetch_3_ungated", "corvane.smt", 2, {kFetch3, kUngated}, nullptr},
        // Four and eight threads never gate them: the gate delay does not count.
        Case{"four_fetch_3", "corvane.smt4", 4, {kFetch3}, nullptr},
        Case{"eight_fetch_3", "corvane.smt8", 8, {kFetch3}, nullptr},
        // A charge in the fetch's own cycle is counted after the cycle's
        // update, ten cycles late: every build stopped within 20 cycles.
        // A cycle later it runs.
        Case{"one_fetch_0", "corvane.scroll.java", 1, {kFetch0}, kSameCycleRefusal},
        Case{"one_fetch_1", "corvane.scroll.java", 1, {kFetch1}, nullptr},
        Case{"two_fetch_0", "corvane.smt", 2, {kFetch0}, kSameCycleRefusal},
        Case{"four_fetch_0", "corvane.smt4", 4, {kFetch0}, kSameCycleRefusal},
        Case{"eight_fetch_0", "corvane.smt8", 8, {kFetch0}, kSameCycleRefusal},
        Case{"eight_fetch_1", "corvane.smt8", 8, {kFetch1}, nullptr}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
