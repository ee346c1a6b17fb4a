// A core request takes back the L1.5 work it collides with, on hand-set
// stage-3 entries and array slots: which entries and slots it takes, where
// each piece of work goes back to, the blocking it hands on, and the stops.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kNever;

constexpr auto kInterrupt = m::interrupt_L1_5_gpsctrlx;
constexpr auto kBlock = m::check_block_ciu_gpsctrlx;
constexpr auto kRejectCastout = m::reject_co_read_gpsctrlx;

const bool replaced = stand_ins_for<kBlock, kRejectCastout>();

// Bit 7 of the address picks the interleave: 0x1000 >> 7 is 0x20, even, and 0x1080 >> 7 is 0x21,
// odd.
constexpr std::int64_t kEven = 0x1000, kOdd = 0x1080;  // lines of interleave 0 and 1

// What the blocking account was handed.
struct Block {
  // The tests build blocks by position, so the order here matters. {1, 8, 2, 1, 0, 20} is location
  // 1 (stage 3; an array slot is 2), victim command 8 with 2 operations left, blocker command 1,
  // master 0, request id 20.
  std::int64_t location, victim, ops, blocker, master, id;
  bool operator==(const Block&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Block& b) {
  return os << "{loc " << b.location << " victim " << b.victim << " ops " << b.ops << " blocker " << b.blocker
            << " master " << b.master << " id " << b.id << "}";
}

class Interrupts : public DriverStepTest {
 protected:
  void SetUp() override {
    DriverStepTest::SetUp();
    // The account is passed through shared words of the nest that the next collision overwrites,
    // so each call is copied when it happens. Only the victim's id comes from the caller's own
    // word o.
    stand_in(kBlock).effect = [this](gpsctrlx& d) {
      blocks.push_back({g->ciu_block_location, g->ciu_block_victim, g->ciu_block_op_count, g->ciu_blocker,
                        g->ciu_victim_master, d.o});
    };
    stand_in(kRejectCastout).effect = [this](gpsctrlx&) { rejections.push_back(g->ciu_block_location); };
  }
  // The core request in dispatch, in interleave 0 unless its line says so.
  Request_tag& core_request(std::int64_t cmd, std::int64_t addr = kEven, std::int64_t sub_cmd = 0) {
    Request_tag& d = g->dispatch_L1_5[0];
    d = request(cmd, 1, addr);
    d.sub_cmd = sub_cmd;
    g->dispatch_L1_5_ciu_queue = 9;
    g->dispatch_L1_5_interleave = (addr >> 7) & 1;
    return d;
  }
  // The operation count of 2 comes back as the third field of the block expected for this entry.
  Request_tag& in_stage3(int i, std::int64_t cmd, std::int64_t id, std::int64_t addr) {
    Request_tag& v = g->stage3_L1_5[i];
    v = request(cmd, id, addr);
    v.op_count = 2;
    return v;
  }
  Request_tag& queued(int i, std::int64_t cmd, std::int64_t id) {
    Request_tag& e = g->rc_queue[i];
    e = request(cmd, id, kEven);
    // Parked for good, so a test can tell a woken entry by its ready time falling to the current
    // cycle.
    e.ready_time = kNever;
    // The count only grows to cover index i, so a test may fill entry 1 before entry 0.
    if (g->rc_request_num <= i) g->rc_request_num = i + 1;
    return e;
  }
  // A slot is busy while its ready time lies after the current cycle; until == t already means
  // free. The address follows the interleave so that the work matches the slot it stands in.
  Request_tag& busy(int il, int s, std::int64_t cmd, std::int64_t id, std::int64_t until, std::int64_t ops = 2) {
    model::L1_5_cache_t_tag& slot = g->L1_5_cache_t[il][s];
    slot.ready_time = until;
    slot.seq3 = request(cmd, id, il == 0 ? kEven : kOdd);
    slot.seq3.op_count = ops;
    return slot.seq3;
  }
  // Resets only what makes work visible: commands, ready times and counts. Old records stay behind
  // them, and car56, stage 1 and the rejected stores are untouched, so a test that loops over
  // cases must set those again itself.
  void clear() {
    for (Request_tag& v : g->stage3_L1_5) v.cmd = 0;
    for (auto& il : g->L1_5_cache_t)
      for (auto& slot : il) slot.ready_time = 0;
    g->rc_request_num = 0;
    blocks.clear();
    rejections.clear();
  }
  std::vector<Block> blocks;
  std::vector<std::int64_t> rejections;
};

TEST_F(Interrupts, ALoadAlwaysTakesBackStageThreeSlotZeroSlotOneOnlyInItsInterleave) {
  // The odd line runs first, at cycle 10, and the even one at 12, so that time moves forward
  // within the one fixture.
  for (const std::int64_t reload_line : {kOdd, kEven}) {
    clear();
    core_request(1);
    in_stage3(0, 8, 20, kOdd);
    Request_tag& reload = in_stage3(1, 9, 21, reload_line);
    Request_tag& copy = queued(0, 9, 21);
    // The counters run on across both passes, so the checks compare with the value before the run.
    const std::int64_t castouts = out->L1_5_interrupt[8].count, reloads = out->L1_5_interrupt[9].count;
    run_at(reload_line == kOdd ? 10 : 12, {kInterrupt});
    EXPECT_EQ(g->stage3_L1_5[0].cmd, 0) << "slot 0 of the other interleave";
    EXPECT_EQ(rejections, std::vector<std::int64_t>{1});
    EXPECT_EQ(out->L1_5_interrupt[8].count, castouts + 1);
    if (reload_line == kOdd) {
      EXPECT_EQ(reload.cmd, 9) << "the other interleave's reload stays";
      EXPECT_EQ(copy.ready_time, kNever);
      EXPECT_EQ(blocks, (std::vector<Block>{{1, 8, 2, 1, 0, 20}}));
      continue;
    }
    EXPECT_EQ(reload.cmd, 0);
    EXPECT_EQ(copy.ready_time, 12) << "eligible at once";
    EXPECT_EQ(out->L1_5_interrupt[9].count, reloads + 1);
    EXPECT_EQ(blocks, (std::vector<Block>{{1, 8, 2, 1, 0, 20}, {1, 9, 2, 1, 0, 21}}));
  }
}

// A store read (4) goes to the rejected stores, a read finish (14) wakes its stage-1 entry, and a
// store write (10) wakes its copy in the request queue.
TEST_F(Interrupts, StageThreeWorkGoesBackByCommand) {
  Cycle t = 10;
  for (const std::int64_t master : {0, 2}) {
    clear();
    core_request(2);
    in_stage3(0, 4, 30, kEven).master = master;
    // One store is already rejected, so the new one must be appended at index 1 and the count
    // become 2.
    g->rejected_store_num = 1;
    run_at(t += 2, {kInterrupt});
    const Request_tag& r = g->rejected_store[1];
    EXPECT_EQ(g->rejected_store_num, 2);
    EXPECT_EQ(r.request_id, 30);
    EXPECT_EQ(r.location, 3);
    EXPECT_EQ(r.ready_time, static_cast<std::int64_t>(t));
    EXPECT_EQ(r.state, master == 2 ? 4 : 0);
    EXPECT_EQ(blocks, (std::vector<Block>{{1, 4, 2, 2, master, 30}}));
  }
  clear();
  core_request(3);
  in_stage3(0, 14, 31, kEven);
  g->stage1_L1_5[3] = request(14, 31, kEven);
  g->stage1_L1_5[3].ready_time = kNever;
  const std::int64_t finishes = out->L1_5_interrupt[14].count;
  run_at(t += 2, {kInterrupt});
  EXPECT_EQ(g->stage1_L1_5[3].ready_time, static_cast<std::int64_t>(t));
  EXPECT_EQ(out->L1_5_interrupt[14].count, finishes + 1);

  clear();
  core_request(6);
  in_stage3(1, 10, 32, kEven);
  Request_tag& write = queued(1, 10, 32);
  // Same id as the write but command 9: a search by id alone would stop at this entry and wake the
  // wrong one.
  queued(0, 9, 32);
  run_at(t += 2, {kInterrupt});
  EXPECT_EQ(write.ready_time, static_cast<std::int64_t>(t));
  EXPECT_EQ(g->rc_queue[0].ready_time, kNever) << "the entry of the same command";
}

TEST_F(Interrupts, AnL2PrefetchTakesOnlyAStoreReadOfStageThreeSlotZero) {
  struct Case {
    std::int64_t cmd0, cmd1;
    bool taken0;
  } cases[] = {{4, 9, true}, {8, 0, false}, {0, 10, false}, {14, 9, false}};
  Cycle t = 10;
  for (const Case& c : cases) {
    clear();
    core_request(5);
    if (c.cmd0 != 0) in_stage3(0, c.cmd0, 40, kEven);
    if (c.cmd1 != 0) in_stage3(1, c.cmd1, 41, kEven);
    // The queue and stage-1 entries give each victim a way back. If one were wrongly taken, the
    // checks below would fail instead of the run stopping on a missing entry.
    queued(0, 9, 41);
    queued(1, 10, 41);
    g->stage1_L1_5[3] = request(14, 40, kEven);
    // The end is computed before t advances: with t = 10 the slot is busy until 20, the run is at
    // 12, and the check expects 12 + 8.
    Request_tag& slot_work = busy(0, 0, 8, 42, static_cast<std::int64_t>(t + 10));
    run_at(t += 2, {kInterrupt});
    EXPECT_EQ(g->stage3_L1_5[0].cmd, c.taken0 ? 0 : c.cmd0) << c.cmd0;
    EXPECT_EQ(g->stage3_L1_5[1].cmd, c.cmd1) << "never slot 1";
    EXPECT_EQ(g->L1_5_cache_t[0][0].ready_time, static_cast<std::int64_t>(t + 8)) << "never the array slots";
    EXPECT_EQ(slot_work.cmd, 8);
    EXPECT_EQ(blocks.size(), c.taken0 ? 1u : 0u);
    if (c.taken0) EXPECT_EQ(blocks[0].blocker, 5);
  }
}

// Sub-command 1 makes the difference. The reload in slot 1 and the busy slot are both in the
// request's own interleave, where a plain load would take them.
TEST_F(Interrupts, APrefetchingLoadTakesOnlyStageThreeSlotZeroAndNoSlot) {
  core_request(3, kEven, 1);
  in_stage3(0, 8, 40, kOdd);
  in_stage3(1, 9, 41, kEven);
  busy(0, 0, 8, 42, 30);
  run_at(10, {kInterrupt});
  EXPECT_EQ(g->stage3_L1_5[0].cmd, 0);
  EXPECT_EQ(g->stage3_L1_5[1].cmd, 9);
  EXPECT_EQ(g->L1_5_cache_t[0][0].ready_time, 30);
  EXPECT_EQ(blocks, (std::vector<Block>{{1, 8, 2, 33, 0, 40}})) << "blocker 33";
}

TEST_F(Interrupts, TheBusySlotOfTheInterleaveGoesBackToTheQueue) {
  struct Case {
    // A store read comes back as its finish, command 14; the others keep their command. A castout
    // read (8) is parked, since its rejection is handed on separately, and the rest may run again
    // in the same cycle.
    std::int64_t cmd;
    std::int64_t copy_cmd, copy_ready;  // copy_ready -1: now
  } cases[] = {{4, 14, -1}, {8, 8, kNever}, {9, 9, -1}, {10, 10, -1}};
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.cmd));
    clear();
    t += 2;
    core_request(7);
    // Slot 0 is free, so the search has to pass over it and find the work in slot 1.
    busy(0, 0, 0, 0, static_cast<std::int64_t>(t));  // free from now on
    busy(0, 1, c.cmd, 50, static_cast<std::int64_t>(t + 3));
    // A store read in a slot must match the id in car56, or the run stops. Setting it anew for
    // each case also removes the state 5 that the first case leaves.
    g->car56[0] = request(4, 50, kEven);
    // Two entries are counted already, so the copy must land at index 2, which is also the value
    // expected in bb.
    g->rc_request_num = 2;
    const std::int64_t counted = out->L1_5_interrupt[c.cmd].count;
    run_at(t, {kInterrupt});
    EXPECT_EQ(g->L1_5_cache_t[0][1].ready_time, static_cast<std::int64_t>(t)) << "the slot's operation ends";
    EXPECT_EQ(g->rc_request_num, 3);
    const Request_tag& copy = g->rc_queue[2];
    EXPECT_EQ(copy.cmd, c.copy_cmd);
    EXPECT_EQ(copy.request_id, 50);
    EXPECT_EQ(copy.ready_time, c.copy_ready < 0 ? static_cast<std::int64_t>(t) : c.copy_ready);
    EXPECT_EQ(out->L1_5_interrupt[c.cmd].count, counted + 1);
    EXPECT_EQ(g->car56[0].state, c.cmd == 4 ? 5 : 0);
    EXPECT_EQ(rejections, c.cmd == 8 ? std::vector<std::int64_t>{2} : std::vector<std::int64_t>{});
    if (c.cmd == 8) EXPECT_EQ(words().bb, 2) << "where the parked copy stands";
    EXPECT_EQ(blocks, (std::vector<Block>{{2, c.cmd, 2, 7, 0, 50}}));
  }
}

