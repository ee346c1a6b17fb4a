// The L1.5 sequencer and the methods it shares with dispatch: the stepping of
// the array slots, the install of a finished reload with the miss-work rule,
// the line-state check of a store, the store-prefetch test and the CIU
// dispatch.
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kFourThreads;
using model::L1_5_dir_tag;

constexpr auto kSequencer = m::L1_5_sequencer_gpsctrlx;
constexpr auto kLineState = m::store_checks_line_state_gpsctrlx;
constexpr auto kPfMachine = m::get_store_pf_machine_gpsctrlx;
constexpr auto kDispatchCiu = m::L1_5_dispatch_ciu_gpsctrlx;
constexpr auto kDecrement = m::decrement_rc_op_count_gpsctrlx;
constexpr auto kToL2 = m::L1_5_castout_to_Bren_L2_gpsctrlx;
constexpr auto kFb = m::seltra_fb_request_gpsctrlx;
constexpr auto kDrop = m::drop_L1_5_store_q_at_complete_gpsctrlx;
constexpr auto kStoreWrite = m::L1_5_storew_to_rcq_gpsctrlx;
constexpr auto kReloadBus = m::set_L1_5_reload_bus_gpsctrlx;
constexpr auto kDelete = m::delete_req_j_from_q_i_gpsctrlx;
constexpr auto kWriteTypes = m::record_write_types_gpsctrlx;

// The L2 class of a line: its low class bits (a stand-in for the hash).
kernel::Task<> hash_class(kernel::Ctx c) {
  // The class is a plain function of the address, so tests can work out the L2 index themselves:
  // 0x12380 >> 7 = 0x247. The method awaits nothing and so finishes within its caller's cycle.
  auto* n = c.self<gps>();
  n->a_cg = (n->lo_a >> 7) & 0x1fff;
  co_return;
}

// The methods the sequencer and the CIU dispatch call are recorded instead of run. A machine's
// op_count therefore doesn't go down here; the tests count the decrement calls instead.
const bool replaced = stand_ins_for<kDecrement, kToL2, kFb, kDrop, kStoreWrite, kReloadBus, kDelete, kWriteTypes>() &&
                      model::replace_method_for_test<&hash_class>(m::hash_L2_cg_gpsctrlx);

constexpr std::int64_t kLine = 0x00012380;  // interleave 1, set 0x47
constexpr int kSet = (kLine >> 7) & (model::l15::kSets - 1);

class Sequencer : public DriverStepTest {
 protected:
  // Slot s of interleave i busy until `until` with the operation.
  Request_tag& busy(int i, int s, std::int64_t cmd, std::int64_t ops, std::int64_t until, std::int64_t id = 60) {
    // The operation is assigned as a whole, so its step count has to be set afterwards. The
    // default id 60 is the same as in machine(), which lets the sequencer find the machine that
    // belongs to the slot's operation.
    model::L1_5_cache_t_tag& slot = g->L1_5_cache_t[i][s];
    slot.ready_time = until;
    slot.seq3 = request(cmd, id, kLine);
    slot.seq3.op_count = ops;
    return slot.seq3;
  }
  Request_tag& machine(int m, std::int64_t cmd, std::int64_t id = 60) {
    Request_tag& rc = g->rc_L1_5[m];
    rc = request(cmd, id, kLine, 1);
    return rc;
  }
  // Gives a way of the set that kLine maps to; tests that need a hit also set valid and addrx.
  L1_5_dir_tag& way(int w) { return g->L1_5_dir[kSet][w]; }
};

