// A pointer chase of loads (the traces the build makes from
// testdata/model/load_chase.lst: one pass of 32 misses, and ten passes, whose
// later nine hit the L1) with n extra cache-access cycles on every side, no
// data prefetch, on thread 0 alone of each program. The extra cycles hold a
// load's data back, and its dependants with it: a load that takes its
// address from a load that misses waits for that miss's data, so the chase
// of misses costs at least the memory latency a load, and each load of the
// chase of hits costs n cycles more than without extra cycles. The
// dependants used to wake as if there were no extra cycles: with one extra
// cycle (four threads) or two they read their source before the miss was
// known and went on, and the 32 misses ran in a fifth of the memory latency;
// a chase of hits cost what it costs without them.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

constexpr int kChasedMisses = 32;    // the loads of one pass
constexpr int kChasedHits = 9 * 32;  // the loads of the later passes of ten

struct Case {
  const char* program;
  int threads;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program; }

struct Chase {
  double cycles;
  double memory_latency;  // the report's
};

// Thread 0's run of the chase to the trace's end; the other threads fetch
// nothing.
Chase run_chase(const Case& c, const char* trace, int extra_cycles) {
  std::vector<std::pair<std::string, std::string>> changes{
      {"set_num d_prefetch 1\n", "set_num d_prefetch 0\n"},
      {"set_num end_of_trace_option 0\n", "set_num end_of_trace_option 1\n"}};
  for (int side = 0; side < 4; ++side) {
    const std::string cyc = "assign_num extra_cache_access_cycles[" + std::to_string(side) + "].cyc ";
    changes.emplace_back(cyc + "0\n", cyc + std::to_string(extra_cycles) + "\n");
  }
  const fixture::ModelDirectory dir;
  fixture::write_parms_replacing(dir, "extra.parms", changes, "model" + std::to_string(c.threads) + ".parms");
  fixture::write_parms_with(dir, "chase.parms",
                            "begin_type Mapper mapper\n  set_num ifetcher_thread_enable 1\nend_type\n", "extra.parms");
  const std::vector<std::string> traces(c.threads, std::string(CORVANE_MODEL_TRACES "/") + trace);
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "chase.parms", {"9000000", "test"}}, dir);
  fixture::expect_clean_end(r, {"ERROR", "FATAL", "HUNG"}, " trace ended on both trace ending");
  const std::size_t end = r.out.find("\n arch inst ");
  const std::size_t memory = r.out.find("-- Memory --");
  if (end == std::string::npos || memory == std::string::npos) {
    ADD_FAILURE() << r.out;
    return {0, 0};
  }
  return {*fixture::report_figure(r.out.substr(end), "  time "),
          *fixture::report_figure(r.out.substr(memory), "Latency:")};
}

class ExtraCacheCycles : public testing::TestWithParam<Case> {};

TEST_P(ExtraCacheCycles, DelayTheLoadsThatDependOnALoad) {
  double plain_hits = 0;  // the cycles of the hits without extra cycles
  for (int n = 0; n <= 3; ++n) {
    const Chase misses = run_chase(GetParam(), "load_chase_1.zt", n);
    EXPECT_GE(misses.cycles, kChasedMisses * misses.memory_latency) << n << " extra cycles";
    const double hits = run_chase(GetParam(), "load_chase_10.zt", n).cycles - misses.cycles;
    if (n == 0) plain_hits = hits;
    // Each hit n cycles dearer, to within half a cycle.
    EXPECT_NEAR((hits - plain_hits) / kChasedHits, n, 0.5) << n << " extra cycles";
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ExtraCacheCycles,
                         testing::Values(Case{"corvane.scroll.java", 1}, Case{"corvane.smt", 2},
                                         Case{"corvane.smt4", 4}, Case{"corvane.smt8", 8}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return fixture::param_name(info.param.program);
                         });

}  // namespace
