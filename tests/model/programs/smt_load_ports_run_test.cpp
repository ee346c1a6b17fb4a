// The load pipe's request ports at the end of a multi-thread run on the
// shipped finite parameter files. The statistics step clears the ports once a
// cycle at its place in the pass; after the final report thread 0's stage
// agent keeps clearing them there through the drain, while the other threads'
// loads still send their misses. Each row ends with loads in flight: a load
// whose agent stands before the clearing in the pass sends its request in the
// cycle after the report on the side one of the report's cycle used. Where
// the clearing stood behind such loads, the request found that bit and
// stopped the finished run as the side's second request of one cycle. The
// limits 999 to 1001 of the loads-and-stores mix end so; 998 and 1002 end
// with no request in that cycle.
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
  std::vector<std::string> traces;  // one per thread
  const char* limit;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string model_trace(const char* name) { return fixture::testdata(std::string("model/") + name); }

// Four copies of the pair, one trace a thread.
std::vector<std::string> four_pairs(const char* a, const char* b) {
  std::vector<std::string> traces;
  for (int k = 0; k < 4; ++k) {
    traces.push_back(model_trace(a));
    traces.push_back(model_trace(b));
  }
  return traces;
}

class LoadPortsAtTheEnd : public testing::TestWithParam<Case> {};

TEST_P(LoadPortsAtTheEnd, DrainEndsWithStatusZero) {
  const Case& c = GetParam();
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {c.traces, c.parms, {c.limit, "test"}});
  fixture::expect_clean_end(r, {" twice time "});
}

std::vector<std::string> loads_and_strings() {
  return {model_trace("loads_stores.zt"), fixture::program_trace("strings.zt")};
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LoadPortsAtTheEnd,
    testing::Values(
        Case{"vector_mix_stream_up_13", "corvane.smt", "model2.parms",
             {model_trace("vector_mix.zt"), model_trace("stream_up.zt")}, "13"},
        Case{"stream_l2_mtcrf_165", "corvane.smt", "model2.parms",
             {model_trace("stream_l2.zt"), model_trace("mispredicted_mtcrf.zt")}, "165"},
        Case{"loads_strings_998", "corvane.smt", "model2.parms", loads_and_strings(), "998"},
        Case{"loads_strings_999", "corvane.smt", "model2.parms", loads_and_strings(), "999"},
        Case{"loads_strings_1001", "corvane.smt", "model2.parms", loads_and_strings(), "1001"},
        Case{"loads_strings_1002", "corvane.smt", "model2.parms", loads_and_strings(), "1002"},
        Case{"loads_strings_1000_scroll_prints", "corvane.scroll.java.smt", "model2.parms", loads_and_strings(), "1000"},
        Case{"stream_l2_hit_loads_eight", "corvane.smt8", "model8.parms", four_pairs("stream_l2.zt", "hit_loads.zt"),
             "50000"},
        Case{"stream_l2_store_hits_load_eight", "corvane.smt8", "model8.parms",
             four_pairs("stream_l2.zt", "store_hits_load.zt"), "50000"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