// Commands 4, 8, 9 and 10 lose one step per cycle, and for 8, 9 and 10 the machine's count is
// released with it. The other commands in the table just occupy the slot: their count stays at 3
// and nothing is released.
TEST_F(Sequencer, OnlyTheFirstBusySlotOfAnInterleaveIsStepped) {
  struct Case {
    std::int64_t cmd, ops;
    std::int64_t ops_after;
    bool released;
  } cases[] = {{0, 3, 3, false}, {1, 3, 3, false}, {2, 3, 3, false}, {3, 3, 3, false}, {5, 3, 3, false},
               {6, 3, 3, false}, {7, 3, 3, false}, {100, 3, 3, false}, {104, 3, 3, false}, {4, 3, 2, false},
               {8, 3, 2, true}, {9, 3, 2, true}, {10, 3, 2, true}};
  machine(5, 4);  // the store write's machine (looked up first with four threads)
  Cycle t = 11;
  for (const Case& c : cases) {
    reset_stand_ins();
    busy(1, 0, c.cmd, c.ops, static_cast<std::int64_t>(t + 5));
    busy(1, 1, 9, 3, static_cast<std::int64_t>(t + 5));
    // A ready_time equal to the current cycle already counts as free, so this slot keeps its three
    // steps even though nothing else in interleave 0 is busy.
    busy(0, 1, 10, 3, static_cast<std::int64_t>(t));  // no longer busy
    run_at(t, {kSequencer});
    EXPECT_EQ(g->L1_5_cache_t[1][0].seq3.op_count, c.ops_after) << "command " << c.cmd;
    EXPECT_EQ(g->L1_5_cache_t[1][1].seq3.op_count, 3) << "the write slot waits";
    EXPECT_EQ(g->L1_5_cache_t[0][1].seq3.op_count, 3);
    const auto& releases = stand_in(kDecrement).seen;
    ASSERT_EQ(releases.size(), c.released ? 1u : 0u) << "command " << c.cmd;
    if (c.released) EXPECT_EQ(releases[0].o, 60);
    t += 2;
  }
}

TEST_F(Sequencer, AFourThreadStoreWriteCountsTheWriteTypesOfItsFirstWrittenSectorOnItsMachine) {
  Request_tag& rc = machine(5, 4);
  rc.sector_count = 4;
  // Sector 2 is the first with bits set, so its mask 0xff is passed on and then cleared. Sector 3
  // keeps its 0xf, and the clearing is what would let a later step move on to it.
  rc.sector[2].ok = 0xff;
  rc.sector[3].ok = 0xf;
  busy(1, 0, 10, 2, 40);
  run_at(21, {kSequencer});
  const auto& counts = stand_in(kWriteTypes).seen;
  ASSERT_EQ(counts.size(), kFourThreads ? 1u : 0u);
  if (!kFourThreads) return;
  EXPECT_EQ(counts[0].y, 5) << "the machine whose sectors are counted";
  EXPECT_EQ(counts[0].m, 0xff);
  EXPECT_EQ(counts[0].h, 1) << "four sectors, two steps left";
  EXPECT_EQ(rc.sector[2].ok, 0);
  EXPECT_EQ(rc.sector[3].ok, 0xf);
}

// The count is tested before it is lowered, so an operation still holding a busy slot with 0 steps
// stops the run instead of going negative. Slot 1 of interleave 0 shows up in the message as intlv
// 0 r/w 1.
TEST_F(Sequencer, ACountedOperationWhoseCountRanOutEndsTheRun) {
  for (const std::int64_t cmd : {4, 8, 9, 10, 14}) {
    busy(0, 1, cmd, 0, 30);
    EXPECT_EXIT(run_at(20, {kSequencer}), testing::ExitedWithCode(1),
                " premature end of id 60 cmd " + std::to_string(cmd) + " intlv 0 r/w 1 t 20") << cmd;
  }
}

TEST_F(Sequencer, AStoreReadFinishDropsItsStoreEntriesOnEvenCyclesAndBecomesAStoreWrite) {
  machine(5, 4);
  // This store entry carries the request id of the read, 60, by which the finishing read finds and
  // clears it.
  g->stage1_L1_5[3] = request(14, 60, kLine);
  // Two steps are left: cycle 21 takes the count to 1 and cycle 22, the last step, does the drop
  // and queues the write.
  busy(1, 0, 14, 2, 40);
  run_at(21, {kSequencer});
  EXPECT_TRUE(stand_in(kDrop).seen.empty()) << "odd cycle";
  EXPECT_EQ(g->L1_5_cache_t[1][0].seq3.op_count, 1);
  run_at(22, {kSequencer});
  const auto& drops = stand_in(kDrop).seen;
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].h, 1);
  EXPECT_EQ(drops[0].g, 4);
  EXPECT_EQ(g->stage1_L1_5[3].cmd, 0);
  const auto& writes = stand_in(kStoreWrite).seen;
  ASSERT_EQ(writes.size(), 1u);
  // Mode 2 of the store write takes its request from machine x, here 5.
  EXPECT_EQ(writes[0].c, 2);
  EXPECT_EQ(writes[0].x, 5);
}

