// Short runs on the hand-made traces of loads that hit older stores and of
// syncs, the four-thread program beside the others.
//
// Four threads flush a load that hits a store of its own group where the
// other builds reject it; the flush was never closed, so every operation the
// thread fetched again was taken for flushed and the front end starved. A
// heavyweight sync finished in its completion-table entry on the store pipe
// and, in the four-thread build, once more in the sync pipe after its group
// had completed: the second finish took a member off whatever group held the
// entry by then, whose count went below zero, and that group waited at
// completion for ever. Both ended in the hang watchdog's stop.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* name;
  const char* program;
  const char* parms;
  std::vector<const char*> traces;  // of testdata/model, one a thread
  const char* limit;                // all threads' completed instructions
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FlushAndSyncRun : public testing::TestWithParam<Case> {};

TEST_P(FlushAndSyncRun, EndsWithStatusZero) {
  const Case& c = GetParam();
  std::vector<std::string> traces;
  for (const char* t : c.traces) traces.push_back(fixture::testdata(std::string("model/") + t + ".zt"));
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, c.parms, {c.limit, "test"}});
  fixture::expect_clean_end(r, {"is HUNG", "NO CMPL"});
}

const char* const kForward = "store_forward";
const char* const kHits = "store_hits_load";
const char* const kSyncs = "syncs_stores";
const char* const kAdds = "independent_adds";

INSTANTIATE_TEST_SUITE_P(
    Programs, FlushAndSyncRun,
    testing::Values(
        // A load flushed with its group for a store of the same group.
        Case{"smt4_forward_55", "corvane.smt4", "model4.parms", {kForward, kForward, kForward, kForward}, "55"},
        Case{"smt4_forward_ideal_1001", "corvane.smt4", "model4.ideal.parms", {kForward, kForward, kForward, kForward},
             "1001"},
        Case{"smt4_hits_1001", "corvane.smt4", "model4.parms", {kHits, kHits, kHits, kHits}, "1001"},
        Case{"scroll_smt4_mixed_400", "corvane.scroll.java.smt4", "model4.parms", {kForward, kHits, kForward, kHits},
             "400"},
        Case{"smt_forward_1001", "corvane.smt", "model2.parms", {kForward, kForward}, "1001"},
        Case{"smt8_forward_1001", "corvane.smt8", "model8.parms",
             {kForward, kHits, kForward, kHits, kForward, kHits, kForward, kHits}, "1001"},
        // Heavyweight syncs beside other threads' groups.
        Case{"smt4_syncs_adds_400", "corvane.smt4", "model4.ideal.parms", {kSyncs, kAdds, kAdds, kAdds}, "400"},
        Case{"smt4_syncs_2400", "corvane.smt4", "model4.ideal.parms", {kSyncs, kSyncs, kSyncs, kSyncs}, "2400"},
        Case{"smt4_mtmsr_syncs", "corvane.smt4", "model4.ideal.parms", {"mtmsr_loop", kSyncs, "mtmsr_loop", kSyncs},
             "50000"},
        Case{"scroll_smt4_syncs_forward", "corvane.scroll.java.smt4", "model4.parms",
             {kSyncs, kForward, kSyncs, kForward}, "50000"},
        Case{"smt_syncs_1001", "corvane.smt", "model2.ideal.parms", {kSyncs, kAdds}, "1001"},
        Case{"smt8_syncs_1001", "corvane.smt8", "model8.ideal.parms",
             {kSyncs, kAdds, kSyncs, kAdds, kSyncs, kAdds, kSyncs, kAdds}, "1001"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
