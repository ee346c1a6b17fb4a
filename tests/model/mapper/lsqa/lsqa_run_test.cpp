// The programs with the LSQA on: real programs' traces run to their limits
// with every doubleword on side 0 (the shipped map), with the doublewords
// spread over the eight sides (the same twice) and with the finite files on
// every thread count; the entry totals that set no limit or pass the
// histogram run, and each value the LSQA cannot run with stops the run at once.
#include <gmock/gmock.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using fixture::ModelRun;

// The shipped file of the thread count (the ideal one unless `setup` names
// the finite one, "") with use_lsqa 1 and the lines after it, written into the
// directory as "lsqa<threads>.parms".
void write_lsqa_parms(const fixture::ModelDirectory& dir, const std::string& lines, int threads = 1,
                      const std::string& setup = ".ideal") {
  const std::string n = std::to_string(threads);
  fixture::write_parms_replacing(dir, "lsqa" + n + ".parms",
                                 {{"\nassign_num use_lsqa 0\n", "\nassign_num use_lsqa 1\n" + lines}},
                                 "model" + n + setup + ".parms");
}

std::string spread_over_eight_sides() {
  std::string lines;
  for (int dw = 0; dw < 8; ++dw)
    lines += "assign_num addr_to_lsqa[0][" + std::to_string(dw) + "].index " + std::to_string(dw) + "\n";
  return lines;
}

ModelRun run(const fixture::ModelDirectory& dir, const char* trace, const char* limit) {
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::program_trace(trace)}, "lsqa1.parms", {limit, "test"}}, dir);
}

// The program without scroll prints of each thread count (with prints for one).
struct Build {
  int threads;
  const char* program;
};
constexpr Build kBuilds[] = {{1, "corvane.scroll.java"}, {2, "corvane.smt"}, {4, "corvane.smt4"}, {8, "corvane.smt8"}};

// Runs the hand-made trace on every thread of each build, with the finite and
// the ideal file and the LSQA on, to the limit, and hands each run to check.
template <class Check>
void run_on_every_build(const char* trace, const Check& check) {
  for (const Build& b : kBuilds)
    for (const char* setup : {"", ".ideal"}) {
      SCOPED_TRACE(std::string(b.program) + setup);
      const fixture::ModelDirectory dir;
      write_lsqa_parms(dir, "", b.threads, setup);
      check(fixture::run_model(fixture::program(b.program),
                               {std::vector<std::string>(b.threads, fixture::testdata(trace)),
                                "lsqa" + std::to_string(b.threads) + ".parms", {"100000", "test"}},
                               dir),
            b.threads);
    }
}

// The instructions of the run's last report (the finite files report every
// 50,000 on the way).
long long completed(const std::string& out) {
  long long n = -1;
  const std::size_t at = out.rfind("\n arch inst ");
  if (at != std::string::npos) std::sscanf(out.c_str() + at, "\n arch inst %lld", &n);
  return n;
}

// With every doubleword on side 0 the loads crowd one side: younger loads
// hold its load entries and places until their groups complete, and the
// next-to-complete group still gets its own, so each trace runs to its limit
// on one thread and on two (one copy a thread; the limit counts both, and
// hit_loads is run whole on one thread).
struct ShippedMapCase {
  const char* trace;  // a program trace of the build, or a file of testdata/
  bool program_trace;
  int limit;
};

void PrintTo(const ShippedMapCase& c, std::ostream* os) { *os << c.trace; }

class ShippedMap : public testing::TestWithParam<ShippedMapCase> {};

void expect_runs_to_limit(const ShippedMapCase& c, int threads, const char* program) {
  const fixture::ModelDirectory dir;
  write_lsqa_parms(dir, "", threads);
  const std::string trace = c.program_trace ? fixture::program_trace(c.trace) : fixture::testdata(c.trace);
  const ModelRun r =
      fixture::run_model(fixture::program(program),
                         {std::vector<std::string>(threads, trace), "lsqa" + std::to_string(threads) + ".parms",
                          {std::to_string(c.limit), "test"}},
                         dir);
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 4000);
  EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("is HUNG")));
  EXPECT_GE(completed(r.out), c.limit);
}