// The send takes the address, modified flag and line state from the slot's operation, and x is the
// index of the machine with the same id.
TEST_F(Sequencer, AFinishedCastoutGoesToTheL2) {
  machine(2, 3).maintenance_start = 10;
  Request_tag& op = busy(0, 0, 8, 1, 60);
  op.modified = 1;
  op.line_state = 2;
  op.maintenance_start = 25;
  run_at(30, {kSequencer});
  const auto& sends = stand_in(kToL2).seen;
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].a, kLine);
  EXPECT_EQ(sends[0].f, 1);
  EXPECT_EQ(sends[0].n, 2);
  EXPECT_EQ(sends[0].x, 2);
  EXPECT_EQ(stand_in(kDecrement).seen.size(), 1u);
  // Both histograms are indexed by elapsed cycles: 30 - 25 = 5 since the operation's start and 30
  // - 10 = 20 since the machine's.
  EXPECT_EQ(out->L1_5_grant[10][5].count, 1);
  EXPECT_EQ(out->L1_5_grant[8][20].count, 1);
}

TEST_F(Sequencer, AFinishedReloadInstallsItsLine) {
  out->use_line_states = 1;
  Request_tag& rc = machine(4, 3);
  // PF 0 makes this a demand load, the case in which the machine's miss work goes into the
  // directory entry.
  rc.PF = 0;
  rc.miss_work = 30;
  rc.mw_conf = 1;
  rc.line_state = 1;
  rc.re_use = 2;
  rc.maintenance_start = 40;
  // The install finds its way by the pending request id, not by an address, so the way has to be
  // reserved for id 60 beforehand.
  way(5).pending = 60;
  Request_tag& op = busy(1, 1, 9, 1, 60);
  op.xaddr = 0x55;
  g->L2_dir[(kLine >> 7) & 0x1fff][3] = {};
  model::L2_dir_tag& l2 = g->L2_dir[(kLine >> 7) & 0x1fff][3];
  l2.valid = 1;
  l2.addrx = kLine;
  // Set beforehand so that the later check for 0 shows that the install clears the flag when the
  // L2 has a valid copy.
  way(5).modified = 1;
  run_at(50, {kSequencer});
  const L1_5_dir_tag& e = way(5);
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(e.pending, 0);
  EXPECT_EQ(e.addrx, kLine);
  EXPECT_EQ(e.iid, 60);
  EXPECT_EQ(e.xaddr, 0x55);
  EXPECT_EQ(e.cmdx, 3);
  EXPECT_EQ(e.tstamp, 50);
  EXPECT_EQ(e.miss_work, 30) << "a demand load brings its miss work";
  // The machine's count of 2 goes up by one on the install, and the histogram is counted at the
  // new value 3.
  EXPECT_EQ(e.re_use, 3);
  EXPECT_EQ(e.line_state, 1);
  EXPECT_EQ(e.modified, 0) << "the L2 holds the line";
  EXPECT_EQ(g->L1_5_lru[kSet].side, 0) << "way 5 is in the upper half";
  EXPECT_EQ(out->line_reused[1][3].count, 1);
  // The reload's own time is 50 - 40 = 10 cycles, counted from the machine's maintenance start.
  EXPECT_EQ(out->L1_5_grant[7][10].count, 1);
  EXPECT_EQ(stand_in(kDecrement).seen.size(), 1u);
}

// A reloaded line's class follows its machine's command; the reload of a
// store read is installed modified, counted by the line's source, keeps its
// prefetch mark only with l_flags bit 0 and has its line state checked.
TEST_F(Sequencer, AReloadedLinesClassFollowsItsMachinesCommand) {
  // Command 6 is installed as class 3, and the others keep their own number. For command 4 the
  // prefetch mark 2 is dropped with l_flags 0 and kept with l_flags 1.
  struct Case {
    std::int64_t cmd, l_flags;
    std::int64_t cmdx, modified, pf;
  } cases[] = {{1, 0, 1, 0, 2}, {2, 0, 2, 0, 2}, {7, 0, 7, 0, 2}, {6, 0, 3, 0, 2}, {4, 0, 4, 1, 0}, {4, 1, 4, 1, 2}};
  Cycle t = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cmd " << c.cmd << " l_flags " << c.l_flags);
    t += 10;
    reset_stand_ins();
    Request_tag& rc = machine(4, c.cmd);
    rc.PF = 2;
    rc.l_flags = c.l_flags;
    rc.line_state = 1;
    way(5) = {};
    way(5).pending = 60;
    // The source of the line selects the last index of the store counter, so the count is expected
    // in DC_GPS[...][3][2].
    way(5).from = 2;
    busy(1, 1, 9, 1, static_cast<std::int64_t>(t + 10));
    const long stores = out->DC_GPS[rc.thread_id][3][2].count;
    run_at(t, {kSequencer});
    const L1_5_dir_tag& e = way(5);
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.cmdx, c.cmdx);
    EXPECT_EQ(e.modified, c.modified);
    EXPECT_EQ(e.PF, c.pf);
    EXPECT_EQ(out->DC_GPS[rc.thread_id][3][2].count, stores + (c.cmd == 4 ? 1 : 0));
    EXPECT_EQ(stand_in(kDecrement).seen.size(), 1u) << "line state 0: nothing for the L2";
  }
}

