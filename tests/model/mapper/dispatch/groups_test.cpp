// Dispatch-group records as decode opens them and operations log into them:
// the ring of records, decode slots and member positions, fusion, the group's
// counts, and the clearing of the thread's XER owner.
#include <string>

#include "tests/model/mapper/dispatch/dispatch_fixture.hpp"

namespace dispatch_test {
namespace {

using model::inst;

// Checks what the mapper writes when decode opens a group record and operations enter it, by
// running a few model cycles and reading the state back. A typical test opens a record with
// open_group, starts operations with logged, sets the fields under test before the clock moves,
// calls run_cycles and inspects the operations and the record. Start order matters, because
// operations of one cycle take their positions in the order they were started. Table-driven tests
// call SetUp again so that one case does not inherit the state of another. XerOwnerTest opens no
// group and drives a delayed clearing agent on the same base fixture.
constexpr bool kFour = kThreads == 4;

class GroupsTest : public DispatchTest {
 protected:
  // Decode opens the thread's next group record (runs in the next cycle, before
  // the operations started after it).
  void open_group(std::int64_t t) { start<model::ctrl>(m::mapper::assign_next_grup_ctrl, map_)->dummy = t; }
  // An operation that logs itself into its thread's current record.
  inst* logged(std::int64_t id, std::int64_t t = 0) {
    inst* o = op({m::mapper::log_grup_properties_inst}, t);
    o->id = id;
    // Derived from the id so that a check can tell which operation a record took its tag from: id
    // 10 gives 510.
    o->gtag = 500 + id;
    o->trace_grup_ifu = kFour ? 0 : t;
    // 999999999 marks an operand as unused. A test fills in just the registers it is about, so
    // counts such as nwrite come from those alone.
    o->reg_write_A = o->reg_write_B = o->reg_write_C = 999999999;
    o->reg_read_A = o->reg_read_B = o->reg_read_C = 999999999;
    // One piece of one: an instruction that was not cracked. Tests of cracked operations overwrite
    // these fields.
    o->expand_seq = o->expand_max = 1;
    return o;
  }
  // Follows next_grup at the time of the call, so it reaches a newly opened record only after the
  // cycle that runs open_group. Called earlier, it yields the record that was current before.
  model::Grup_tag& record(std::int64_t t) { return map_->grup[t][map_->grup_next[t].next_grup]; }
  model::trace_read* ring(std::int64_t t) { return static_cast<model::trace_read*>(map_->traces[t].trace_read.addr); }
};

TEST_F(GroupsTest, TheRingComesBackToRecordZeroKeepingTheWordsOpeningLeavesAlone) {
  model::Grup_tag& g = map_->grup[0][0];
  // From here to slot 9 the test presets words that opening must keep. Their values are non-zero,
  // so a clear that reached too far would show.
  g.ggtag = 77;
  g.assign_time = 5;
  g.fx_issue[1].slot_max = 3;
  g.op[2].etype = 0x40000000;
  g.reg[2].swap = 1;
  g.can_decode_bypass = 1;
  g.reg_type[0].slot[9].write = 1;  // only slots 0-7 are cleared
  // From here on come words that opening must clear, again non-zero so that the zeros checked
  // later can only come from the clear.
  g.number = g.loads = 4;
  g.reg_type[0].slot[3].write = 1;
  g.op[2].iid = 9;
  g.fx_issue[1].phantom = 1;
  // The openings are started in one cycle and run one after another; the last has to land on
  // record 0. The count of 100 therefore depends on the ring's length and has to change with it.
  for (int k = 0; k < 100; ++k) open_group(0);
  run_cycles(1);
  // Fatal on failure, because g is record 0 and the checks below mean something only if the last
  // opening landed there.
  ASSERT_EQ(map_->grup_next[0].next_grup, 0);
  EXPECT_EQ(map_->next_grup, 0);
  // 999 is the thread number of a record that no operation has entered yet. The first logged
  // operation replaces it with its own thread.
  EXPECT_EQ(g.ttrace, 999);
  EXPECT_EQ(g.tstamp, 0);  // the first pass runs at time 0
  EXPECT_EQ(g.dispatch_group_slot_br, 6);
  for (std::int64_t v : {g.number, g.loads, g.reg_type[0].slot[3].write, g.op[2].iid, g.fx_issue[1].phantom})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(g.ggtag, 77);
  EXPECT_EQ(g.assign_time, 5);
  EXPECT_EQ(g.fx_issue[1].slot_max, 3);
  EXPECT_EQ(g.op[2].etype, 0x40000000);
  EXPECT_EQ(g.reg[2].swap, 1);
  EXPECT_EQ(g.can_decode_bypass, 1);
  EXPECT_EQ(g.reg_type[0].slot[9].write, 1);
}

TEST_F(GroupsTest, TheFirstOperationNamesTheRecordAndEachTakesTheNextMemberPosition) {
  open_group(0);
  inst* a = logged(10);
  inst* b = logged(11);
  // Makes b the second piece of an instruction, so number counts it and number_in_group_arch does
  // not: two operations, one instruction.
  b->expand_seq = 2;
  run_cycles(1);
  const model::Grup_tag& g = record(0);
  EXPECT_TRUE(names(a->my_grup, g));
  EXPECT_EQ(a->op_number, 0);
  EXPECT_EQ(b->op_number, 1);
  EXPECT_EQ(g.iid, 10);
  EXPECT_EQ(g.ggtag, 510);
  EXPECT_EQ(g.ttrace, 0);
  EXPECT_EQ(g.number, 2);
  EXPECT_EQ(g.number_in_group_arch, 1);
  EXPECT_EQ(g.last_int_op_id, 11);
  // op[] is indexed by member position, and its slot field leads from there to the decode slot.
  // The two orders differ as soon as a branch or a shared slot is involved.
  EXPECT_EQ(g.op[1].slot, b->groop_slot);
  EXPECT_EQ(g.has_trace[0].iid, 10);
}

// A divide moves its thread's divide-priority stamp: a stale window (more
// than 32 cycles old) reopens four cycles ahead, a live one moves to the
// cycle, one not yet reached stays.
TEST_F(GroupsTest, ADivideMovesItsThreadsDividePriorityWindow) {
  struct Case {
    const char* what;
    std::int64_t complex, since;  // since: cycles from the stamp to the op's cycle
    std::int64_t moved;           // the stamp after it, from the op's cycle; kKept: unchanged
  };
  // Lies outside the offsets the cases use, so it cannot be mistaken for a real move.
  constexpr std::int64_t kKept = -1000;
  const Case cases[] = {
      {"33 cycles after", 4, 33, 4},   {"32 cycles after", 5, 32, 0},   {"one cycle after", 10, 1, 0},
      {"in the stamp's cycle", 11, 0, kKept}, {"before the stamp", 17, -3, kKept},
      {"kind 18, stale", 18, 40, 4},  {"not a divide", 3, 40, kKept},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    // Leaves room for stamps in the past: the oldest one tried lies 40 cycles back and still falls
    // after time 0.
    run_cycles(50);
    const std::int64_t now = next_cycle();
    // A reference, so the check after the cycle reads what the model stored and not the preset
    // value.
    std::int64_t& stamp = st_->decoder[0].div_pri_t;
    stamp = now - k.since;
    open_group(0);
    logged(10)->complex = k.complex;
    run_cycles(1);
    // With now at 50, a stamp 33 cycles old is 17 and becomes 54, while one 32 cycles old is 18
    // and becomes 50. A stamp of 53 is still ahead and stays.
    EXPECT_EQ(stamp, k.moved == kKept ? now - k.since : now + k.moved);
  }
}

TEST_F(GroupsTest, ASecondThreadInADecodeCycleRestartsTheSlotsAtSevenAndZeroANewCycleAtSixAndZero) {
  if (kThreads != 2) GTEST_SKIP() << "two decoding threads";
  open_group(0);
  open_group(1);
  run_cycles(1);
  inst* a = logged(10, 0);
  inst* b = logged(11, 0);
  b->br_type = 2;
  inst* c = logged(20, 1);
  c->br_type = 2;
  // The first non-branch of thread 1. It takes position 0 of its own thread's table, although a
  // has taken position 0 of thread 0's table in the same cycle.
  inst* d = logged(21, 1);
  run_cycles(1);
  EXPECT_EQ(a->groop_slot, map_->grup_slot[0][0].slot);
  EXPECT_EQ(b->groop_slot, 6);
  EXPECT_EQ(c->groop_slot, 7);
  EXPECT_EQ(d->groop_slot, map_->grup_slot[1][0].slot);
  // Thread 1 now decodes alone in a new cycle, still into the same record. Its branch gets 6
  // instead of 7, and f gets position 0 again although d held it one cycle earlier.
  inst* e = logged(22, 1);
  e->br_type = 2;
  inst* f = logged(23, 1);
  run_cycles(1);
  EXPECT_EQ(e->groop_slot, 6);
  EXPECT_EQ(f->groop_slot, map_->grup_slot[1][0].slot);
}

TEST_F(GroupsTest, ACrackedOpSharesItsSlotWithTheNextOpWhenDecodeMarkedIt) {
  // The slot of the k-th non-branch position of the group.
  const auto slot = [this](std::int64_t k) { return kFour ? k : map_->grup_slot[0][k].slot; };
  struct Case {
    std::int64_t next_flag, b_position, c_position;
  };
  // With the flag, both pieces a and b take position 0 and c follows at 1. Without it the three
  // take 0, 1 and 2.
  for (const Case& k : {Case{0x200000, 0, 1}, Case{0, 1, 2}}) {
    SCOPED_TRACE(k.next_flag);
    SetUp();
    open_group(0);
    inst* a = logged(20);
    a->expand_type = 2;
    a->expand_max = 2;
    inst* b = logged(21);
    b->expand_type = 2;
    b->expand_seq = b->expand_max = 2;
    inst* c = logged(22);
    // The mark is read from the trace ring, not from the operation. Entry 21 belongs to b, the
    // piece after a, and has to be in place before the cycle runs.
    ring(0)->I[21].issue_flag = k.next_flag;
    run_cycles(1);
    EXPECT_EQ(a->groop_slot, slot(0));
    EXPECT_EQ(b->groop_slot, slot(k.b_position));
    EXPECT_EQ(c->groop_slot, slot(k.c_position));
    if (!kFour) {
      EXPECT_EQ(a->a, k.next_flag == 0 ? 1 : 0);
      EXPECT_EQ(a->c, k.next_flag);
    }
  }
}

TEST_F(GroupsTest, WithoutDecodeSlotTwoTheThirdOpTakesPositionThree) {
  if (kFour) GTEST_SKIP() << "slots come from the record";
  open_group(0);
  run_cycles(1);
  // Decode has already cleared slot 2 in this cycle.
  map_->current_decode_cycle = next_cycle();
  // Together with the cycle set above, this makes the decode cycle look already begun for thread
  // 0. Otherwise the first operation would start a new cycle and restart the state preset below.
  map_->current_decode_trace = 0;
  map_->current_decode_slot_2 = 0;
  map_->power_decode_ass_nonbr = 0;
  inst* a = logged(10);
  inst* b = logged(11);
  inst* c = logged(12);
  run_cycles(1);
  EXPECT_EQ(a->groop_slot, map_->grup_slot[0][0].slot);
  EXPECT_EQ(b->groop_slot, map_->grup_slot[0][1].slot);
  EXPECT_EQ(c->groop_slot, map_->grup_slot[0][3].slot);
  if (kThreads == 1) EXPECT_EQ(c->groop_slot, 3);
  // The counter names the next position to hand out. Positions 0, 1 and 3 were taken and 2 was
  // passed over, so it ends at 4.
  EXPECT_EQ(map_->power_decode_ass_nonbr, 4);
}

TEST_F(GroupsTest, FourThreadsNumberSlotsInTheRecord) {
  if (!kFour) GTEST_SKIP() << "four-thread rule";
  open_group(0);
  inst* a = logged(10);
  inst* s = logged(11);
  s->etype = 0x80000020;  // a store's address part keeps the counter
  inst* b = logged(12);
  b->br_type = 2;
  inst* c = logged(13);
  run_cycles(1);
  EXPECT_EQ(a->groop_slot, 0);
  EXPECT_EQ(s->groop_slot, 1);
  EXPECT_EQ(b->groop_slot, 6);
  // The store's address part took slot 1 without advancing the counter, and the branch went to its
  // fixed slot 6, so c gets slot 1 as well.
  EXPECT_EQ(c->groop_slot, 1);
}

TEST_F(GroupsTest, AShortBackwardTakenBranchMarksTheNextOpAsALoopStart) {
  struct Case {
    std::int64_t distance;
    bool marks;
  };
  // The distance is iaddr minus target_addr: 1023 puts the branch at 0x43ff and is inside the
  // limit for every build. At 1024 only the one-thread build still marks, and a branch to itself,
  // distance 0, does not count as a loop.
  for (const Case& k : {Case{1023, true}, Case{1024, kThreads == 1}, Case{0, false}}) {
    SCOPED_TRACE(k.distance);
    SetUp();
    open_group(0);
    inst* br = logged(30);
    br->br_type = 3;
    br->target_addr = 0x4000;
    br->iaddr = 0x4000 + k.distance;
    br->guess_info.guess_taken = 1;
    inst* next = logged(31);
    run_cycles(1);
    EXPECT_EQ((next->issue_flag & 0x1000) != 0, k.marks);
  }
}

TEST_F(GroupsTest, AQuadwordStoreAddressOpCoversEightMoreBytesUnlessAMisalignedCutSetItsRange) {
  struct Case {
    std::int64_t opcode_ext;  // of opcode 62: 2 stq, 0 std
    std::int64_t etype;
    std::int64_t sub_id;  // set on the pieces of a misaligned expansion
    std::int64_t widened;
  };
  // The four-thread build does not widen the range, so its expected growth is 0 even for the first
  // case.
  const std::int64_t eight = kFour ? 0 : 8;
  for (const Case& k : {Case{2, 0x80000020, 0, eight}, Case{2, 0x80000020, 1, 0}, Case{2, 0x40000000, 0, 0},
                        Case{0, 0x80000020, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << k.opcode_ext << " " << k.etype << " " << k.sub_id);
    SetUp();
    open_group(0);
    inst* o = logged(40);
    o->opcode = 62;
    o->opcode_ext = k.opcode_ext;
    o->etype = k.etype;
    o->sub_id = k.sub_id;
    o->addr = 0x2ff8;
    // Eight bytes, 0x2ff8 to 0x2fff. Widening moves the end to 0x3007, which makes the sixteen
    // bytes of a quadword.
    o->addr_end = 0x2fff;
    run_cycles(1);
    EXPECT_EQ(o->addr_end, 0x2fff + k.widened);
  }
}

TEST_F(GroupsTest, AFusedNoOpIsLoggedAsANoOp) {
  map_->fuse_any = 1;
  map_->regs_written[0][3] = {};
  // The fusion entry is found by the operation's id, not by its place: it sits at index 3 while
  // the operation is the first member of its group.
  map_->regs_written[0][3].iid = 40;
  map_->regs_written[0][3].noop_sig = 1;
  open_group(0);
  inst* n = logged(40);
  n->reg_write_A = 5;
  // This and the register write above would be counted for an ordinary operation. The zero loads,
  // nwrite and guarded checks below show that the no-op takes effect before the counting.
  n->access = 1;
  run_cycles(1);
  const model::Grup_tag& g = record(0);
  EXPECT_EQ(n->noop, 1);
  EXPECT_EQ(n->reg_write_A, 999999999);
  EXPECT_EQ(n->x, 3);
  EXPECT_EQ(g.all_noops, 1);
  EXPECT_EQ(g.noops, 1);
  EXPECT_EQ(g.op[0].noop, 1);
  EXPECT_EQ(g.reg_type[0].nwrite, 0);
  EXPECT_EQ(g.loads, 0);
  EXPECT_EQ(guarded_checks(), 0);
}

TEST_F(GroupsTest, FusionRewritesReadsAndWritesOrSetsTheForwardCode) {
  map_->fuse_any = 1;
  map_->regs_written[0][0] = {};
  map_->regs_written[0][0].iid = 41;
  // Two bits at once: the operation gains register 7 as a read and register 8 as a write.
  map_->regs_written[0][0].noop_sig = 2 | 4;
  map_->regs_written[0][0].new_read = 7;
  map_->regs_written[0][0].new_write = 8;
  map_->regs_written[0][1] = {};
  map_->regs_written[0][1].iid = 42;
  map_->regs_written[0][1].noop_sig = 150;
  open_group(0);
  inst* f = logged(41);
  f->reg_read_B = 3;
  inst* s = logged(42);
  run_cycles(1);
  // The added read lands in C, not in B, where the operation already reads register 3.
  EXPECT_EQ(f->reg_read_C, 7);
  EXPECT_EQ(f->reg_write_B, 8);
  EXPECT_EQ(f->norm_store_forward, 99);
  EXPECT_EQ(f->issue_flag & 0x4000, 0x4000);
  // This signature is handed on unchanged as the forward code, whereas the rewritten operation
  // above gets 99.
  EXPECT_EQ(s->norm_store_forward, 150);
}

TEST_F(GroupsTest, LoadsAndStoresAreCountedAndCheckedForGuardedStorage) {
  struct Case {
    std::int64_t etype, access, really_a_storagen;
    int loads, stores, srq, checks;
  };
  // 0x80000000 puts an operation in the load/store class and 0x20 marks a store. The flag counts
  // only together with the class, as the last row shows, and really_a_storagen makes a store even
  // without the flag.
  const Case cases[] = {
      {0x80000000, 1, 0, 1, 0, 0, 1},  // a load
      {0x80000020, 0, 0, 0, 1, 1, 1},  // a store's address part
      {0x80000000, 0, 1, 0, 1, 1, 1},  // a store without the store flag
      {0x40000020, 0, 0, 0, 0, 0, 0},  // a fixed-point op with the flag
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.etype);
    SetUp();
    open_group(0);
    inst* o = logged(50);
    o->etype = k.etype;
    o->access = k.access;
    o->really_a_storagen = k.really_a_storagen;
    // Preset to a value that neither outcome uses, which proves that logging writes the field
    // itself: 1 for a store, 0 otherwise.
    o->uses_a_srq = 7;
    run_cycles(1);
    EXPECT_EQ(record(0).loads, k.loads);
    EXPECT_EQ(record(0).stores, k.stores);
    EXPECT_EQ(o->uses_a_srq, k.srq);
    EXPECT_EQ(guarded_checks(), k.checks);
  }
}

TEST_F(GroupsTest, LinkAndCountWritersAreRankedAndTheirClassesCounted) {
  open_group(0);
  inst* lk = logged(60);
  lk->reg_write_A = 300;
  inst* ct = logged(61);
  ct->reg_write_A = 301;
  ct->reg_write_B = 104;
  inst* v = logged(62);
  v->reg_write_A = 810;
  v->reg_write_B = 705;
  run_cycles(1);
  const model::Grup_tag& g = record(0);
  EXPECT_EQ(g.op[0].lkct_write, 1);
  EXPECT_EQ(g.op[1].lkct_write, 2);
  EXPECT_EQ(g.num_lk_write, 1);
  EXPECT_EQ(g.num_ct_write, 1);
  // The class is the hundreds digit for the lower numbers: 300 and 301 both count in class 3, and
  // 104 in class 1. The last two numbers break that pattern.
  EXPECT_EQ(g.reg_type[3].nwrite, 2);
  EXPECT_EQ(g.reg_type[1].nwrite, 1);
  EXPECT_EQ(g.reg_type[7].nwrite, 1);  // vector registers count as class 7
  EXPECT_EQ(g.reg_type[6].nwrite, 1);  // numbers 700-799 as class 6
  EXPECT_EQ(g.op[2].reg[7].use, 1);
  // The per-class table is indexed by decode slot, so the check goes through groop_slot and not
  // through the member position used with op[].
  EXPECT_EQ(g.reg_type[3].slot[ct->groop_slot].write, 1);
}

TEST_F(GroupsTest, APredictedTakenBranchMarksItselfAndTheLaterMembers) {
  open_group(0);
  inst* a = logged(70);
  inst* br = logged(71);
  br->br_type = 2;
  br->guess_info.guess_taken = 1;
  inst* c = logged(72);
  inst* cr = logged(73);
  cr->etype = 0x10000000;
  run_cycles(1);
  // Bit 2 is set from the predicted-taken branch onwards. This operation was logged before it and
  // stays unmarked, although it shares the record.
  EXPECT_EQ(a->issue_flag & 2, 0);
  EXPECT_EQ(br->issue_flag & 2, 2);
  EXPECT_EQ(c->issue_flag & 2, 2);
  const model::Grup_tag& g = record(0);
  EXPECT_EQ(g.seen_taken, 1);
  EXPECT_EQ(g.num_branches, 1);
  // Branches are listed in their own order: br is the second member of the group but the first
  // branch, hence entry 0 here and op[1] below.
  EXPECT_EQ(g.has_branch[0].iid, 71);
  EXPECT_EQ(g.op[1].br, 1);
  EXPECT_EQ(g.has_cr_logicals, 1);
}

TEST_F(GroupsTest, VectorOpsGetTheirTypeAndVectorStoresType40) {
  struct Case {
    std::int64_t etype, access, opcode, ext, type;
  };
  // Within the vector class a lower bit or the access kind picks the type, and 1 is what remains
  // when none applies. The store rows test precedence: 40 replaces the 1 that 0x01000020 would
  // otherwise get, but a 7 stands.
  const Case cases[] = {
      {0x01000000, 2, 0, 0, 4},      {0x01000800, 0, 0, 0, 5},   {0x01000040, 0, 0, 0, 2},
      {0x01000400, 0, 0, 0, 3},      {0x01000000, 0, 0, 0, 1},   {0x01004000, 0, 0, 0, 7},
      {0x01000020, 0, 31, 231, 40},  {0x80000020, 0, 31, 908, 40},  // without the vector classification
      {0x01004020, 0, 31, 231, 7},   // type 7 keeps its type
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.etype);
    SetUp();
    open_group(0);
    inst* o = logged(80);
    o->etype = k.etype;
    o->access = k.access;
    o->opcode = k.opcode;
    o->opcode_ext = k.ext;
    run_cycles(1);
    EXPECT_EQ(o->vmx_type, k.type);
  }
}

TEST_F(GroupsTest, TouchOpsBecomePlainOpsWhenTheMapperSaysSo) {
  map_->nop_dcbts = 1;
  open_group(0);
  inst* o = logged(90);
  o->dcbt = 1;
  o->access = 1;
  run_cycles(1);
  EXPECT_EQ(o->dcbt, 0);
  EXPECT_EQ(o->access, 0);
  // This counter records the conversion. It happens before the loads are counted, which is why the
  // access set above adds nothing to the record.
  EXPECT_EQ(st_->FDCP[153].count, 1);
  EXPECT_EQ(record(0).loads, 0);
}

TEST_F(GroupsTest, ABcPlus8BranchWhoseHandlingIsUndoneBecomesABranchAgain) {
  // Names the operation to undo by its id, so the value has to match the id passed to logged.
  map_->flush[0].decode_undo_bcp8 = 95;
  open_group(0);
  inst* o = logged(95);
  o->bcp8 = 10;
  testing::internal::CaptureStderr();
  run_cycles(1);
  // The undo's line is a scroll print, with no switch of its own.
  const std::string line = kScrollPrints ? " resolve bcp8 10 id 95 undoing t 0.000000 \n" : "";
  // Compares the whole captured text, so any other output to stderr during the cycle fails the
  // test too.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
  EXPECT_EQ(o->br_type, 3);
  EXPECT_EQ(o->bcp8, 12);
}

// Indexes the records do not bound stop the run with a line naming the op.
TEST_F(GroupsTest, PositionsBeyondTheirTablesStopTheRun) {
  struct Case {
    const char* what;
    const char* line;
  };
  for (const Case& k : {Case{"position", "grup_slot position index 10"}, Case{"member", "group member index 16"},
                        Case{"writer slot", "register-class decode slot index 16"},
                        Case{"no-op slot", "group decode slot index 8"}}) {
    SCOPED_TRACE(k.what);
    if (kFour && std::string(k.what) == "position") continue;
    SetUp();
    open_group(0);
    // The opening has to run by itself first. It moves next_grup and clears words of the record,
    // so a bad index written earlier would be wiped or would land in the previous record.
    run_cycles(1);
    inst* o = logged(99);
    const std::string what = k.what;
    if (what == "position") {
      // Makes the decode cycle look already begun, so that the bad counter survives; a new cycle
      // would restart it at 0.
      map_->current_decode_cycle = next_cycle();
      map_->power_decode_ass_nonbr = 10;
    } else if (what == "member") {
      record(0).number = 16;
    } else {
      if (kFour)
        record(0).dispatch_group_slot = what == "writer slot" ? 16 : 8;
      else
        map_->grup_slot[0][0].slot = what == "writer slot" ? 16 : 8;
      o->reg_write_A = 3;
      // Slot 8 fits the 16 entries a register writer indexes but not the 8 of the table a no-op is
      // entered in. The flag therefore decides which bound is hit.
      o->noop = what == "no-op slot";
    }
    // The death test runs its statement in a child process, so the stop ends that child and the
    // loop goes on with the next case.
    EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1),
                std::string("ERROR: id 99 trace 0 slot [0-9]+: ") + k.line + " lies outside its table");
  }
}

