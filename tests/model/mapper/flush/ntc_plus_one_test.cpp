// The next-to-complete-plus-one flushes: the two selection agents' choice of
// thread and flush point, and the flush agent's request, repair and reset.
#include <string>
#include <vector>

#include "kernel/build_config.hpp"
#include "support/threads/thread_groups.hpp"
#include "tests/model/mapper/flush/flush_fixture.hpp"

namespace flush_test {
namespace {

// Groups are laid out by hand in the completion table, a selection agent is started for an
// operation, and the tests read which thread and flush point it chose and what the flush then
// asked for. Two fetch-unit methods and the rename repair are replaced by recorders that append to
// the shared calls, so the steps of a flush can be checked without their effects. Groups and
// counts must be set before the agent runs. One cycle shows the request and the repair; the reset
// follows a cycle later. Several expectations depend on the number of threads built in.
constexpr int kThreads = CORVANE_THREADS;

// What the front end and the repair were asked, in order.
struct Calls {
  struct Request {
    std::int64_t thread_of_unit, trace, z, kind;
  };
  std::vector<Request> requests;
  std::vector<std::int64_t> repairs;  // the op's id
  std::vector<std::int64_t> resets;   // cycles
};
inline Calls calls;

// Only records: unlike a real request it leaves the thread's flush record alone, so the br_gtag
// the tests read was not written here.
kernel::Task<> handle_flush_stand_in(kernel::Ctx c) {
  const model::inst& op = *c.data<model::inst>();
  calls.requests.push_back({c.self<model::ifetch_unit>()->trace_if, op.trace, op.z, op.cmp_slot_match});
  co_return;
}
kernel::Task<> repair_stand_in(kernel::Ctx c) {
  // The id is read at the time of the call: the first test expects the flush point 999 here,
  // although its operation started with id 400.
  calls.repairs.push_back(c.data<model::inst>()->id);
  co_return;
}
kernel::Task<> reset_flush_stand_in(kernel::Ctx) {
  calls.resets.push_back(static_cast<std::int64_t>(model::cycle()));
  co_return;
}
// The replacements are made while statics are initialised, before a test body runs; the && chain
// makes them in order and would stop at one that returned false.
const bool stand_ins = model::replace_method_for_test<&handle_flush_stand_in>(m::ifetch_unit::handle_flush_inst) &&
                       model::replace_method_for_test<&repair_stand_in>(m::mapper::flush_renames_and_cmpl_inst) &&
                       model::replace_method_for_test<&reset_flush_stand_in>(m::ifetch_unit::reset_flush_inst);

class NtcPlusOne : public FlushTest {
 protected:
  void SetUp() override {
    FlushTest::SetUp();
    calls = Calls{};
    map->the_real_number_of_traces = kThreads;
  }

  // A group of thread t in GCT entry e: its tag, first id and member counts.
  model::Cmpl_tag& group(int e, std::int64_t t, std::int64_t gid, std::int64_t iid, std::int64_t arch,
                         std::int64_t milli = 0) {
    model::Cmpl_tag& g = gct(e, t, iid);
    g.gid = gid;
    // Architected and millicode members are counted apart; a group with 0 of the first and some of
    // the second is the millicode case of the later tests.
    g.grp_number[0].number_in_group_arch = arch;
    g.grp_number[0].number_in_group_milli = milli;
    return g;
  }
  // Thread t completes group 5 next (entry 2, first op 900); group 6 follows
  // in entry 4 with first op 1000.
  void two_groups(std::int64_t t) {
    // cur_gtag has to equal the gid of entry 2, which is how the group completing next is named.
    // The group after it starts at 1000, so a plain flush keeps everything up to 999.
    map->complete[t].cur_gtag = 5;
    group(2, t, 5, 900, 3);
    group(4, t, 6, 1000, 2);
  }

