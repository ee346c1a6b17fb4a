// The L2 scheduling step: what holds it back, the delta table's requests
// before the touch table, the touch it builds and the machine it claims, the
// page check; with four threads the alternating sides and the nine-cycle gap.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/lsu/prefetch/touch_tables.hpp"
#include "tests/model/lsu/prefetch/touch_fixture.hpp"

namespace touch_test {
namespace {

std::vector<Handoff> loads;     // operations handed to the load pipe by the route
std::vector<Handoff> requests;  // operations started on the L2 request path

// Takes the operation's place in the load pipe and ends there, so nothing further down the pipe
// runs.
kernel::Task<> load_pipe(kernel::Ctx c) {
  loads.push_back(handoff(c));
  co_return;
}
kernel::Task<> request_path(kernel::Ctx c) {
  requests.push_back(handoff(c));
  co_return;
}

const bool replaced = model::replace_method_for_test<&load_pipe>(m::fx_unit::lsu_load_inst) &&
                      model::replace_method_for_test<&request_path>(m::mapper::make_L2_request_inst);

// The middle of a 4K page: the touches wanted below lie at most 0x300 bytes from it, up or down,
// and so stay in the page unless a test moves the base.
constexpr std::int64_t kBase = 0x20800;
constexpr std::int64_t kTraced = 0x40000000;

class ScheduleL2Test : public TouchTest {
 protected:
  void SetUp() override {
    TouchTest::SetUp();
    loads.clear();
    requests.clear();
    run_cycles(1);  // from cycle 1, after the machines' earliest reuse (0)
  }
  // One step now and the route's two cycles: the table touch it sent (on
  // its way through the load pipe, or with four threads straight to the
  // request path), or null.
  const model::inst* step_and_route() {
    // Comparing the sizes tells a touch of this step from those of earlier steps or cases. The
    // pointer returned points into the vector, so it holds only until the next operation is
    // recorded.
    const std::size_t before = table_touches().size();
    step(m::mapper::prefetch_schedule_L2_inst);
    run_cycles(2);
    return table_touches().size() > before ? &table_touches().back().op : nullptr;
  }
  static std::vector<Handoff>& table_touches() { return kFourThreads ? requests : loads; }
  // Sums the counts, so zero means that no machine is claimed.
  std::int64_t machines_in_use() const {
    std::int64_t n = 0;
    for (const auto& pm : l1->L1_prefetch_machine) n += pm.count;
    return n;
  }
};

// Each case starts from a touch that would be sent in cycle 1 and changes one condition.
TEST_F(ScheduleL2Test, TheStepWaitsForItsTurnThePortTheNestAndAMachineAndCountsWhy) {
  struct Case {
    const char* what;
    std::function<void()> set;
    bool sends;
    int counted;  // the FDCP counter that moves (0: none)
    std::int64_t want_after;
  };
  // The pairs mark the limits: a rate limit of 2 holds the step in cycle 1 and a limit of 1 lets
  // it go; a table walk blocks only its own cycle; a nest queue count of 3 passes and 4 does not.
  const Case cases[] = {
      {"rate limit ahead", [this] { l1->L2_limit_tstmp = 2; }, false, 59, 1},
      {"rate limit now", [this] { l1->L2_limit_tstmp = 1; }, true, 0, 0},
      {"table walk this cycle", [this] { l1->dpf_pteg_req_time = 1; }, false, 60, 1},
      {"table walk last cycle", [this] { l1->dpf_pteg_req_time = 0; }, true, 0, 0},
      {"nest refuses", [this] { io->L3_prefetch_ok = 0; }, false, 0, 1},
      {"nest queue full", [this] { st->dq_prefetch_count = 4; }, false, 62, 1},
      {"nest queue at its limit", [this] { st->dq_prefetch_count = 3; }, true, 0, 0},
      {"machines busy",
       [this] {
         // The four-thread step claims no machine for an L2 touch, so busy machines do not hold it
         // back.
         for (auto& pm : l1->L1_prefetch_machine) pm.count = 1;
       },
       kFourThreads, 0, kFourThreads ? 0 : 1},
      {"no machine allows L2 touches",
       [this] {
         for (auto& pm : l1->L1_prefetch_machine) pm.allow_L2 = 0;
       },
       kFourThreads, 0, kFourThreads ? 0 : 1},
      {"stream's L2 touches stopped", [this] { l1->tessel_prq[2].no_L2_touch = 1; }, false, 64, 1},
      {"table empty", [this] { l1->L2_offset[3][2].want = l1->L2_line_offsets[3].count = 0; }, false, 64, 0},
      {"select 1", [this] { st->d_prefetch_select = 1; }, false, 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The limits are absolute cycles, so each case has to start over at cycle 1.
    restart();
    set_stream(2, kBase, kTraced);
    want_L2(3, 2);
    k.set();
    const model::inst* op = step_and_route();
    EXPECT_EQ(op != nullptr, k.sends);
    // A case that counts nothing has 0 here, which matches none of the listed counters, so all of
    // them must stay at zero.
    for (int c : {32, 59, 60, 62, 64}) EXPECT_EQ(fdcp(c), c == k.counted ? 1 : 0) << c;
    EXPECT_EQ(fdcp(63) + fdcp(67), k.sends ? 2 : 0);
    // A touch held back keeps its mark for a later step. In the empty-table case the mark is 0
    // because the case itself removed it.
    EXPECT_EQ(l1->L2_offset[3][2].want, k.want_after);
  }
}

TEST_F(ScheduleL2Test, AStreamAsleepKeepsItsTouchesUntilItWakes) {
  set_stream(2, kBase, kTraced);
  want_L2(0, 2);
  // A stream is asleep once the cycle is past its sleep value, and a value of 0 means awake. The
  // step below runs in cycle 3.
  l1->tessel_prq[2].sleep = 2;  // asleep from cycle 3 on
  run_until(2);
  EXPECT_EQ(step_and_route(), nullptr);
  EXPECT_EQ(fdcp(64), 1);
  EXPECT_EQ(l1->L2_offset[0][2].want, 1);
  l1->tessel_prq[2].sleep = 0;
  // Clearing the sleep value marks no row, so the remembered result of the failed search has to be
  // dropped as well, or the step would not search again.
  model::prefetch::NoSendableL2Touch::drop();  // as the stream's claim does when it wakes it
  EXPECT_NE(step_and_route(), nullptr);
}

// A search that found no touch to send is not made again until a row is
// marked: the touch marked after it is sent in the next step, and the step
// between them finds none again.
TEST_F(ScheduleL2Test, ARowMarkedAfterASearchFoundNoTouchIsSentInTheNextStep) {
  set_stream(2, kBase, kTraced);
  set_stream(5, kBase + 0x1000, kTraced);
  want_L2(0, 2);
  l1->tessel_prq[2].no_L2_touch = 1;
  EXPECT_EQ(step_and_route(), nullptr);
  EXPECT_EQ(step_and_route(), nullptr);
  // The second step counts as well, although it repeats no search.
  EXPECT_EQ(fdcp(64), 2);
  model::prefetch::set_want(l1->L2_offset[4][5].want, l1->L2_line_offsets[4]);  // as the ramp marks a row
  const model::inst* op = step_and_route();
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->stream, 5);
  EXPECT_EQ(l1->L2_offset[4][5].want, 0);
  // Stream 2's mark lies in a nearer row but is passed over, not consumed, while its L2 touches
  // are stopped.
  EXPECT_EQ(l1->L2_offset[0][2].want, 1);
}

TEST_F(ScheduleL2Test, ADeltaSelectOtherThanOneOrTwoOrANestAnswerOtherThanZeroOrOneIsARuntimeError) {
  struct Case {
    std::int64_t select, nest_ok;
    const char* line;
  };
  // Selects 0 and 3 lie on either side of the valid 1 and 2. The last row keeps a valid select, so
  // that the nest's answer is what stops the run.
  for (const Case& k : {Case{0, 1, "150309"}, Case{3, 1, "150309"}, Case{2, 2, "150340"}}) {
    restart();
    st->d_prefetch_select = k.select;
    io->L3_prefetch_ok = k.nest_ok;
    // Only queues the step. The run itself takes place inside EXPECT_EXIT, in a child process, so
    // the stop does not end the test program.
    T_inject(rec, map, model::method_fn(m::mapper::prefetch_schedule_L2_inst), 1.0);
    EXPECT_EXIT(run_until_stop(1), testing::ExitedWithCode(1),
                std::string("RUNTIME_CODE_ERROR\\) code 15 at line ") + k.line);
  }
}

TEST_F(ScheduleL2Test, DeltaRequestsGoFirstOldestFirstToTheRequestPathWithoutAMachine) {
  st->use_delta_table = 1;
  set_stream(2, kBase, kTraced);
  want_L2(0, 2);
  auto& q = l1->L2_delta_request_queue;
  // Entry k holds id 100 + k and addresses built from k, so the loop can work out each expected
  // field from the id alone: id 103 gives k = 3 and address 0x3000.
  q[3] = {1, 50, 103, 0, 0x3000, 0x33, 0x43000, 0xb3, 0xc3};
  q[7] = {1, 20, 107, 0, 0x7000, 0x37, 0x47000, 0xb7, 0xc7};
  q[9] = {1, 20, 109, 0, 0x9000, 0x39, 0x49000, 0xb9, 0xc9};
  // Both sides of cycle 2^32: a run that long still sends its requests.
  q[11] = {1, 4294967296, 111, 0, 0xb000, 0x3b, 0x4b000, 0xbb, 0xcb};
  q[13] = {1, 4294967295, 113, 0, 0xd000, 0x3d, 0x4d000, 0xbd, 0xcd};
  // Not valid, though its time of 1 is the oldest in the queue: it must never be sent.
  q[12] = {0, 1, 112, 0, 0xc000, 0, 0, 0, 0};
  rec->trace = 1;
  // Times 20, 20, 50, 2^32 - 1 and 2^32. Of the two entries with time 20, the one in the higher
  // slot, 9, goes first.
  for (std::int64_t id : {109, 107, 103, 113, 111}) {
    SCOPED_TRACE(id);
    step(m::mapper::prefetch_schedule_L2_inst);
    // Calling back() on an empty vector is undefined, so the test has to end here if nothing was
    // sent.
    ASSERT_FALSE(requests.empty());
    const model::inst& op = requests.back().op;
    const std::int64_t k = id - 100;
    EXPECT_EQ(op.id, id);
    EXPECT_EQ(op.addr, 0x1000 * k);
    EXPECT_EQ(op.addr_b, 0x30 + k);
    EXPECT_EQ(op.xaddr_a, 0x40000 + 0x1000 * k);
    EXPECT_EQ(op.xaddr_b + op.xaddr_c, 0xb0 + 0xc0 + 2 * k);
    EXPECT_EQ(op.stream, 999);
    EXPECT_EQ(op.prefetch, 5);
    EXPECT_EQ(op.w, 0);
    EXPECT_EQ(op.trace, 1);  // the scheduler's record's
    EXPECT_EQ(q[k].valid, 0);
  }
  // None of these values is negative, so a sum of zero means each is zero. As no rate limit is
  // set, the five requests can go in consecutive cycles.
  EXPECT_EQ(l1->L2_limit_tstmp + machines_in_use() + fdcp(63), 0);
  EXPECT_EQ(l1->L2_offset[0][2].want, 1);
  EXPECT_NE(step_and_route(), nullptr) << "with no request left, the table's touch goes";
  EXPECT_EQ(q[12].valid, 0);
}

TEST_F(ScheduleL2Test, ATableTouchCarriesItsKindFlagsCloneAndFirstTouchMarker) {
  struct Case {
    std::int64_t confirms, stride, stream_dir, base_dir, clone, first_num;
    std::int64_t prefetch, flags, opcode, marker;
  };
  // The least number of confirmations that gives a touch of a stride-4 stream the e-bit, which is
  // value 2 in the flags.
  constexpr std::int64_t kEbit = kFourThreads ? 24 : 15;
  // The touch wanted is at index 2, the third offset, and first_num counts from one. So 3 matches:
  // the kind becomes 6 and the marker 0x5a moves into the operation. With 2 or 0 the kind stays 5
  // and the marker stays with the stream.
  const Case cases[] = {
      {0, 4, 1, 1, 1, 3, 6, 4, 1, 0x5a},         // the marked offset: the marker goes with it
      {kEbit, 4, 0, 0, 1, 2, 5, 2, 2, 0},         // e-bit; a descending base doubles the clone
      {kEbit - 1, 4, 1, 1, 0, 0, 5, 4, 0, 0},     // one confirmation short of the e-bit
      {kEbit, 8, 1, 1, 0, 0, 5, 4, 0, 0},         // stride-N streams carry no e-bit
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.confirms) + " " + std::to_string(k.stride));
    restart();
    set_stream(5, kBase, kBase + kTraced, k.stride, k.base_dir);
    model::Tessel_prq_tag& e = l1->tessel_prq[5];
    e.stream_confirms = k.confirms;
    e.direction = k.stream_dir;
    e.last_trace_grup = 1;
    model::L2_base_addr_tag& b = l1->L2_base_addr[5];
    b.first_L2_pre = 0x5a;
    b.first_L2_pre_num = k.first_num;
    want_L2(2, 5);
    model::L2_offset_tag& cell = l1->L2_offset[2][5];
    cell.clone = k.clone;
    cell.z = 6;
    cell.L3addr = 0x123;
    cell.touch_L3 = 1;
    const model::inst* op = step_and_route();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->prefetch, k.prefetch);
    EXPECT_EQ(op->inst_flags, k.flags);
    EXPECT_EQ(fdcp(113), k.flags & 2 ? 1 : 0);
    EXPECT_EQ(op->opcode, k.opcode);
    EXPECT_EQ(op->opcode_ext, k.marker);
    EXPECT_EQ(b.first_L2_pre, k.marker != 0 ? 0 : 0x5a);
    // 8 for a cloned touch and 0 otherwise; unlike the opcode, it is the same for both directions.
    EXPECT_EQ(op->dtag, 4 * 2 * k.clone);
    EXPECT_EQ(op->gtag, 6);
    EXPECT_EQ(op->L3addr, 0x123);
    EXPECT_EQ(op->touch_L3, 1);
    EXPECT_EQ(op->id, 2005);
    EXPECT_EQ(op->stream, 5);
    // Index 2 lies three lines of 128 bytes from the base: 0x20800 - 0x180 = 0x20680 going down.
    // Stride 8 doubles the distance, 0x20800 + 0x300 = 0x20b00.
    EXPECT_EQ(op->addr, k.base_dir == 1 ? kBase + 3 * 128 * (k.stride / 4) : kBase - 3 * 128);
    // The second address moves by the same distance as the first, so the difference between the
    // two bases is kept.
    EXPECT_EQ(op->xaddr_a, op->addr + kTraced);
    EXPECT_EQ(op->addr_b, 0x77);
    EXPECT_EQ(op->vmx_type, 1);
  }
}