TEST_F(Sequencer, TheMissWorkRuleInstallsACostlyLineBelowTheNewestCheaperOne) {
  // The new line's work is 30. Under algorithm 2 the newest cheaper line, with work 5 and stamp
  // 90, makes the new stamp 90 - 1 = 89. A line with work 40 isn't cheaper, so the new one gets
  // the current cycle, as it does under algorithms 0 and 1.
  struct Case {
    std::int64_t algorithm, other_work;
    std::int64_t tstamp;
  } cases[] = {{0, 5, 50}, {1, 5, 50}, {2, 5, 89}, {2, 40, 50}};
  Cycle t = 50;
  for (const Case& c : cases) {
    g->mwa_miss_work_alg = c.algorithm;
    Request_tag& rc = machine(4, 3);
    rc.miss_work = 30;
    rc.mw_conf = 1;
    rc.line_state = 1;
    way(2) = {};
    way(2).pending = 60;
    way(2).number = 2;
    way(1).valid = 1;
    // The stamp lies after every cycle the loop uses, 50 to 80, so a stamp of 89 can't be mistaken
    // for the current cycle.
    way(1).tstamp = 90;
    way(1).cmdx = 3;
    way(1).miss_work = c.other_work;
    way(1).addrx = 0x100000;
    busy(1, 1, 9, 1, static_cast<std::int64_t>(t + 10));
    out->inf_L2 = 1;  // line state 1 is enough; no L2 copy is looked at here
    run_at(t, {kSequencer});
    // A table stamp of 50 means the current cycle, which moves on by ten with each case; 89 is the
    // one value compared as it stands.
    EXPECT_EQ(way(2).tstamp, c.algorithm == 2 && c.tstamp == 89 ? 89 : static_cast<std::int64_t>(t))
        << "algorithm " << c.algorithm << " other " << c.other_work;
    t += 10;
  }
  g->mwa_miss_work_alg = 3;
  machine(4, 3).line_state = 1;
  way(2).pending = 60;
  busy(1, 1, 9, 1, 200);
  EXPECT_EXIT((stdout_to_stderr(), run_at(150, {kSequencer})), testing::ExitedWithCode(1), "code 15");
}