TEST_P(ShippedMap, RunsToItsLimitOnOneThread) { expect_runs_to_limit(GetParam(), 1, "corvane.scroll.java"); }
TEST_P(ShippedMap, RunsToItsLimitOnTwoThreads) { expect_runs_to_limit(GetParam(), 2, "corvane.scroll.java.smt"); }

INSTANTIATE_TEST_SUITE_P(Traces, ShippedMap,
                         testing::Values(ShippedMapCase{"model/hit_loads.zt", false, 1000},
                                         ShippedMapCase{"matrix-fp.zt", true, 20000},
                                         ShippedMapCase{"strings.zt", true, 20000}),
                         [](const testing::TestParamInfo<ShippedMapCase>& info) {
                           std::string name = info.param.trace;
                           name = name.substr(name.rfind('/') + 1);
                           name = name.substr(0, name.find('.'));
                           return fixture::param_name(name);
                         });

// With the finite files loads miss the L1 data cache: a load the LSQA issues
// reserves its LMQ entry on its way to the lookup, so its miss takes that
// entry and the run goes on, in each build (the four-thread pipe reserves
// the entry by another method).
TEST(LsqaRun, LoadsIssuedFromTheLsqaTakeTheirMissesWithTheFiniteFiles) {
  const char* const traces[] = {"strings.zt", "sort-search-10k.zt", "matrix-fp.zt", "lz-10k.zt"};
  for (const Build& k : kBuilds) {
    SCOPED_TRACE(k.program);
    const fixture::ModelDirectory dir;
    write_lsqa_parms(dir, "", k.threads, "");
    std::vector<std::string> names;
    for (int t = 0; t < k.threads; ++t) names.push_back(fixture::program_trace(traces[t % 4]));
    const ModelRun r = fixture::run_model(
        fixture::program(k.program), {names, "lsqa" + std::to_string(k.threads) + ".parms", {"4000", "test"}}, dir);
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 4000);
    EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("is HUNG")));
    EXPECT_GE(completed(r.out), 4000);
    fixture::expect_threads_complete(r.out, k.threads);
  }
}

// Loads and stores wait in the LSQA while their unified-queue positions stay
// held: dispatch counts those positions and never finds its pre-picked
// places empty.
TEST(LsqaRun, ARealProgramRunsToItsLimitThroughEightSidesTheSameTwice) {
  ModelRun runs[2];
  for (ModelRun& r : runs) {
    const fixture::ModelDirectory dir;
    write_lsqa_parms(dir, spread_over_eight_sides());
    r = run(dir, "sort-search-10k.zt", "10000");
  }
  ASSERT_EQ(runs[0].status, 0) << runs[0].err.substr(0, 4000);
  EXPECT_EQ(completed(runs[0].out), 10000);
  EXPECT_EQ(runs[1].status, 0);
  EXPECT_EQ(runs[1].out, runs[0].out);
  EXPECT_EQ(runs[1].err, runs[0].err);
}

// Floating-point stores wait for their LSQA places in the issue queue, their
// data parts beside them in the floating-point queue; the run ends at its
// limit (the last group may complete a little past it).
TEST(LsqaRun, FloatingPointStoresPassThroughEightSidesToTheLimit) {
  const fixture::ModelDirectory dir;
  write_lsqa_parms(dir, spread_over_eight_sides());
  const ModelRun r = run(dir, "matrix-fp.zt", "3000");
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 4000);
  EXPECT_GE(completed(r.out), 3000);
}

