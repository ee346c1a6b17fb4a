// A pointer chase of loads (the traces the build makes from
// testdata/model/load_chase.lst: one pass of 32 misses, and ten passes, whose
// later nine hit the L1), the chase of misses with two dependent adds after
// each load (testdata/model/miss_chase_adds.lst) and a chain of store,
// forwarded load and add (testdata/model/forward_chain.lst), with a longer
// load pipe: n extra cache-access cycles on every side, the mapper's extra
// cache-access cycle (e) and the extra load stage (s); no data prefetch, on
// thread 0 alone of each program. Each extra cycle holds the load's data
// back, and its dependants with it: a load that takes its address from a
// load that misses waits for that miss's data, so the chase of misses costs
// at least the memory latency a load; each load of the chase of hits costs
// n + e + s cycles more than without them; and no dependant finishes before
// its load, whether the load hits, misses or is forwarded. Without the hold
// the dependants read their source before the miss was known (the 32 misses
// ran in a fifth of the memory latency), and a forwarded or missed load's
// add finished before it.
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <ostream>
#include <sstream>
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

// What lengthens the load pipe: the side's extra cache-access cycles, the
// mapper's extra cache-access cycle and the extra load stage.
struct Pipe {
  int extra_cycles;
  int extra_access;
  int extra_stage;
};

std::ostream& operator<<(std::ostream& os, const Pipe& p) {
  return os << "n " << p.extra_cycles << " e " << p.extra_access << " s " << p.extra_stage;
}

// Thread 0's run of a trace to its end with the pipe's lengthenings, and
// with `stat_lines` in block Stat; the other threads fetch nothing.
fixture::ModelRun run_trace(const Case& c, const char* trace, const Pipe& p, const std::string& stat_lines = "") {
  std::vector<std::pair<std::string, std::string>> changes{
      {"set_num d_prefetch 1\n", "set_num d_prefetch 0\n"},
      {"set_num end_of_trace_option 0\n", "set_num end_of_trace_option 1\n"},
      {"assign_num dwyn_extra_cache_access_cycle 0\n",
       "assign_num dwyn_extra_cache_access_cycle " + std::to_string(p.extra_access) + "\n"},
      {"set_num extra_lsu_load_stage 0\n", "set_num extra_lsu_load_stage " + std::to_string(p.extra_stage) + "\n"}};
  for (int side = 0; side < 4; ++side) {
    const std::string cyc = "assign_num extra_cache_access_cycles[" + std::to_string(side) + "].cyc ";
    changes.emplace_back(cyc + "0\n", cyc + std::to_string(p.extra_cycles) + "\n");
  }
  const fixture::ModelDirectory dir;
  fixture::write_parms_replacing(dir, "extra.parms", changes, "model" + std::to_string(c.threads) + ".parms");
  std::string lines = "begin_type Mapper mapper\n  set_num ifetcher_thread_enable 1\nend_type\n";
  if (!stat_lines.empty()) lines += "begin_type Stat OUT\n" + stat_lines + "end_type\n";
  fixture::write_parms_with(dir, "chase.parms", lines, "extra.parms");
  const std::vector<std::string> traces(c.threads, std::string(CORVANE_MODEL_TRACES "/") + trace);
  fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "chase.parms", {"9000000", "test"}}, dir);
  fixture::expect_clean_end(r, {"ERROR", "FATAL", "HUNG"}, " trace ended on both trace ending");
  return r;
}

struct Chase {
  double cycles;
  double memory_latency;  // the report's
};

Chase run_chase(const Case& c, const char* trace, const Pipe& p) {
  const fixture::ModelRun r = run_trace(c, trace, p);
  const std::size_t end = r.out.find("\n arch inst ");
  const std::size_t memory = r.out.find("-- Memory --");
  if (end == std::string::npos || memory == std::string::npos) {
    ADD_FAILURE() << r.out;
    return {0, 0};
  }
  return {*fixture::report_figure(r.out.substr(end), "  time "),
          *fixture::report_figure(r.out.substr(memory), "Latency:")};
}