// Protocol 0 changes nothing, protocol 1 leaves state 2 and protocol 2 leaves state 12. A nonzero
// result clears the L2 and L3 copies under protocol 1 alone: state 5 under protocol 2 returns 2
// and both copies stay valid.
TEST_F(Sequencer, TheLineStateAStoreLeaves) {
  struct Case {
    std::int64_t protocol, old_state, result, new_state;
  } cases[] = {{0, 5, 0, 5},  {1, 1, 0, 2},  {1, 2, 0, 2},  {1, 3, 2, 2},  {1, 4, 2, 2},   {1, 5, 1, 2},
               {1, 8, 1, 2},  {2, 0, 0, 12}, {2, 4, 0, 12}, {2, 5, 2, 12}, {2, 6, 2, 12},  {2, 7, 0, 12},
               {2, 8, 1, 12}, {2, 11, 1, 12}, {2, 12, 0, 12}, {2, 14, 0, 12}};
  // The L2 index is one bit shorter with four threads. 0x247 fits in both masks, so the same set
  // is used in either build.
  const std::int64_t l2_set = (kLine >> 7) & (kFourThreads ? 0xfff : 0x1fff);
  const std::int64_t l3_set = (kLine >> 7) & 0xfff;
  Cycle t = 10;
  for (const Case& c : cases) {
    out->use_line_states = c.protocol;
    way(1) = {};
    way(1).valid = 1;
    way(1).addrx = kLine;
    way(1).line_state = c.old_state;
    model::L2_dir_tag& l2 = g->L2_dir[l2_set][6];
    l2 = {};
    l2.valid = l2.modified = l2.class_2 = 1;
    l2.addrx = kLine;
    model::L3_dir_tag& l3 = g->L3_dir[l3_set][9];
    l3 = {};
    // The L3 tag is the line number, the address shifted right by 7, while the L2 tag above is the
    // unshifted address.
    l3.addrx = (kLine >> 7) & 0x1ffffff;
    l3.sector[0].valid = 1;
    // This entry differs from the first in its high address alone. It has to stay valid, which
    // shows that the invalidation compares the high bits as well.
    model::L3_dir_tag& other = g->L3_dir[l3_set][8];  // the same line bits of another high address
    other = l3;
    other.Haddrx = 5;
    const std::int64_t answer = run_at(t += 2, {kLineState}, [&] {
      words().b = kSet;
      words().z = 1;
    });
    EXPECT_EQ(answer, c.result) << "protocol " << c.protocol << " state " << c.old_state;
    EXPECT_EQ(way(1).line_state, c.new_state);
    const bool invalidated = c.protocol == 1 && c.result != 0;
    EXPECT_EQ(l2.valid == 0 && l2.modified == 0 && l2.class_2 == 0, invalidated) << c.protocol << "/" << c.old_state;
    EXPECT_EQ(l3.sector[0].valid == 0, invalidated);
    EXPECT_EQ(other.sector[0].valid, 1);
  }
  out->use_line_states = 1;
  way(1).line_state = 0;
  way(1).iid = 44;
  way(1).cmdx = 4;
  // State 0 on a valid line stops the run when the caches are finite. The exit is in a child
  // process, so way 1 still has state 0 for the infinite L3 case below.
  EXPECT_EXIT(run_at(t + 2, {kLineState}, [&] { words().o = 61; }), testing::ExitedWithCode(1),
              " line iid 44 cmdx 4 me 61 \n hit finite L15/L2/L3 line_state 0 t");
  out->inf_L3 = 1;
  EXPECT_EQ(run_at(t + 4, {kLineState}), 0) << "an infinite hierarchy lets state 0 pass";
}

TEST_F(Sequencer, TheStorePrefetchTestWaitsWithoutAMachine) {
  Request_tag& d = g->dispatch_L1_5[0];
  d = request(4, 70, kLine);  // interleave 1
  // Store queue ids count from 1, so id 4 refers to entry 3, where the request is put.
  d.stq_id = 4;
  Request_tag& pre = g->L1_5_store_q_pre[3];
  pre = request(5, 70, kLine);
  pre.master = 3;
  EXPECT_EQ(run_at(10, {kPfMachine}), 1);
  (kFourThreads ? g->pf2_num : g->pf2_num_o) = 0;
  // With no machine free the method returns 0 and puts the entry back to wait: state 5, ready
  // again at 12 + 4 = 16.
  EXPECT_EQ(run_at(12, {kPfMachine}), 0);
  EXPECT_EQ(pre.state, 5);
  EXPECT_EQ(pre.ready_time, 16);
  // Id 2 refers to entry 1, while request 70 is at entry 3; the two indexes appear in the message.
  d.stq_id = 2;
  EXPECT_EXIT(run_at(14, {kPfMachine}), testing::ExitedWithCode(1), "1stq pre id 70 mismatch stq_id was 1 noe 3 t 14");
}

