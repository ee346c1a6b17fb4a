// The L1 scheduling step: the choice of the touch, the operation it builds,
// the machine it claims, the page check and the run's stops; and the route
// of a prefetch operation into the load pipe through its reserved cycle.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/lsu/prefetch/touch_tables.hpp"
#include "tests/model/lsu/prefetch/touch_fixture.hpp"

namespace touch_test {
namespace {

std::vector<Handoff> loads;  // operations handed to the load pipe

kernel::Task<> load_pipe(kernel::Ctx c) {
  loads.push_back(handoff(c));
  co_return;
}

const bool replaced = model::replace_method_for_test<&load_pipe>(m::fx_unit::lsu_load_inst);

constexpr std::int64_t kBase = 0x10000;
constexpr std::int64_t kTraced = 0x40010000;
constexpr std::int64_t kL1Gap = kFourThreads ? 4 : 1;

class ScheduleL1Test : public TouchTest {
 protected:
  void SetUp() override {
    TouchTest::SetUp();
    loads.clear();
    run_cycles(1);  // from cycle 1, after the machines' earliest reuse (0)
  }
  // One step now and the two cycles of the route: the operation it handed to
  // the load pipe, or null.
  const model::inst* step_and_route() {
    const std::size_t before = loads.size();
    step(m::mapper::prefetch_schedule_L1_inst);
    run_cycles(2);
    return loads.size() > before ? &loads.back().op : nullptr;
  }
};

TEST_F(ScheduleL1Test, TheNearestOffsetWinsThenTheLowestAwakeStream) {
  struct Case {
    std::vector<std::pair<int, int>> wants;  // offset index, stream
    int asleep;                              // a stream whose sleep ended before the step's cycle (-1: none)
    int woken;                               // a stream whose sleep lasts until the step's cycle (-1: none)
    int offset, stream;
  };
  const Case cases[] = {
      {{{2, 0}, {0, 9}}, -1, -1, 0, 9},
      {{{1, 5}, {1, 3}}, -1, -1, 1, 3},
      {{{0, 2}, {1, 4}}, 2, -1, 1, 4},
      {{{0, 2}, {1, 4}}, -1, 2, 0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.offset) + " " + std::to_string(k.stream));
    restart();
    run_cycles(4);
    for (auto [x, s] : k.wants) {
      set_stream(s, kBase + 0x1000 * s, kTraced);
      want_L1(x, s);
    }
    if (k.asleep >= 0) l1->tessel_prq[k.asleep].sleep = 4;  // the step runs in cycle 5
    if (k.woken >= 0) l1->tessel_prq[k.woken].sleep = 5;
    const model::inst* op = step_and_route();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->stream, k.stream);
    EXPECT_EQ(op->a, k.offset);
    for (auto [x, s] : k.wants)
      EXPECT_EQ(l1->L1_offset[x][s].want, x == k.offset && s == k.stream ? 0 : 1) << x << " " << s;
    EXPECT_EQ(l1->L1_line_offsets[k.offset].count, k.wants[0].first == k.wants[1].first ? 1 : 0);
  }
}

TEST_F(ScheduleL1Test, TheTouchLiesItsOffsetAheadOfTheBaseInTheStreamsDirectionDownToItsLine) {
  struct Case {
    std::int64_t stride, direction, base;
    int offset;
    std::int64_t addr;
  };
  constexpr std::int64_t kMid = kBase + 0x800;  // the touches stay in the base's page
  const Case cases[] = {
      {4, 1, kMid, 0, kMid + 0x80},          {4, 1, kMid + 0x10, 2, kMid + 0x180},
      {4, 0, kMid, 1, kMid - 0x100},         {4, 0, kMid + 0x7f, 0, kMid - 0x80},
      {8, 1, kMid, 1, kMid + 2 * 8 * 32},    {5, 0, kMid, 0, (kMid - 5 * 32) & ~0x7f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.stride) + " " + std::to_string(k.direction) + " " + std::to_string(k.offset));
    restart();
    set_stream(3, k.base, k.base + kTraced);
    l1->L1_base_addr[3].stride = k.stride;
    l1->L1_base_addr[3].direction = k.direction;
    want_L1(k.offset, 3);
    const model::inst* op = step_and_route();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->addr, k.addr);
    EXPECT_EQ(op->addr_end, k.addr);
    EXPECT_EQ(op->xaddr_a, k.addr + kTraced);
  }
}