// The loads of the trace read doubleword 1, which goes to side 6 here: the
// load pipe of unit 2 takes them with their LSQA side, all of them on that
// one side to the end of the trace.
TEST(LsqaRun, LoadsOfASideAboveThreeEnterTheLoadPipeOfItsUnit) {
  const fixture::ModelDirectory dir;
  write_lsqa_parms(dir, "assign_num addr_to_lsqa[0][1].index 6\n");
  const std::string l1 = "structure L1D L1DCache\n";
  fixture::write_parms_replacing(
      dir, "lsqa1.parms",
      {{l1, l1 + "assign_num lsqa_debug 1\nassign_num lsqa_print_t0 0\nassign_num lsqa_print_t1 1000\n"}},
      "lsqa1.parms");
  const ModelRun r = fixture::run_model(fixture::program("corvane.scroll.java"),
                                        {{fixture::testdata("model/hit_loads.zt")}, "lsqa1.parms", {"1000", "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 4000);
  EXPECT_GE(completed(r.out), 1000);
  EXPECT_THAT(r.err, testing::HasSubstr(" issue to unit access 1 id 1 tr 0 myside 6 "));
  EXPECT_THAT(r.err, testing::HasSubstr("ISSUE LSQA       id 1 trace 0 side 6 go 101 at "));
  EXPECT_THAT(r.out, testing::Not(testing::HasSubstr("RUNTIME_CODE_ERROR")));
}

// A run with the finite files and the lines after use_lsqa 1 on the program
// of the thread count, one trace a thread, reaches its limit with no thread
// hung and no runtime error; `early_release` also switches on the early SRQ
// release.
void expect_finite_run_to_limit(const std::string& lines, const std::vector<std::string>& traces, const char* program,
                                const char* limit, bool early_release = false) {
  const int threads = static_cast<int>(traces.size());
  const fixture::ModelDirectory dir;
  write_lsqa_parms(dir, lines, threads, "");
  const std::string parms = "lsqa" + std::to_string(threads) + ".parms";
  if (early_release)
    fixture::write_parms_replacing(
        dir, parms, {{"\nassign_num lsqa_early_srq_release 0\n", "\nassign_num lsqa_early_srq_release 1\n"}}, parms);
  std::vector<std::string> names;
  for (const std::string& t : traces) names.push_back(fixture::program_trace(t));
  const ModelRun r = fixture::run_model(fixture::program(program), {names, parms, {limit, "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err.substr(0, 4000);
  EXPECT_THAT(r.err, testing::Not(testing::HasSubstr("is HUNG")));
  EXPECT_THAT(r.out, testing::Not(testing::HasSubstr("RUNTIME_CODE_ERROR")));
  EXPECT_GE(completed(r.out), std::stoll(limit));
}

// Every doubleword of every thread of the run on side first + dw mod `sides`.
std::string every_thread_over(int threads, int sides, int first = 0) {
  std::string lines;
  for (int t = 0; t < threads; ++t)
    for (int dw = 0; dw < 8; ++dw)
      lines += "assign_num addr_to_lsqa[" + std::to_string(t) + "][" + std::to_string(dw) + "].index " +
               std::to_string(first + dw % sides) + "\n";
  return lines;
}

// With the finite files the operations of a side above 3 translate and miss
// on the unit they run on (side & 3), with its ERAT-miss-queue pair, miss
// request slot, port and LMQ priority (asking for a pair no entry has, they
// were refused for ever). Thread 0's doublewords all on side 4, one on side
// 6, or over the eight sides (sides s and s + 4 sharing unit s), in each
// build whose miss path differs.
TEST(LsqaRun, SidesAboveThreeRunToTheLimitWithTheFiniteFiles) {
  std::string side_4;
  for (int dw = 0; dw < 8; ++dw) side_4 += "assign_num addr_to_lsqa[0][" + std::to_string(dw) + "].index 4\n";
  struct Case {
    const char* name;
    std::string lines;
    int threads;
    const char* program;
    const char* limit;
  };
  const Case cases[] = {
      {"every doubleword on side 4", side_4, 1, "corvane.scroll.java", "3000"},
      {"doubleword 1 on side 6", "assign_num addr_to_lsqa[0][1].index 6\n", 1, "corvane.scroll.java", "10000"},
      {"spread over eight sides", spread_over_eight_sides(), 1, "corvane.scroll.java", "10000"},
      {"every doubleword on side 4, two threads", side_4, 2, "corvane.smt", "4000"},
      {"every doubleword on side 4, four threads", side_4, 4, "corvane.smt4", "4000"},
      {"spread over eight sides, eight threads", spread_over_eight_sides(), 8, "corvane.smt8", "4000"},
  };
  const char* const traces[] = {"sort-search.zt", "strings.zt", "matrix-fp.zt", "lz-10k.zt"};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::string> names;
    for (int t = 0; t < k.threads; ++t) names.emplace_back(traces[t % 4]);
    expect_finite_run_to_limit(k.lines, names, k.program, k.limit);
  }
}

// A younger load that hits an older store whose data are not ready goes back
// to the LSQA and re-asks every other cycle; each try takes its unit's
// result-bus slot three cycles ahead for a false forward, always of one
// parity, and the next-to-complete group's store data, retried every six
// cycles, needed a slot of that parity: refused each time, its data were
// never written and the thread hung (interp at 4,966 instructions with the
// load on side 7 beside the store data on unit 3, sort-search at 139,186
// with the load and the store data both on side 3). The refusals now count
// towards the next-to-complete lock, under which the LSQA signals only that
// group.
TEST(LsqaRun, TheNextToCompleteStoreDataGetsTheResultBusAFalseForwardKeptTaking) {
  struct Case {
    const char* trace;
    const char* sides;  // addr_to_lsqa[0][0..7]
    const char* limit;
  };
  const Case cases[] = {
      {"interp-10k.zt", "1 5 6 0 4 5 7 4", "5000"},
      {"sort-search.zt", "3 5 7 0 3 3 4 7", "140000"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.trace);
    std::string lines;
    std::istringstream sides(k.sides);
    for (int dw = 0, side = 0; sides >> side; ++dw)
      lines += "assign_num addr_to_lsqa[0][" + std::to_string(dw) + "].index " + std::to_string(side) + "\n";
    const fixture::ModelDirectory dir;
    write_lsqa_parms(dir, lines);
    const ModelRun r = run(dir, k.trace, k.limit);
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 4000);
    EXPECT_THAT(r.out, testing::Not(testing::HasSubstr("is HUNG")));
    EXPECT_GE(completed(r.out), std::stoll(k.limit));
  }
}

// A next-to-complete load refused an ERAT-miss-queue entry eight times pins
// one of its pair for its thread; when a younger operation of the thread
// took the pinned entry and its walk wrote the page, the load translated
// and the pin stayed. With eight threads, every thread's doublewords over
// sides 4 to 7 and no limit on the LSQA's load entries (or a large one),
// threads 4 to 7 kept the four entries of pair 0 so: the next-to-complete
// loads of threads 0 and 3 were refused for ever, re-asked at the top of
// LSQA side 4 in turns and kept its lower slots from being signalled, the
// pinned threads' loads among them; the next-to-complete lock went to
// thread 3, whose load the LSQA did not refuse, and thread 2 hung at 5,558
// instructions. A next-to-complete operation that translates now ends its
// thread's pin.
TEST(LsqaRun, EightThreadsPinsEndWhenTheirNextToCompleteOperationsTranslate) {
  const std::vector<std::string> traces = {"strings.zt",    "interp-10k.zt", "sort-search-10k.zt", "strings.zt",
                                           "interp-10k.zt", "interp-10k.zt", "strings.zt",         "lz-10k.zt"};
  for (const char* total : {"0", "100"}) {
    SCOPED_TRACE(std::string("lsqa_lrq_total ") + total);
    expect_finite_run_to_limit(std::string("assign_num lsqa_lrq_total ") + total + "\n" + every_thread_over(8, 4, 4),
                               traces, "corvane.smt8", "20000");
  }
}

// The four-thread core has two load-store units, and its nest takes the load
// requests of those two only: it runs sides 2 to 7 on unit side & 1. Sides 2
// and 3 ran on units 2 and 3, whose miss requests the nest never took, and a
// thread whose load missed there waited for ever (sort-search on every thread
// stopped at 2,768 of 4,000 instructions with thread 0's doubleword 1 on side
// 2, 3 or 7, at 552 with every thread's doublewords over sides 0 to 3 or over
// the eight).
TEST(LsqaRun, TheFourThreadCoreRunsEverySideOnItsTwoUnitsWithTheFiniteFiles) {
  struct Case {
    const char* name;
    std::string lines;
  };
  const Case cases[] = {
      {"thread 0's doubleword 1 on side 2", "assign_num addr_to_lsqa[0][1].index 2\n"},
      {"thread 0's doubleword 1 on side 3", "assign_num addr_to_lsqa[0][1].index 3\n"},
      {"thread 0's doubleword 1 on side 7", "assign_num addr_to_lsqa[0][1].index 7\n"},
      {"every thread over sides 0 to 3", every_thread_over(4, 4)},
      {"every thread over the eight sides", every_thread_over(4, 8)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    expect_finite_run_to_limit(k.lines, std::vector<std::string>(4, "sort-search.zt"), "corvane.smt4", "4000");
  }
}

// With the early SRQ release a store whose line the L1 holds keeps neither
// its SRQ entry nor its LSQA entry until its drain, so nothing bounds the
// stores of a thread's core store queue but the drain slot, which the
// four-thread core gives to threads 0-1 and 2-3 in turns. With every
// thread's doublewords over both units, thread 2's stores came faster than
// its turns and the 65th queued one stopped the run (" overflow
// core_store_q_req ", at about 215,000 instructions); a store now waits on
// its data path until its queue has room. The same map with the release off
// runs as before.
TEST(LsqaRun, EarlyReleasedStoresOfFourThreadsWaitForRoomInTheirCoreStoreQueues) {
  for (const bool early_release : {true, false}) {
    SCOPED_TRACE(early_release ? "early release" : "no early release");
    expect_finite_run_to_limit(every_thread_over(4, 2), std::vector<std::string>(4, "sort-search.zt"), "corvane.smt4",
                               "220000", early_release);
  }
}

// Heavyweight syncs of the second thread beside strided loads, through a small
// LSQA with the finite files: the thread's trace-end branch dispatches behind
// its thread's older groups (in its own thread group's decode stages and
// serializer), so no younger sync completes while an older one waits for its
// acknowledgement, whose record it would take over; the run ends cleanly.
TEST(LsqaRun, SyncsOfASecondThreadThroughASmallLsqaReachTheTraceEnd) {
  const fixture::ModelDirectory dir;
  write_lsqa_parms(dir, "assign_num lsqa_size 4\nassign_num lsqa_lrq_total 5\nassign_num lsqa_srq_total 5\n", 2, "");
  const ModelRun r = fixture::run_model(
      fixture::program("corvane.smt"),
      {{fixture::testdata("model/memory_stride.zt"), fixture::testdata("model/syncs_stores.zt")}, "lsqa2.parms",
       {"1000", "test"}},
      dir);
  fixture::expect_clean_end(r, {"hwsync in progress", "FATAL INTERNAL ERROR"});
  EXPECT_THAT(r.out, testing::HasSubstr(" trace ended on trace 1 ending, last arch inst 600 completed"));
}

// A sync shares its group with a store-conditional behind it and, with a
// context switch pending from the tlbie of the round before, flushes
// everything after itself once the group is completing: the store-conditional
// has left for the nest by then and keeps its store entry until its pipe gives
// it back, so a thread of each thread count completes the trace with both files.
TEST(LsqaRun, AStoreConditionalInTheNestKeepsItsEntryThroughItsSyncsFlush) {
  run_on_every_build("model/sync_stwcx_tlbie.zt", [](const ModelRun& r, int) {
    fixture::expect_clean_end(r, {"issue slot disappeared", "FATAL INTERNAL ERROR"});
    EXPECT_THAT(r.out, testing::HasSubstr(" lpar 0 completed arch 9 "));
  });
}

// The same flush while the store-conditional, its record taken, still waits
// on the store data path (eight threads, the finite file: the trace the build
// makes from testdata/model/sync_stwcx_string_page.lst). The flush ended it
// there, the base register it writes stayed unwritten and the refetched copy,
// reading it, never issued ("is HUNG"); it now goes on to the nest's answer,
// and every thread completes the trace in both eight-thread programs.
TEST(LsqaRun, AStoreConditionalOnTheDataPathGoesOnToItsAnswerThroughItsSyncsFlush) {
  for (const char* program : {"corvane.smt8", "corvane.scroll.java.smt8"}) {
    SCOPED_TRACE(program);
    const fixture::ModelDirectory dir;
    write_lsqa_parms(dir, "", 8, "");
    const ModelRun r = fixture::run_model(
        fixture::program(program),
        {std::vector<std::string>(8, CORVANE_MODEL_TRACES "/sync_stwcx_string_page.zt"), "lsqa8.parms",
         {"50000", "test"}},
        dir);
    fixture::expect_clean_end(r, {"is HUNG", "FATAL INTERNAL ERROR"}, " last arch inst 40 completed");
    fixture::expect_threads_complete(r.out, 8);
  }
}

// Quadword stores on every thread: the four-thread drain ends each pair's
// first operation as it arrives and drains the pair as the second, and the
// first gives back its store entry there; it gave back none, the entries of
// the four threads filled the table and the run stopped ("lsqa_srq full").
// Every thread completes the trace with both files on each thread count.
TEST(LsqaRun, QuadwordStoresGiveBackTheStoreEntriesOfBothOperations) {
  run_on_every_build("model/quad_store_line.zt", [](const ModelRun& r, int threads) {
    fixture::expect_clean_end(r, {"lsqa_srq full", "FATAL INTERNAL ERROR"});
    EXPECT_THAT(r.out, testing::HasSubstr(" trace 0 lpar 0 completed arch 320 "));
    fixture::expect_threads_complete(r.out, threads);
  });
}

// A loop of FPSCR writers on every thread of the eight-thread program, with
// four threads' doubleword 6 on sides 3 to 5 and the finite file, runs out of
// FPSCR entries: a group passes its admission on the count of the cycle
// before, and its second member waits a cycle for its entry. Decode held no
// other group of the thread group for that wait: one dispatched in the
// member's cycle, its ops numbered from 0 again, and its second op found the
// member's dispatch-bypass place taken. Both eight-thread programs run the
// trace to its end.
TEST(LsqaRun, AGroupMemberWaitingForAnFpscrEntryHoldsBackItsThreadGroupsNextGroup) {
  const std::string sides =
      "assign_num addr_to_lsqa[5][6].index 3\nassign_num addr_to_lsqa[2][6].index 3\n"
      "assign_num addr_to_lsqa[1][6].index 4\nassign_num addr_to_lsqa[0][6].index 5\n";
  for (const char* program : {"corvane.scroll.java.smt8", "corvane.smt8"}) {
    SCOPED_TRACE(program);
    const fixture::ModelDirectory dir;
    write_lsqa_parms(dir, sides, 8, "");
    const ModelRun r = fixture::run_model(
        fixture::program(program),
        {std::vector<std::string>(8, fixture::testdata("model/fpscr_member_wait.zt")), "lsqa8.parms",
         {"100000", "test"}},
        dir);
    fixture::expect_clean_end(r, {"is taken by", "FATAL INTERNAL ERROR"});
    fixture::expect_threads_complete(r.out, 8);
  }
}

// Entry totals of 0 set no limit; totals and a size past the histogram's
// last bucket are sampled into it. A size of 0 and a side without a unit stop
// the run at once.
TEST(LsqaRun, OnlyASizeOfZeroAndASideOutOfRangeStopTheRun) {
  struct Case {
    const char* setting;
    const char* line;  // nullptr: the run reaches its limit
  };
  const Case cases[] = {
      {"assign_num lsqa_lrq_total 0\nassign_num lsqa_srq_total 0\n", nullptr},
      {"assign_num lsqa_lrq_total 32\nassign_num lsqa_srq_total 40\nassign_num lsqa_size 32\n", nullptr},
      {"assign_num lsqa_lrq_total 1\nassign_num lsqa_srq_total 1\nassign_num lsqa_size 1\n", nullptr},
      {"assign_num lsqa_size 0\n", "ERROR: the mapper's lsqa_size is 0; with use_lsqa it must be at least 1\n"},
      {"assign_num addr_to_lsqa[0][3].index 8\n",
       "ERROR: the mapper's addr_to_lsqa[0][3].index is 8; with use_lsqa it must lie in 0 to 7\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.setting);
    const fixture::ModelDirectory dir;
    write_lsqa_parms(dir, k.setting);
    const ModelRun r = run(dir, "sort-search-10k.zt", "10000");
    if (k.line == nullptr) {
      EXPECT_EQ(r.status, 0) << r.err.substr(0, 4000);
      EXPECT_GE(completed(r.out), 10000);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, testing::HasSubstr(k.line));
  }
}

}  // namespace