// Unlike the other slot commands, a finish gets no new queue entry: its stage-1 entry is made
// ready at 10 + 2 = 12, while the slot itself is free at 10. The message is only a report and the
// run goes on.
TEST_F(Interrupts, AStoreReadFinishInASlotIsReportedAndWaitsTwoCycles) {
  core_request(1);
  busy(0, 0, 14, 50, 30);
  g->stage1_L1_5[3] = request(14, 50, kEven);
  testing::internal::CaptureStderr();
  run_at(10, {kInterrupt});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " illegal collision on rejected store 50 by 1  t 10.000000 ");
  EXPECT_EQ(g->stage1_L1_5[3].ready_time, 12);
  EXPECT_EQ(g->L1_5_cache_t[0][0].ready_time, 10);
  EXPECT_EQ(g->rc_request_num, 0);
}

// The block is handed on for each busy slot here, taken or not. Only the store read ends its slot
// early, at t instead of t + 3, and gains a queue entry.
TEST_F(Interrupts, TheOtherInterleaveKeepsItsReloadsAndStoreWrites) {
  struct Case {
    std::int64_t cmd;
    bool taken;
  } cases[] = {{9, false}, {10, false}, {4, true}, {0, false}};
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.cmd));
    clear();
    t += 2;
    core_request(1);
    busy(1, 1, c.cmd, 60, static_cast<std::int64_t>(t + 3));
    g->car56[0] = request(4, 60, kOdd);
    run_at(t, {kInterrupt});
    EXPECT_EQ(g->L1_5_cache_t[1][1].ready_time, static_cast<std::int64_t>(c.taken ? t : t + 3));
    EXPECT_EQ(g->rc_request_num, c.taken ? 1 : 0);
    // The dispatch interleave had no busy slot: no block of its own.
    EXPECT_EQ(blocks, (std::vector<Block>{{2, c.cmd, 2, 1, 0, 60}}));
  }
  clear();
  core_request(1);
  run_at(t + 2, {kInterrupt});
  EXPECT_TRUE(blocks.empty()) << "no busy slot anywhere";
}