TEST_F(ScheduleL1Test, TheOperationCarriesItsStreamsWordsAndTheTouchKind) {
  struct Case {
    std::int64_t as_demand, load_store, dtag;
  };
  for (const Case& k : {Case{1, 1, 1}, Case{0, 1, 2}, Case{0, 0, 0}}) {
    SCOPED_TRACE(k.dtag);
    restart();
    set_stream(6, kBase, kTraced);
    l1->L1_base_addr[6].trace = 1;
    model::Tessel_prq_tag& e = l1->tessel_prq[6];
    e.last_trace_grup = 1;
    e.page_size = 1;
    e.xaddr_b = 0xb;
    e.xaddr_c = 0xc;
    e.xaddr_d = 0xd;
    e.L1_lines_touched = 17;
    e.L1_as_demand = k.as_demand;
    e.load_store = k.load_store;
    want_L1(2, 6);
    l1->L1_offset[2][6].z = 5;
    rec->state = 9;
    const model::inst* op = step_and_route();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->prefetch, 1);
    EXPECT_EQ(op->dtag, k.dtag);
    EXPECT_EQ(op->id, 1006);
    EXPECT_EQ(op->trace, 1);
    EXPECT_EQ(op->trace_grup, 1);
    EXPECT_EQ(op->page_size, 1);
    EXPECT_EQ(op->addr_b, 0x77);
    EXPECT_EQ(op->xaddr_b + op->xaddr_c + op->xaddr_d, 0xb + 0xc + 0xd);
    EXPECT_EQ(op->z, 5);
    EXPECT_EQ(op->arch_id, 17);
    EXPECT_EQ(op->state, 0);
    EXPECT_EQ(op->vmx_type, 1);
    EXPECT_EQ(op->myside, kFourThreads ? 1 : 2);
    EXPECT_EQ(loads.back().object, map->cluster[op->myside % 4].fxu.addr);
  }
}

TEST_F(ScheduleL1Test, NothingChangesWhileTheRateLimitHoldsTheMachinesAreBusyOrNoTouchIsWanted) {
  enum What { kLimitAhead, kLimitNow, kAllBusy, kEmpty };
  for (What w : {kLimitAhead, kLimitNow, kAllBusy, kEmpty}) {
    SCOPED_TRACE(w);
    restart();
    set_stream(0, kBase, kTraced);
    if (w != kEmpty) want_L1(0, 0);
    if (w == kLimitAhead) l1->L1_limit_tstmp = 2;
    if (w == kLimitNow) l1->L1_limit_tstmp = 1;
    if (w == kAllBusy)
      for (auto& pm : l1->L1_prefetch_machine) pm.count = 1;
    const bool sends = w == kLimitNow || (w == kAllBusy && kFourThreads);
    EXPECT_EQ(step_and_route() != nullptr, sends);
    EXPECT_EQ(l1->L1_line_offsets[0].count, w == kEmpty || sends ? 0 : 1);
    EXPECT_EQ(l1->L1_send_time, sends ? 1 : 0);
  }
}

// A search that found no touch of an awake stream is not made again until a
// row is marked or a stream is claimed: the touch marked after it is sent in
// the next step, and the stream that wakes sends its touch.
TEST_F(ScheduleL1Test, ARowMarkedOrAStreamWokenAfterASearchFoundNoTouchIsSentInTheNextStep) {
  set_stream(2, kBase, kTraced);
  set_stream(5, kBase + 0x1000, kTraced);
  want_L1(0, 2);
  l1->tessel_prq[2].sleep = 1;  // asleep from cycle 2 on
  run_cycles(1);
  EXPECT_EQ(step_and_route(), nullptr);
  EXPECT_EQ(step_and_route(), nullptr);
  model::prefetch::set_want(l1->L1_offset[4][5].want, l1->L1_line_offsets[4]);  // as the ramp marks a row
  const model::inst* op = step_and_route();
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->stream, 5);
  EXPECT_EQ(l1->L1_offset[4][5].want, 0);
  run_cycles(kL1Gap);
  EXPECT_EQ(step_and_route(), nullptr);
  l1->tessel_prq[2].sleep = 0;
  model::prefetch::drop_no_sendable_touch();  // as the stream's claim does when it wakes it
  op = step_and_route();
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->stream, 2);
}

