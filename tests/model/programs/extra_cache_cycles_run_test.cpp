// A pointer chase of loads (the traces the build makes from
// testdata/model/load_chase.lst: one pass of 32 misses, and ten passes, whose
// later nine hit the L1) and a chain of store, forwarded load and add
// (testdata/model/forward_chain.lst), with a longer load pipe: n extra
// cache-access cycles on every side, the mapper's extra cache-access cycle
// (e) and the extra load stage (s); no data prefetch, on thread 0 alone of
// each program. The n and e cycles come before the load's hit or miss is
// known and hold its data back, and its dependants with it: a load that
// takes its address from a load that misses waits for that miss's data, so
// the chase of misses costs at least the memory latency a load, and each
// load of the chase of hits costs n + e cycles more than without them; the
// extra load stage comes after the hit or miss and costs the chase of hits
// nothing. A forwarded load passes the same cycles before its write, and
// its dependant finishes after it. The dependants used to wake as if there
// were no extra cycles: with one extra cycle (four threads) or two they read
// their source before the miss was known and went on, and the 32 misses ran
// in a fifth of the memory latency; a chase of hits cost what it costs
// without them. The mapper's extra cycle was still left out (four threads:
// the misses ran in half the memory latency), and the dependant of a
// forwarded load finished before it from 5 extra cycles on (3 with four
// threads). A load that misses wakes its dependants from its miss's data
// cycle, and its data pass the mapper's extra cycle and the extra load stage
// before its write (testdata/model/miss_chase_adds.lst: the chase of misses
// with two dependent adds after each load): the dependants woke as if there
// were neither, and with both (with four threads, with either) each load's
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
    // Each hit n + e cycles dearer, to within half a cycle.
    EXPECT_NEAR((hits - plain_hits) / kChasedHits, p.extra_cycles + p.extra_access, 0.5) << p;
  }
}

TEST_P(ExtraCacheCycles, DelayTheDependantOfAForwardedLoad) {
  const Pipe pipes[] = {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {17, 0, 0}};
  for (const Pipe& p : pipes) {
    const std::map<int, long> finish = finish_cycles(run_trace(GetParam(), "forward_chain.zt", p, kCompletionTrace).out);
    ASSERT_EQ(finish.size(), 3u * 200) << p;
    // Ids 3k + 2 are the loads, 3k + 3 their adds.
    for (int add = 3; add <= 600; add += 3)
      ASSERT_GE(finish.at(add), finish.at(add - 1)) << p << ", add " << add;
  }
}

TEST_P(ExtraCacheCycles, DelayTheDependantsOfAMissedLoad) {
  const Pipe pipes[] = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {3, 1, 1}};
  for (const Pipe& p : pipes) {
    const std::map<int, long> finish =
        finish_cycles(run_trace(GetParam(), "miss_chase_adds.zt", p, kCompletionTrace).out);
    ASSERT_EQ(finish.size(), 3u * kChasedMisses + 1) << p;
    // Ids 3k + 1 are the loads, 3k + 2 the adds of their values.
    for (int add = 2; add < 3 * kChasedMisses; add += 3)
      ASSERT_GE(finish.at(add), finish.at(add - 1)) << p << ", add " << add;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, ExtraCacheCycles,
                         testing::Values(Case{"corvane.scroll.java", 1}, Case{"corvane.smt", 2},
                                         Case{"corvane.smt4", 4}, Case{"corvane.smt8", 8}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return fixture::param_name(info.param.program);
                         });

}  // namespace