// Each case breaks one condition the interrupt relies on. The messages are regular expressions,
// hence the escaped brackets and parentheses.
TEST_F(Interrupts, TheStops) {
  struct Case {
    const char* what;
    std::function<void()> set;
    const char* message;
  } cases[] = {
      {"a slot whose count ran out", [&] { busy(0, 0, 8, 50, 30, 0); },
       " cmd 8 interrupt op count == 0 id 1 intid 50 t 10.000000 "},
      {"the same in the other interleave", [&] { busy(1, 0, 4, 50, 30, 0); },
       " other interleave cmd 4 interrupt op count == 0 id 1 intid 50 t 10.000000 "},
      {"a store read with more than two steps left", [&] { busy(0, 0, 4, 50, 30, 3); },
       " st stepped on id 50 op_count 3 t 10.000000 "},
      {"a store read that is not the castout stage's",
       [&] {
         busy(0, 0, 4, 50, 30);
         g->car56[0] = request(4, 51, kEven);
       },
       " stepped on store id 50 not car56 id 51  t 10.000000 "},
      {"a slot's read finish that left stage 1", [&] { busy(0, 0, 14, 50, 30); },
       " carxx rej str id 50 not in stg1\\[3\\] id 0 t 10.000000 "},
      {"a stage-3 read finish that left stage 1", [&] { in_stage3(0, 14, 50, kEven); },
       " stg3 rej str id 50 not in stg1\\[3\\] id 0 t 10.000000 "},
      {"a stage-3 reload without its queue entry", [&] { in_stage3(0, 9, 50, kEven); },
       "RUNTIME_CODE_ERROR\\) code 15 at line"},
      {"a stage-3 command that has no way back", [&] { in_stage3(0, 3, 50, kEven); },
       "RUNTIME_CODE_ERROR\\) code 15 at line"},
      {"a slot command that has no way back", [&] { busy(0, 1, 3, 50, 30); }, "RUNTIME_CODE_ERROR\\) code 15 at line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The statement runs in a child process, so what a case sets does not reach the next one.
    // Standard output is redirected first because the match reads only standard error.
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          core_request(1);
          c.set();
          run_at(10, {kInterrupt});
        },
        testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace nest_test