TEST_F(ScheduleL1Test, ATouchClaimsAMachineKeptForL1TouchesFirstAndHoldsTheNextTouchBack) {
  if (kFourThreads) GTEST_SKIP() << "the four-thread step claims the machine of its side";
  set_stream(0, kBase, kTraced);
  want_L1(0, 0);
  want_L1(1, 0);
  want_L1(2, 0);
  auto& pm = l1->L1_prefetch_machine;
  pm[0].count = 1;
  pm[3].allow_L2 = 0;
  pm[3].earliest_reuse = 1;  // not free before cycle 2
  EXPECT_EQ(step_and_route()->myslot, 1);
  EXPECT_EQ(pm[1].count, 1);
  EXPECT_EQ(pm[1].prefetch_type, 1);
  EXPECT_EQ(pm[1].sstream, 0);
  EXPECT_EQ(l1->L1_send_time, 1);
  EXPECT_EQ(l1->L1_limit_tstmp, 2);
  EXPECT_EQ(step_and_route()->myslot, 3);
  pm[2].allow_L1 = 0;
  EXPECT_EQ(step_and_route(), nullptr);
  EXPECT_EQ(l1->L1_offset[2][0].want, 1);
}

TEST_F(ScheduleL1Test, TheFourThreadStepCountsOnTheMachineOfItsSideAndSendsEveryFourthCycle) {
  if (!kFourThreads) GTEST_SKIP() << "the four-thread step";
  set_stream(0, kBase, kTraced);
  l1->tessel_prq[0].last_trace_grup = 1;
  want_L1(0, 0);
  want_L1(1, 0);
  l1->L1_prefetch_machine[1].count = 1;
  EXPECT_EQ(step_and_route()->myslot, 1);
  EXPECT_EQ(l1->L1_prefetch_machine[1].count, 2);
  EXPECT_EQ(l1->L1_limit_tstmp, 1 + kL1Gap);
  run_until(3);
  step(m::mapper::prefetch_schedule_L1_inst);  // cycle 4: still held
  EXPECT_EQ(l1->L1_offset[1][0].want, 1);
  step(m::mapper::prefetch_schedule_L1_inst);
  EXPECT_EQ(l1->L1_offset[1][0].want, 0);
}

TEST_F(ScheduleL1Test, ATouchThatCrossesItsPageIsConsumedAndCountedWithoutAMachine) {
  struct Case {
    std::int64_t kill_page, kill_4k, dcbt;
    const char* line;  // nullptr: the touch is sent
  };
  const Case cases[] = {
      {1, 0, 22, "KILL L12 - crossed page, for stream 4 addr    11000 offset  1 @ t 1.000000\n"},
      {1, 0, 21, "KILL L1 - crossed page, for stream 4 addr    11000 offset  1 @ t 1.000000\n"},
      {0, 1, 0, "KILL L1 - crossed page, for stream 4 addr    11000 offset  1 @ t 1.000000\n"},
      {0, 0, 0, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.line ? k.line : "sent");
    restart();
    st->kill_stream_after_page = k.kill_page;
    st->kill_stream_after_4k = k.kill_4k;
    st->tessel_print_prq = 2;
    st->scroll_begin2 = 0;
    st->scroll_end2 = 100;
    set_stream(4, kBase + 0xf80, kTraced);
    l1->tessel_prq[4].v_dcbt = k.dcbt;
    want_L1(0, 4);
    testing::internal::CaptureStderr();
    const model::inst* op = step_and_route();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(op != nullptr, k.line == nullptr);
    EXPECT_EQ(l1->L1_offset[0][4].want, 0);
    EXPECT_EQ(fdcp(39), k.line ? 1 : 0);
    if (k.line == nullptr) continue;
    EXPECT_EQ(err, kScrollPrints ? k.line : "");
    for (const auto& pm : l1->L1_prefetch_machine) EXPECT_EQ(pm.count, 0);
    EXPECT_EQ(l1->L1_limit_tstmp, 0);
  }
}