TEST_F(Sequencer, TheCiuDispatchBooksTheReadSlotAndLooksTheLineUp) {
  // A load with sub-command 1 leaves the read slot's ready_time alone but is still looked up and
  // still makes the reload bus call. Without four threads it also holds back the next dispatch to
  // t + 2 like the others, and commands 1 and 2 set a further limit of t + 4.
  struct Case {
    std::int64_t cmd, sub_cmd;
    bool sets_iside;
  } cases[] = {{1, 0, true}, {2, 0, true}, {3, 0, false}, {3, 1, false}};
  Cycle t = 10;
  for (const Case& c : cases) {
    t += 10;
    reset_stand_ins();
    // Clears the previous pass's booking, so a ready_time of 0 afterwards means that this dispatch
    // didn't book the slot.
    g->L1_5_cache_t[1][0] = {};
    g->dispatch_L1_5[0] = request(c.cmd, 80, kLine);
    g->dispatch_L1_5[0].sub_cmd = c.sub_cmd;
    g->dispatch_L1_5_interleave = 1;
    g->dispatch_L1_5_ciu_queue = 10;
    run_at(t, {kDispatchCiu});
    const model::L1_5_cache_t_tag& slot = g->L1_5_cache_t[1][0];
    const bool books = !(c.cmd == 3 && c.sub_cmd == 1);
    EXPECT_EQ(slot.ready_time, books ? static_cast<std::int64_t>(t + (kFourThreads ? 4 : 2)) : 0) << c.cmd;
    if (books) EXPECT_EQ(slot.seq3.request_id, 80);
    if constexpr (!kFourThreads) {
      EXPECT_EQ(slot.ready_time_disp, static_cast<std::int64_t>(t + 2));
      EXPECT_EQ(g->ciu_request_time, static_cast<std::int64_t>(t + 2));
      if (c.sets_iside) EXPECT_EQ(g->ciu_request_time_iside, static_cast<std::int64_t>(t + 4));
    }
    EXPECT_EQ(g->car34[0].request_id, 80);
    EXPECT_EQ(g->car34[0].ciu_queue, 10);
    EXPECT_EQ(g->car34[0].state, 2) << "an empty directory misses";
    EXPECT_EQ(stand_in(kReloadBus).seen.size(), 1u) << "a miss books the reload bus";
  }
  // With an infinite L1.5 way 0 always hits.
  out->inf_L1_5 = 1;
  reset_stand_ins();
  g->dispatch_L1_5[0] = request(6, 81, kLine);
  run_at(t + 10, {kDispatchCiu});
  EXPECT_EQ(g->car34[0].state, 1);
  EXPECT_EQ(stand_in(kReloadBus).seen.size(), 1u);
}

TEST_F(Sequencer, ALoadHitCountsTheHitHistoryOfItsLine) {
  // Bit 29 of xxx must be set for anything to be counted: 0x18000000 counts nothing. With it the
  // base counter goes up, 40 for a demand line and 45 for PF 2. Bit 27 adds base + 2, as in 45 and
  // 47, and with bit 28 as well base + 1 and base + 3 join in.
  struct Case {
    std::int64_t PF, xxx;
    int first;
    std::vector<int> counted;
  } cases[] = {{0, 0x20000000 | 5, 40, {40}},
               {0, 0x38000000 | 5, 40, {40, 41, 42, 43}},
               {2, 0x28000000 | 5, 45, {45, 47}},
               {0, 0x18000000 | 5, 40, {}}};
  Cycle t = 10;
  for (const Case& c : cases) {
    t += 10;
    long before[9];
    // All nine counters from 40 to 48 are compared, so one that goes up for the wrong flag or the
    // wrong base is caught too.
    for (int k = 0; k < 9; ++k) before[k] = out->MISC[40 + k].count;
    way(0).valid = 1;
    way(0).addrx = kLine;
    way(0).xxx = c.xxx;
    g->dispatch_L1_5[0] = request(3, 90, kLine);
    g->dispatch_L1_5[0].PF = c.PF;
    g->dispatch_L1_5_interleave = 1;
    g->dispatch_L1_5_ciu_queue = 9;
    run_at(t, {kDispatchCiu});
    EXPECT_EQ(g->car34[0].state, 1);
    EXPECT_EQ(way(0).xxx, 5) << "the flags are cleared";
    for (int k = 0; k < 9; ++k) {
      const bool counted = std::find(c.counted.begin(), c.counted.end(), 40 + k) != c.counted.end();
      EXPECT_EQ(out->MISC[40 + k].count, before[k] + (counted ? 1 : 0)) << "MISC[" << 40 + k << "] xxx " << c.xxx;
    }
  }
}