// The finish cycle of each instruction of a completion trace on standard
// output, by its architected id.
std::map<int, long> finish_cycles(const std::string& out) {
  std::map<int, long> finish;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("CmPlTrAcE -> ", 0) != 0) continue;
    std::istringstream words(line.substr(13));
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() > 3) finish[std::stoi(w.front())] = std::stol(w[w.size() - 2]);  // then the completion cycle
  }
  return finish;
}

// Every instruction's completion record, on standard output.
constexpr const char* kCompletionTrace =
    "  set_num write_cmpl_trace 1\n  set_num stdout_cmpl_trace 1\n  set_num cmpl_all 1\n";

class ExtraCacheCycles : public testing::TestWithParam<Case> {};

TEST_P(ExtraCacheCycles, DelayTheLoadsThatDependOnALoad) {
  const Chase plain = run_chase(GetParam(), "load_chase_1.zt", {0, 0, 0});
  const double plain_hits = run_chase(GetParam(), "load_chase_10.zt", {0, 0, 0}).cycles - plain.cycles;
  const Pipe pipes[] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {2, 1, 1}};
  for (const Pipe& p : pipes) {
    const Chase misses = run_chase(GetParam(), "load_chase_1.zt", p);
    EXPECT_GE(misses.cycles, kChasedMisses * misses.memory_latency) << p;
    const double hits = run_chase(GetParam(), "load_chase_10.zt", p).cycles - misses.cycles;
    // Each hit n + e + s cycles dearer, to within half a cycle.
    EXPECT_NEAR((hits - plain_hits) / kChasedHits, p.extra_cycles + p.extra_access + p.extra_stage, 0.5) << p;
  }
}

TEST_P(ExtraCacheCycles, DelayTheDependantOfAForwardedLoad) {
  const Pipe pipes[] = {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {17, 0, 0}, {0, 0, 1}, {1, 1, 1}};
  for (const Pipe& p : pipes) {
    const std::map<int, long> finish = finish_cycles(run_trace(GetParam(), "forward_chain.zt", p, kCompletionTrace).out);
    ASSERT_EQ(finish.size(), 3u * 200) << p;
    // Ids 3k + 2 are the loads, 3k + 3 their adds.
    for (int add = 3; add <= 600; add += 3)
      ASSERT_GE(finish.at(add), finish.at(add - 1)) << p << ", add " << add;
  }
}

TEST_P(ExtraCacheCycles, DelayTheDependantsOfALoadThatMissesOrHits) {
  const Pipe pipes[] = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {3, 1, 1}};
  constexpr int kPassRecords = 3 * kChasedMisses + 1;  // the loads, their adds and the branch back
  // One pass, where every load misses, and ten, whose later nine hit.
  for (const auto& [trace, passes] : {std::pair{"miss_chase_adds.zt", 1}, std::pair{"miss_chase_adds_10.zt", 10}})
    for (const Pipe& p : pipes) {
      const std::map<int, long> finish = finish_cycles(run_trace(GetParam(), trace, p, kCompletionTrace).out);
      ASSERT_EQ(finish.size(), static_cast<std::size_t>(passes * kPassRecords)) << trace << ", " << p;
      // Ids 3k + 1 of a pass are the loads, 3k + 2 the adds of their values.
      for (int pass = 0; pass < passes; ++pass)
        for (int add = pass * kPassRecords + 2; add < (pass + 1) * kPassRecords - 1; add += 3)
          ASSERT_GE(finish.at(add), finish.at(add - 1)) << trace << ", " << p << ", add " << add;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, ExtraCacheCycles,
                         testing::Values(Case{"corvane.scroll.java", 1}, Case{"corvane.smt", 2},
                                         Case{"corvane.smt4", 4}, Case{"corvane.smt8", 8}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return fixture::param_name(info.param.program);
                         });

}  // namespace
