// The completion trace over a store-conditional that hits the string load
// after it (sync_stwcx_string_page: a sync, an stdcx., a counted lswx across a
// page and a tlbie, eight passes). Under the trace the pieces of a split load
// carry 9 of 10 in expand_seq, the trace's mark that no piece is its
// instruction's last, and the completion table took that for the first
// piece's place in its instruction: on four threads the store's flush of the
// later load went back 8 records from the load's instruction, into
// instructions that had completed, which ran and were traced again (with the
// ideal caches, thread 3's instructions 3 to 6 after its instruction 6).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

constexpr std::size_t kRewound = 6;  // the last instruction before the rerun

struct Case {
  const char* program;
  int threads;
  const char* parms;  // the parameter file after the thread count
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << c.parms; }

class StoreHitsSplitLoad : public testing::TestWithParam<Case> {};

TEST_P(StoreHitsSplitLoad, EveryInstructionOfEveryThreadIsTracedOnceInOrder) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "traced.parms", programs::kTraceEveryInstruction,
                            "model" + std::to_string(c.threads) + c.parms);
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program),
      {std::vector<std::string>(c.threads, std::string(CORVANE_MODEL_TRACES "/sync_stwcx_string_page.zt")),
       "traced.parms",
       {"999999", "test"}},
      dir);
  fixture::expect_clean_end(r, {"CMPL_BUFFER not free", "in it spot"});

  const std::vector<std::size_t> traced = programs::traced_in_order(dir.path("cmpl_trace.bz2"), c.threads);
  for (int t = 0; t < c.threads; ++t) EXPECT_GT(traced[t], kRewound) << "thread " << t;
}

INSTANTIATE_TEST_SUITE_P(Programs, StoreHitsSplitLoad,
                         testing::Values(Case{"corvane.scroll.java", 1, ".ideal.parms"},
                                         Case{"corvane.smt", 2, ".ideal.parms"},
                                         Case{"corvane.smt4", 4, ".ideal.parms"},
                                         Case{"corvane.smt4", 4, ".parms"},
                                         Case{"corvane.smt8", 8, ".ideal.parms"}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return "threads_" + std::to_string(info.param.threads) +
                                  (std::string(info.param.parms) == ".parms" ? "_finite" : "_ideal");
                         });

}  // namespace