class XerOwnerTest : public DispatchTest {
 protected:
  // Starts the agent directly, with the operation as its data. The fields can be filled in after
  // the start because the agent does not run until the clock moves.
  inst* clearing(std::int64_t id) {
    auto* o = start<inst>(m::mapper::clear_mf_xer_id_inst, map_);
    ++header_of(o)->refcount;  // read after the agent ends
    o->id = id;
    o->trace = 0;
    return o;
  }
};

TEST_F(XerOwnerTest, TheOwnerIsClearedTwoCyclesAfterTheAgentStarts) {
  map_->mf_xer_id[0] = {33, 30, 500};
  clearing(33);
  // Times 0 and 1 pass with the owner in place; the third cycle, at time 2, clears it.
  run_cycles(2);
  EXPECT_EQ(map_->mf_xer_id[0].iid, 33);
  run_cycles(1);
  EXPECT_EQ(map_->mf_xer_id[0].iid, 0);
  EXPECT_EQ(map_->mf_xer_id[0].arch_iid, 0);
  EXPECT_EQ(map_->mf_xer_id[0].gtag, 0);
}

TEST_F(XerOwnerTest, AFlushedOwnerLeavesTheRecordAlone) {
  map_->mf_xer_id[0] = {33, 30, 500};
  map_->flush[0].on = 1;
  // Operation 33 is younger than the flush point 20. The four cycles run past time 2, where
  // clearing would take place, so the unchanged owner is not a matter of timing.
  map_->flush[0].id = 20;
  clearing(33);
  run_cycles(4);
  EXPECT_EQ(map_->mf_xer_id[0].iid, 33);
}

TEST_F(XerOwnerTest, AnotherOwnerStopsTheRun) {
  // The record belongs to 34 while the agent acts for 33. The mismatch is found when the clearing
  // is due, hence time 2 in the message.
  map_->mf_xer_id[0].iid = 34;
  clearing(33);
  EXPECT_EXIT(run_to_stop(3), testing::ExitedWithCode(1),
              "ERROR: clear: found id 34 in mf_xer_id\\[0\\] id 33 trace 0 at 2.000000");
}

}  // namespace
}  // namespace dispatch_test
