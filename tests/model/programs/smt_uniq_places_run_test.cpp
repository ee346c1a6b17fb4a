// The pre-picked places of the unified issue queue in the two- and
// eight-thread programs. Each half of the queue has three places, filled
// once a cycle; the decode pipe may admit two groups of one thread group in
// a cycle, and both go to the same half. The second one found the places
// the first had taken and the run stopped with status 1 on "found empty
// uniq_buffer[0]"; now its leader holds at the admission test until the next
// cycle's refill. The rows stopped so on the shipped finite parameter files
// (the note gives the cycle of the stop); the row below the first stop of
// the two-thread syncs ran through before as well.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* name;
  const char* program;
  int threads;
  const char* limit;
  // Hand-made traces of testdata/model, repeated over the threads in turn.
  std::vector<const char*> traces;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class UniqPlaces : public testing::TestWithParam<Case> {};

TEST_P(UniqPlaces, RunEndsWithItsReportAndStatusZero) {
  const Case& c = GetParam();
  std::vector<std::string> traces;
  for (int t = 0; t < c.threads; ++t) traces.push_back(fixture::testdata(c.traces[t % c.traces.size()]));
  const std::string parms = "model" + std::to_string(c.threads) + ".parms";
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, parms, {c.limit, "bench"}});
  fixture::expect_clean_end(r, {"found empty"});
}

INSTANTIATE_TEST_SUITE_P(
    Programs, UniqPlaces,
    testing::Values(
        // Stopped at cycle 2140, early in the run.
        Case{"two_syncs_stream", "corvane.smt", 2, "100", {"model/syncs_stores.zt", "model/stream_l15.zt"}},
        // Stopped at cycle 1743.
        Case{"two_syncs_mtmsr", "corvane.smt", 2, "364", {"model/syncs_stores.zt", "model/mtmsr_loop.zt"}},
        // Stopped at cycle 11558 from limit 1150 on; 1145 ran through.
        Case{"two_syncs_run", "corvane.smt", 2, "1150", {"model/syncs_stores.zt"}},
        Case{"two_syncs_below", "corvane.smt", 2, "1145", {"model/syncs_stores.zt"}},
        Case{"two_scroll_syncs_run", "corvane.scroll.java.smt", 2, "1200", {"model/syncs_stores.zt"}},
        // Eight threads: four threads of each thread group, two of them in
        // one half of the queue, at cycles 10529, 4697 and (a wrong-path op
        // of the second group) 40186, and in the other half at 18332.
        Case{"eight_syncs_stream_l2", "corvane.smt8", 8, "50000", {"model/syncs_stores.zt", "model/stream_l2.zt"}},
        Case{"eight_forward_stream", "corvane.smt8", 8, "50000", {"model/store_forward.zt", "model/stream_l15.zt"}},
        Case{"eight_streams_wrong_path", "corvane.smt8", 8, "50000", {"model/stream_l2.zt", "model/stream_l15.zt"}},
        Case{"eight_stream_stride", "corvane.smt8", 8, "50000", {"model/stream_up.zt", "model/memory_stride.zt"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