TEST_F(ScheduleL2Test, ATableTouchClaimsAMachineKeptForL2TouchesFirstAndTheStepMeasuresTheGaps) {
  if (kFourThreads) GTEST_SKIP() << "the four-thread step claims no machine";
  set_stream(1, kBase, kTraced);
  l1->tessel_prq[1].last_trace_grup = 1;
  want_L2(0, 1);
  want_L2(1, 1);
  auto& pm = l1->L1_prefetch_machine;
  pm[0].count = 1;
  // Machine 1 is free too and has the lower number, but machine 2 takes no L1 touches and is
  // therefore claimed first. Machine 1 is left for the second touch.
  pm[2].allow_L1 = 0;
  const model::inst* op = step_and_route();
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->myslot, 2);
  EXPECT_EQ(op->myside, 2);
  EXPECT_EQ(loads.back().object, map->cluster[2].fxu.addr);
  EXPECT_EQ(pm[2].count, 1);
  EXPECT_EQ(pm[2].prefetch_type, 2);
  EXPECT_EQ(pm[2].sstream, 1);
  EXPECT_EQ(l1->L1_send_time, 1);
  EXPECT_EQ(l1->L2_limit_tstmp, 2);
  // The gap is the step's cycle less the old limit, plus one: 1 - 0 + 1 = 2. The touch then moves
  // the limit to 2, so the one sent in cycle 5 adds 5 - 2 + 1 = 4, for a total of 6.
  EXPECT_EQ(fdcp(66), 1 - 0 + 1);
  run_until(4);
  EXPECT_EQ(step_and_route()->myslot, 1);  // cycle 5
  EXPECT_EQ(fdcp(66), 2 + (5 - 2 + 1));
  EXPECT_EQ(fdcp(67), 2);
}