  // Starts the selection agent on the mapper for op 400 of thread t with the
  // mode; the record outlives the agent.
  model::inst& select(model::MethodId variant, std::int64_t t, std::int64_t mode = 1) {
    model::inst& op = op_running(variant, t);
    // The extra reference keeps the record readable once the agent has ended; the tests look at w,
    // y and u after that.
    ++header_of(&op)->refcount;
    op.id = 400;
    op.y = mode;
    return op;
  }
};

TEST_F(NtcPlusOne, TheNextGroupIsFlushedBelowItsFirstOpAndTheFlushEndsACycleLater) {
  two_groups(0);
  group(7, 0, 7, 1010, 1);
  const model::inst& op = select(m::mapper::ntf_rtag_flush_inst, 0);
  run_cycles(1);
  // The agent ran in cycle 10, so c is 10: slot 10 of any_flush carries that cycle and slot 11
  // holds 999000000.
  const std::int64_t c = last_cycle();
  ASSERT_EQ(calls.requests.size(), 1u);
  EXPECT_EQ(calls.requests[0].thread_of_unit, 0);
  EXPECT_EQ(calls.requests[0].z, 999);
  EXPECT_EQ(calls.requests[0].kind, 5);
  EXPECT_EQ(calls.repairs, std::vector<std::int64_t>{999});
  EXPECT_EQ(map->flush[0].br_gtag, 6);
  EXPECT_EQ(op.y, 6);
  EXPECT_EQ(op.u, 4);
  EXPECT_EQ(op.trace_grup, calc_trace_grup(0));
  EXPECT_EQ(st->POWER_FLUSH[0][6].count, 1);
  EXPECT_EQ(st->POWER_FLUSH_TOT[6].count, 1);
  EXPECT_EQ(st->isu_flush, 1);
  EXPECT_EQ(st->POWER_GTAG_FLUSH, 1);
  EXPECT_EQ(st->any_flush_tr[0].count, 1);
  EXPECT_EQ(st->any_flush[c % 20].tstamp, c);
  EXPECT_EQ(st->any_flush[(c + 1) % 20].tstamp, 999000000);
  EXPECT_TRUE(calls.resets.empty());
  run_cycles(1);
  EXPECT_EQ(calls.resets, std::vector<std::int64_t>{c + 1});
  EXPECT_EQ(agents_with_data(kernel::type_id::inst), 0);
}

TEST_F(NtcPlusOne, APendingFlushAtOrBelowThePointStopsIt) {
  struct Case {
    std::int64_t pending_at;
    bool flushes;
  };
  // The point is 999, so a pending flush at 999 already covers it and nothing is asked, while one
  // at 1000 leaves operation 999 + 1 as the boundary and the new, older flush goes ahead. Each
  // flushing case expects exactly one request, so the calls must start empty every time.
  for (const Case& k : {Case{500, false}, Case{999, false}, Case{1000, true}, Case{1200, true}}) {
    restart();
    two_groups(0);
    map->flush[0].on = 1;
    map->flush[0].id = k.pending_at;
    select(m::mapper::ntf_rtag_flush_inst, 0);
    run_cycles(2);
    EXPECT_EQ(calls.requests.size(), k.flushes ? 1u : 0u) << k.pending_at;
    EXPECT_EQ(map->flush[0].br_gtag, k.flushes ? 6 : 0) << k.pending_at;
  }
}

TEST_F(NtcPlusOne, ModeZeroFlushesTheThreadOfTheBuildsRule) {
  if (kThreads == 1) GTEST_SKIP() << "one thread keeps the spawner's w";
  struct Case {
    int threads;
    std::int64_t from, to;
  };
  // Only the rows of the current build run. Two threads keep their own number, four swap within
  // the pairs 0 and 1, 2 and 3, and the eight-thread rows send 6 to 0 and 1 to 3.
  const Case cases[] = {{2, 0, 0}, {2, 1, 1}, {4, 0, 1}, {4, 1, 0}, {4, 2, 3}, {4, 3, 2}, {8, 6, 0}, {8, 1, 3}};
  for (const Case& k : cases) {
    if (k.threads != kThreads) continue;
    const model::inst& op = select(m::mapper::ntf_rtag_flush_inst, k.from, 0);
    run_cycles(1);
    EXPECT_EQ(op.w, k.to) << k.from;
  }
}

TEST_F(NtcPlusOne, AnUnknownModeOrAThreadOutsideTheBuildStopsTheRun) {
  struct Case {
    std::int64_t trace, mode;
  };
  // A one-thread build still has two flush records, so thread 1 is accepted there and thread 2 is
  // the first to stop the run.
  const std::int64_t records = kThreads == 1 ? 2 : kThreads;  // the build's flush records
  for (const Case& k : {Case{0, 2}, Case{0, -1}, Case{records, 1}}) {
    // The stop happens in the child process of the exit check, so the agent is still waiting in
    // this one; without a restart it would run in the next case.
    restart();
    select(m::mapper::ntf_rtag_flush_inst, k.trace, k.mode);
    EXPECT_EXIT(run_until_stop(kStart), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line")
        << k.trace << " " << k.mode;
  }
  restart();
  select(m::mapper::ntf_rtag_flush_inst, records - 1, 1);
  run_cycles(1);
  EXPECT_EQ(agents_with_data(kernel::type_id::inst), 0) << "the last thread of the build";
}

TEST_F(NtcPlusOne, TheLrqVariantFlushesTheThreadHoldingTheMostRealLrqEntries) {
  const std::int64_t last = kThreads == 1 ? 1 : kThreads - 1;
  const model::inst& none = select(m::mapper::ntf_lrq_flush_inst, 0);
  run_cycles(1);
  // Equal counts go to the higher thread: all at 0 gives the last one, and 3 against 3 below gives
  // thread 1. No group is set up yet, so nothing is requested.
  EXPECT_EQ(none.w, last) << "all at 0: the last thread";
  EXPECT_TRUE(calls.requests.empty());
  if (kThreads == 1) return;
  map->flush[0].r_lrq_used = 3;
  map->flush[1].r_lrq_used = 3;
  two_groups(1);
  const model::inst& op = select(m::mapper::ntf_lrq_flush_inst, 0);
  run_cycles(1);
  EXPECT_EQ(op.w, 1) << "the higher of equal counts";
  ASSERT_EQ(calls.requests.size(), 1u);
  EXPECT_EQ(calls.requests[0].thread_of_unit, 1);
  EXPECT_EQ(calls.requests[0].trace, 1) << "the agent moved to the flushed thread";
  EXPECT_EQ(calls.requests[0].z, 999);
}

TEST_F(NtcPlusOne, MillicodeAndUnarchitectedNextGroupsMoveTheFlushPoint) {
  struct Case {
    const char* name;
    bool lrq, stwcx, ntc_milli, later_group;
    std::int64_t z, y;  // 0, 0: no flush
  };
  // The point is one below the first operation to be flushed: 900 gives 899, and 1010 of the later
  // group gives 1009. With a millicode NTC group, first_seq_num 2 takes it back to 900 - 2 = 898.
  // y is the tag of the group the flush starts from, and a zero pair marks a case in which no
  // request may come.
  const Case cases[] = {
      {"milli NTC+1: back from the NTC group", false, false, false, true, 899, 5},
      {"milli NTC+1 and NTC: to the NTC's first op of its instruction", false, false, true, true, 898, 5},
      {"synchronising milli NTC+1: past the sequence", false, true, false, true, 1009, 7},
      {"synchronising milli NTC+1 without a later group", false, true, false, false, 0, 0},
      {"lrq, no architected members: the next architected group", true, false, false, true, 1009, 7},
      {"lrq, no architected members and no later group", true, false, false, false, 0, 0},
  };
  for (const Case& k : cases) {
    restart();
    map->complete[0].cur_gtag = 5;
    model::Cmpl_tag& ntc = group(2, 0, 5, 900, k.ntc_milli ? 0 : 3, k.ntc_milli ? 2 : 0);
    ntc.first_seq_num = 2;
    model::Cmpl_tag& next = group(4, 0, 6, 1000, 0, k.lrq ? 0 : 4);
    next.arch_iid = 998;
    next.is_stwcx = k.stwcx;
    if (k.later_group) group(7, 0, 7, 1010, 1).arch_iid = 1010;
    // One entry is enough for thread 0 to win; with all counts at 0 the choice would fall on the
    // last thread, which has no groups here.
    map->flush[0].r_lrq_used = 1;  // the LRQ variant's thread
    select(k.lrq ? m::mapper::ntf_lrq_flush_inst : m::mapper::ntf_rtag_flush_inst, 0);
    run_cycles(1);
    if (k.z == 0) {
      EXPECT_TRUE(calls.requests.empty()) << k.name;
      continue;
    }
    ASSERT_EQ(calls.requests.size(), 1u) << k.name;
    EXPECT_EQ(calls.requests[0].z, k.z) << k.name;
    EXPECT_EQ(map->flush[0].br_gtag, k.y) << k.name;
  }
}

TEST_F(NtcPlusOne, TheSelectionAndFlushLinesFollowTheirGates) {
  two_groups(0);
  st->issue_rtag_debug = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 100000;
  st->flush_debug = 1;
  select(m::mapper::ntf_rtag_flush_inst, 0);
  testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string at = " at " + std::to_string(kStart) + ".000000\n";
  const std::string selection = "I AM NTF RTAG FLUSH try - id 400 trace 0 flushing trace 0 y 1" + at +
                                "I AM NTF RTAG FLUSH NTC+1 - id 400 trace 0 z 999 trace 0" + at +
                                "I AM NTF RTAG FLUSH GOING TO FLUSH- id 400 trace 0 z 999 gid 6 trace 0" + at;
  // The whole captured text is compared, so an extra line fails too. The selection lines need
  // kScrollPrints as well as the debug switch, the flush line only flush_debug.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            (kScrollPrints ? selection : "") + "FLUSH -- LRQ flush - id 400 trace 0 flushing id 999 trace 0" + at)
      << "the flush line in every build";
  if (!kScrollPrints) return;
  st->issue_rtag_debug = 0;
  st->ltag_debug = 1;
  // The counts are all 0, so the last thread is chosen; it has no group to flush and the agent
  // reports the failure in cycle 11, one after the first selection.
  select(m::mapper::ntf_lrq_flush_inst, 0);
  testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string next = " at " + std::to_string(kStart + 1) + ".000000\n";
  const std::int64_t w = kThreads == 1 ? 1 : kThreads - 1;
  const std::string lines = testing::internal::GetCapturedStderr();
  // rfind with position 0 matches only at the very start, so the try line must come first; the
  // failure line may stand anywhere after it.
  EXPECT_EQ(lines.rfind("I AM NTF ISSUE FLUSH try - id 400 trace 0 flushing trace " + std::to_string(w), 0), 0u)
      << lines;
  EXPECT_NE(lines.find("I AM NTF LRQ FLUSH FAIL none to flush- id 400 trace 0 v 0 w " + std::to_string(w) +
                       " on 0 id 0" + next),
            std::string::npos)
      << lines;
}

}  // namespace
}  // namespace flush_test