TEST_F(ScheduleL1Test, AStreamAsleepForMoreThan500000CyclesStopsTheRunAtTheSleepCheck) {
  constexpr std::int64_t kCheck = 31 * 16384;  // the first check past 500000 cycles
  l1->tessel_prq[7].valid = 1;
  l1->tessel_prq[7].sleep = kCheck - 500000;  // asleep for exactly 500000 cycles: no stop
  run_until(kCheck - 1);
  step(m::mapper::prefetch_schedule_L1_inst);
  l1->tessel_prq[7].sleep = (kCheck + 1) - 500001;  // ... and one more, but not in a check cycle
  step(m::mapper::prefetch_schedule_L1_inst);
  run_until(2 * kCheck - 1);
  l1->tessel_prq[7].sleep = 2 * kCheck - 500001;
  T_inject(rec, map, model::method_fn(m::mapper::prefetch_schedule_L1_inst), 1.0);
  EXPECT_EXIT(run_until_stop(2 * kCheck), testing::ExitedWithCode(1),
              "stream 7 has nee sleepping for 500000 cycles at 1015808.000000\n(.|\n)*FATAL INTERNAL ERROR");
}

TEST_F(ScheduleL1Test, NoTouchFor5000000CyclesStopsTheRunWhenSendsAreWatched) {
  constexpr std::int64_t kStuck = 5000000;
  l1->L1_send_time = 5;
  l1->L1_send_count = 1;
  run_until(kStuck + 4);
  step(m::mapper::prefetch_schedule_L1_inst);  // cycle 5000005: the last cycle before the stop
  l1->L1_send_count = 0;
  step(m::mapper::prefetch_schedule_L1_inst);  // 5000006: stuck, but not watched
  l1->L1_send_count = 1;
  T_inject(rec, map, model::method_fn(m::mapper::prefetch_schedule_L1_inst), 1.0);
  EXPECT_EXIT(run_until_stop(kStuck + 7), testing::ExitedWithCode(1),
              "L1 prefetches seem stuck for 5000000 cycles at 5000007.000000\n(.|\n)*FATAL INTERNAL ERROR");
}

TEST_F(ScheduleL1Test, ABaseDirectionOtherThanUpOrDownIsARuntimeError) {
  for (auto [stride, line] : {std::pair{4, "150162"}, {8, "150153"}}) {
    restart();
    set_stream(0, kBase, kTraced, stride, 2);
    want_L1(0, 0);
    T_inject(rec, map, model::method_fn(m::mapper::prefetch_schedule_L1_inst), 1.0);
    EXPECT_EXIT(run_until_stop(1), testing::ExitedWithCode(1),
                std::string("RUNTIME_CODE_ERROR\\) code 15 at line ") + line);
  }
}

// The route: each operation reserves the cycle two ahead of the one it first
// runs in and enters the load pipe then; one that finds the cycle taken
// tries the next cycle.
TEST_F(ScheduleL1Test, OperationsEnterTheLoadPipeInTheCycleTheyReservedOneACycle) {
  st->tessel_print_prq = 3;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 100;
  l1->L1_prefetch_time[4] = {4, 77, 0, 1, 0x500, 2};  // cycle 4 is taken
  auto route = [&](std::int64_t id, std::int64_t side) {
    model::inst* op = start<model::inst>(m::mapper::route_prefetches_inst, map);
    op->id = id;
    op->prefetch = 5;
    op->addr = 0x1000 + id;
    op->stream = 3;
    op->myside = side;
  };
  testing::internal::CaptureStderr();
  route(1, 0);  // first runs in cycle 1
  run_cycles(1);
  route(2, 3);  // cycle 2
  run_until(8);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[0].cycle, 3);
  EXPECT_EQ(loads[0].object, map->cluster[0].fxu.addr);
  EXPECT_EQ(loads[1].cycle, 5);
  EXPECT_EQ(loads[1].object, map->cluster[3].fxu.addr);
  const model::L1_prefetch_time_tag& s = l1->L1_prefetch_time[5];
  EXPECT_EQ(s.xtime + s.iid + s.ttrace + s.pprefetch + s.aaddr + s.sstream, 5 + 2 + 0 + 5 + 0x1002 + 3);
  if (kScrollPrints)
    EXPECT_NE(err.find("PREFETCH - hit old (id 77) id 2 trace 0 prefetch 5 stream 3 addr 00001002 side 3 at "
                       "2.000000\n"),
              std::string::npos)
        << err;
}

TEST_F(ScheduleL1Test, TheDelayedRouteStartsOneCycleLater) {
  model::inst* op = start<model::inst>(m::mapper::delay_route_prefetches_inst, map);
  op->myside = 1;
  run_until(4);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0].cycle, 4);
  EXPECT_EQ(l1->L1_prefetch_time[4].xtime, 4);
}

}  // namespace
}  // namespace touch_test