TEST_F(Sequencer, AnL2PrefetchTakesAStorePrefetchMachine) {
  g->dispatch_L1_5[0] = request(5, 95, kLine);
  g->dispatch_L1_5_interleave = 1;
  g->dispatch_L1_5_ciu_queue = 11;
  // A nonzero command marks machine 0 as taken, so the prefetch has to go to machine 1.
  g->pf2[0].cmd = 5;
  way(0).valid = 1;
  way(0).addrx = kLine;
  const std::int64_t all = g->pf2_num, odd = g->pf2_num_o;
  run_at(20, {kDispatchCiu});
  EXPECT_EQ(g->car34[0].get_rc, 1);
  EXPECT_EQ(g->pf2[1].request_id, 95);
  EXPECT_EQ(g->pf2_num, all - 1);
  // The line is in interleave 1. Without four threads that interleave has a count of its own,
  // which goes down along with the total; with four threads the total alone is used.
  EXPECT_EQ(g->pf2_num_o, kFourThreads ? odd : odd - 1);
  EXPECT_EQ(g->car34[0].state, 1);
  EXPECT_EQ(out->DC_GPS[0][2][5].count, 1);
  EXPECT_EQ(out->POWER_DPF[4].count, 1);
  (kFourThreads ? g->pf2_num : g->pf2_num_o) = 0;
  EXPECT_EXIT(run_at(22, {kDispatchCiu}), testing::ExitedWithCode(1), " negative number of pf2 ! id 95 addr    12380 t 22");
}

// A load cancel holds its read slot for two cycles, takes its request out of
// its CIU queue and looks nothing up; a cancel whose request is not in the
// queue stops the run.
TEST_F(Sequencer, ALoadCancelTakesItsRequestOutOfItsCiuQueue) {
  g->core_queue[10].request[3] = request(3, 85, kLine);
  g->dispatch_L1_5[0] = request(100, 85, kLine);
  g->dispatch_L1_5_interleave = 1;
  g->dispatch_L1_5_ciu_queue = 10;
  const long counted = out->POWER_GPS[19].count;
  run_at(20, {kDispatchCiu});
  const model::L1_5_cache_t_tag& slot = g->L1_5_cache_t[1][0];
  EXPECT_EQ(slot.ready_time, 22);
  EXPECT_EQ(slot.ready_time_disp, kFourThreads ? 24 : 22);
  EXPECT_EQ(slot.cmdx, 100);
  EXPECT_EQ(slot.seq3.request_id, 85);
  ASSERT_EQ(stand_in(kDelete).seen.size(), 1u);
  EXPECT_EQ(stand_in(kDelete).seen[0].i, 10);
  EXPECT_EQ(stand_in(kDelete).seen[0].j, 3);
  EXPECT_EQ(out->POWER_GPS[19].count, counted + 1);
  EXPECT_EQ(stand_in(kReloadBus).seen.size(), 0u);
  g->dispatch_L1_5[0] = request(100, 86, kLine);
  EXPECT_EXIT(run_at(30, {kDispatchCiu}), testing::ExitedWithCode(1), "code 15 at line");
}

// The last step of a store write installs the line, modified, in the way kept
// for it and checks its line state: with nothing for the L2 the machine's
// count goes down, a copy elsewhere asks the L2 for the line. A way no longer
// kept for the write stops the run.
TEST_F(Sequencer, TheLastStoreWriteStepInstallsTheLineModified) {
  machine(5, 4);
  Cycle t = 10;
  // The value is the line-state protocol. Under 0 the check has nothing to ask, so the machine's
  // count goes down. Under 2 a line in state 5 returns 2, as in the line-state test, and the
  // request to the L2 is made in place of the decrement.
  for (const std::int64_t states : {0, 2}) {
    SCOPED_TRACE(states);
    t += 10;
    reset_stand_ins();
    out->use_line_states = states;
    way(2) = {};
    way(2).pending = 60;
    way(2).line_state = 5;  // shared: the second protocol asks the L2
    const long installs = out->L1_5_dir_acc[1][1].count, asks = out->line_reused[0][57].count;
    busy(1, 0, 10, 1, static_cast<std::int64_t>(t + 5));
    run_at(t, {kSequencer});
    EXPECT_EQ(way(2).valid, 1);
    EXPECT_EQ(way(2).pending, 0);
    EXPECT_EQ(way(2).addrx, kLine);
    EXPECT_EQ(way(2).modified, 1);
    EXPECT_EQ(out->L1_5_dir_acc[1][1].count, installs + 1);
    // An install in way 2 sets side to 1, where way 5 in the reload test set it to 0.
    EXPECT_EQ(g->L1_5_lru[kSet].side, 1);
    EXPECT_EQ(stand_in(kDecrement).seen.size(), states == 0 ? 1u : 0u);
    EXPECT_EQ(stand_in(kFb).seen.size(), states == 0 ? 0u : 1u);
    EXPECT_EQ(out->line_reused[0][57].count, asks + (states == 0 ? 0 : 1));
  }
  // The way is still valid and holds the line, but the write looks for its pending id, so a
  // matching address doesn't save it.
  way(2).pending = 0;
  busy(1, 0, 10, 1, static_cast<std::int64_t>(t + 15));
  EXPECT_EXIT(run_at(t + 10, {kSequencer}), testing::ExitedWithCode(1), " store write cant find L1.5 slot id 60 ");
}