TEST_F(ScheduleL2Test, TheFourThreadStepAlternatesTheSidesAndSendsEveryNinthCycle) {
  if (!kFourThreads) GTEST_SKIP() << "the four-thread step";
  set_stream(1, kBase, kTraced);
  for (int x = 0; x < 3; ++x) want_L2(x, 1);
  l1->next_L2_touch_side = 1;
  std::vector<std::int64_t> sides, cycles;
  for (int c = 1; c <= 20; ++c) {
    step(m::mapper::prefetch_schedule_L2_inst);
    // A step sends at most one touch, and each request adds one entry to sides, so the two sizes
    // differ just when this step sent something.
    if (requests.size() > sides.size()) {
      sides.push_back(requests.back().op.myside);
      cycles.push_back(requests.back().cycle);
      EXPECT_EQ(requests.back().op.myslot, requests.back().op.myside);
    }
  }
  // The side to serve next starts at 1, which appears as myside 2; the sides then alternate
  // between 0 and 2.
  EXPECT_EQ(sides, (std::vector<std::int64_t>{2, 0, 2}));
  EXPECT_EQ(cycles, (std::vector<std::int64_t>{1, 10, 19}));
  EXPECT_EQ(machines_in_use() + l1->L1_send_time, 0);
  // Of the 20 steps three send, and each of the other 17 counts as held by the rate limit.
  EXPECT_EQ(fdcp(59), 20 - 3);
  // Each gap is the cycle less the old limit, plus nine. The limit starts at 0, so the first is 1
  // - 0 + 9 = 10; the later touches go in the very cycle of the limit and add nine each.
  EXPECT_EQ(fdcp(66), (1 + 9) + 9 + 9);
}

