// Runs that keep plain stores from the nest (store_goes_to_gps 0) on the trace
// of syncs and load-reserve/store-conditional pairs. Such a run sends the nest
// its syncs but not its store-conditionals, which leave the drain for the L1
// alone; their pipe waited for a nest answer that never came, and the hang
// watchdog stopped the run at the first store-conditional.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  int threads;
  const char* limit;       // all threads' completed instructions
  const char* extra = "";  // further lines of the L1D block
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " limit " << c.limit << " " << c.extra; }

class StoresKeptFromNest : public testing::TestWithParam<Case> {};

TEST_P(StoresKeptFromNest, StoreConditionalsFinishWithoutTheNest) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(
      dir, "kept.parms",
      std::string("begin_type L1DCache L1Dcache\n  set_num store_goes_to_gps 0\n") + c.extra + "end_type\n",
      "model" + std::to_string(c.threads) + ".parms");
  const std::vector<std::string> traces(c.threads, fixture::testdata("model/syncs_stores.zt"));
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, "kept.parms", {c.limit, "test"}}, dir);
  fixture::expect_clean_end(r, {"is HUNG", "NO CMPL"});
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StoresKeptFromNest,
    testing::Values(Case{"corvane.scroll.java", 1, "337"}, Case{"corvane.scroll.java", 1, "1001"},
                    Case{"corvane.scroll.java", 1, "337", "  set_num stwcx_completion_delay 3\n"},
                    Case{"corvane.smt", 2, "674"}, Case{"corvane.smt4", 4, "1348"}, Case{"corvane.smt8", 8, "2696"}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.program;
      name = fixture::param_name(name);
      return name + "_" + info.param.limit + (info.param.extra[0] != '\0' ? "_delay" : "");
    });

}  // namespace