// An L2 prefetch that hits is done (state 1) and counted as a hit; one from
// far (L3_far 1) or a store prefetch (sub-command 4) is counted again as
// such. A distance outside 0 to 3 stops the run.
TEST_F(Sequencer, AnL2PrefetchThatHitsIsCountedByItsSource) {
  struct Case {
    std::int64_t far, sub_cmd;
    bool counted_far;
  } cases[] = {{0, 0, false}, {3, 0, false}, {1, 0, true}, {0, 4, true}};
  way(0).valid = 1;
  way(0).addrx = kLine;
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "L3_far " << c.far << " sub_cmd " << c.sub_cmd);
    t += 10;
    // Each dispatch takes a prefetch machine, so it is freed and the counts go back to 1.
    // Otherwise the second pass would take the count below zero and stop the run.
    g->pf2[0] = {};
    g->pf2_num = g->pf2_num_o = 1;
    g->dispatch_L1_5[0] = request(5, 97, kLine);
    g->dispatch_L1_5[0].L3_far = c.far;
    g->dispatch_L1_5[0].sub_cmd = c.sub_cmd;
    g->dispatch_L1_5_interleave = 1;
    g->dispatch_L1_5_ciu_queue = 11;
    const long hits = out->DC_GPS[0][2][5].count, far = out->DC_GPS[0][4][5].count;
    run_at(t, {kDispatchCiu});
    EXPECT_EQ(g->car34[0].state, 1);
    EXPECT_EQ(out->DC_GPS[0][2][5].count, hits + 1);
    EXPECT_EQ(out->DC_GPS[0][4][5].count, far + (c.counted_far ? 1 : 0));
  }
  g->pf2[0] = {};
  g->pf2_num = g->pf2_num_o = 1;
  g->dispatch_L1_5[0] = request(5, 98, kLine);
  // Distance 2 ends the run, where 0, 1 and 3 are accepted above.
  g->dispatch_L1_5[0].L3_far = 2;
  EXPECT_EXIT(run_at(t + 10, {kDispatchCiu}), testing::ExitedWithCode(1), "5 L3_far 2 t ");
}

// An L2 prefetch that misses the L1.5 goes on (state 2) unless a machine
// already works on its line: then it is dropped (state 1) and counted as a
// dispatch failure. Neither books the reload bus.
TEST_F(Sequencer, AnL2PrefetchThatMissesIsDroppedWhileAnRcMachineWorksOnItsLine) {
  Cycle t = 10;
  // The idle case has to come first: the machine set up in the second pass isn't cleared again.
  for (const bool rc_on_line : {false, true}) {
    SCOPED_TRACE(rc_on_line ? "an RC machine on the line" : "no busy machine");
    t += 10;
    reset_stand_ins();
    g->pf2[0] = {};
    (kFourThreads ? g->pf2_num : g->pf2_num_o) = 1;
    g->pf2_num = 1;
    // Its request id is 60 and the prefetch's is 96, so the two match by line and not by id.
    if (rc_on_line) machine(0, 3);
    g->dispatch_L1_5[0] = request(5, 96, kLine);
    g->dispatch_L1_5_interleave = 1;
    g->dispatch_L1_5_ciu_queue = 11;
    const long failures = out->L1_5_DISP_REJ[0][2][5].count;
    run_at(t, {kDispatchCiu});
    EXPECT_EQ(g->car34[0].state, rc_on_line ? 1 : 2);
    EXPECT_EQ(out->L1_5_DISP_REJ[0][2][5].count, failures + (rc_on_line ? 1 : 0));
    EXPECT_EQ(stand_in(kReloadBus).seen.size(), 0u);
  }
}

}  // namespace
}  // namespace nest_test