TEST_F(ScheduleL2Test, ATouchThatCrossesItsPageIsConsumedAndClearsTheFirstTouchMarker) {
  st->tessel_print_prq = 2;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 100;
  // The base is the last line of its page, so the first offset, 0x80 further, lands on 0x21000 in
  // the next page.
  set_stream(4, 0x20f80, kTraced);
  l1->L2_base_addr[4].first_L2_pre = 0x5a;
  // The marker belongs to the fourth offset, yet the crossing of the first one clears it.
  l1->L2_base_addr[4].first_L2_pre_num = 4;
  want_L2(0, 4);
  testing::internal::CaptureStderr();
  EXPECT_EQ(step_and_route(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "KILL L2 - crossed page, for stream 4 addr    21000 offset  1 @ t 1.000000\n");
  EXPECT_EQ(fdcp(32), 1);
  EXPECT_EQ(l1->L2_offset[0][4].want + l1->L2_line_offsets[0].count, 0);
  EXPECT_EQ(l1->L2_base_addr[4].first_L2_pre + l1->L2_base_addr[4].first_L2_pre_num, 0);
  // The consumed touch claims no machine and sets no rate limit, so it does not delay the next
  // one.
  EXPECT_EQ(machines_in_use() + l1->L2_limit_tstmp + fdcp(63), 0);
}

TEST_F(ScheduleL2Test, AStreamOrBaseDirectionOtherThanUpOrDownIsARuntimeError) {
  struct Case {
    std::int64_t stride, base_dir, stream_dir;
    const char* line;
  };
  // Directions are 0 or 1, and 2 is neither. A bad base direction stops at a different check for
  // stride 4 than for stride 8. The third row keeps the base direction valid, so only the stream's
  // own direction can cause the stop.
  for (const Case& k : {Case{4, 2, 1, "150633"}, Case{8, 2, 1, "150623"}, Case{4, 1, 2, "150729"}}) {
    restart();
    set_stream(0, kBase, kTraced, k.stride, k.base_dir);
    l1->tessel_prq[0].direction = k.stream_dir;
    want_L2(0, 0);
    T_inject(rec, map, model::method_fn(m::mapper::prefetch_schedule_L2_inst), 1.0);
    EXPECT_EXIT(run_until_stop(1), testing::ExitedWithCode(1),
                std::string("RUNTIME_CODE_ERROR\\) code 15 at line ") + k.line);
  }
}

}  // namespace
}  // namespace touch_test
