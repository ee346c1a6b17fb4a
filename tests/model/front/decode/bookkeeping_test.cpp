// The decode bookkeeping: register reads and decode slots of the operations,
// ghost quads, the release of decoded quad words, the buffers' quartets and
// the register-writer log.
#include <unistd.h>

#include "model/front/decode/decode_support.hpp"
#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class Bookkeeping : public DecodeTest {};

// Stands in a register field that names no register. The log tests also write it into table
// entries beforehand, so an entry that still holds it was not taken.
constexpr std::int64_t kNone = ring::kNoRegister;

// One operation's source fields and what the count must make of them. A nonzero br_type marks a
// branch, whose sources add nothing to the total.
struct ReadCase {
  const char* name;
  std::int64_t a, b, c, br_type;
  std::int64_t total;
  bool three_reads;  // takes the further slot
};

TEST_F(Bookkeeping, RegisterReadsCountTheRegisterFileSources) {
  // The cases pin the edges of the counted ranges: 0, 199, 800 and 899 count, while -1, 200, 799
  // and 900 do not. A condition field such as 201 falls between the banks, so {3, 4, 201} gives 2.
  const ReadCase cases[] = {
      {"load with base and index", 3, 4, kNone, 0, 2, false},
      {"branch with the same sources", 3, 4, kNone, 3, 0, false},
      {"three floating-point sources", 101, 102, 103, 0, 3, true},
      {"two general registers and a condition field", 3, 4, 201, 0, 2, false},
      {"vector sources", 801, 802, 803, 0, 3, true},
      {"the first and last registers of the banks", 0, 199, 899, 0, 3, true},
      {"the numbers just outside the banks", 200, 799, 900, 0, 0, false},
      {"a negative field and a vector register", -1, 800, kNone, 0, 1, false},
  };
  for (const ReadCase& k : cases) {
    SCOPED_TRACE(k.name);
    Inst_tag& r = u->decode_buf[0].inst[0];
    r = plain(5, 0x1000);
    r.reg_read_A = k.a;
    r.reg_read_B = k.b;
    r.reg_read_C = k.c;
    r.br_type = k.br_type;
    // These counters live in the unit and outlast a pass of the loop. They start from zero so that
    // each case checks its own total and slots, not a sum over the cases before it.
    u->reg_read_total = u->slot2_used = u->slot5_used = 0;
    u->decodes_this_cycle = u->brus_per_grup = 0;
    point(d->inst_2, r);
    sub_call(m::ifetch_unit::reg_read_count_ctrl);
    EXPECT_EQ(u->reg_read_total, k.total);
    // With nothing decoded yet in this cycle, a three-read operation takes slot 2 except in the
    // four-thread build, and slot 5 stays free in all builds.
    EXPECT_EQ(u->slot2_used, k.three_reads && CORVANE_THREADS != 4 ? 1 : 0);
    EXPECT_EQ(u->slot5_used, 0);
  }
}

TEST_F(Bookkeeping, OneThreadPlacesAThreeReadOperationBySlot) {
  if (CORVANE_THREADS != 1) GTEST_SKIP() << "one-thread rule";
  struct Case {
    std::int64_t decoded, branches, slot2, slot5;
  };
  // The expected slots follow the decodes that are not branches: 1 gives slot 2, 2 gives both
  // slots, 3 or more gives slot 5 alone. So {3, 1} counts as 3 - 1 = 2 and takes both, while {3,
  // 0} takes only slot 5.
  for (const Case k : {Case{1, 0, 1, 0}, Case{2, 0, 1, 1}, Case{3, 1, 1, 1}, Case{3, 0, 0, 1}, Case{5, 0, 0, 1}}) {
    SCOPED_TRACE(k.decoded);
    Inst_tag& r = u->decode_buf[0].inst[0];
    r = plain(5, 0x1000);
    r.reg_read_A = 1;
    r.reg_read_B = 2;
    r.reg_read_C = 3;
    u->slot2_used = u->slot5_used = 0;
    u->decodes_this_cycle = k.decoded;
    u->brus_per_grup = k.branches;
    point(d->inst_2, r);
    sub_call(m::ifetch_unit::reg_read_count_ctrl);
    EXPECT_EQ(u->slot2_used, k.slot2);
    EXPECT_EQ(u->slot5_used, k.slot5);
  }
}

TEST_F(Bookkeeping, CrackedSlotsSkipOperationsMarkedWithBit21) {
  Inst_tag ops[3] = {plain(10, 0x1000), plain(11, 0x1000), plain(12, 0x1000)};
  for (int k = 0; k < 3; ++k) {
    ops[k].expand_type = 2;
    ops[k].expand_seq = k + 1;
    ops[k].expand_max = 3;
    // The buffer receives only the first operation; the count finds the further ones in the trace
    // ring, at the index of their id.
    tr->I[ops[k].id] = ops[k];
  }
  // 0x200000 is 1 << 21. The mark goes on the ring's copy of the middle operation, so the count
  // has to step over it and still go on to the third.
  tr->I[11].issue_flag = 0x200000;
  u->decode_buf[0].inst[0] = ops[0];
  point(d->inst_2, u->decode_buf[0].inst[0]);
  sub_call(m::ifetch_unit::cracked_count_inst_ctrl);
  // Three operations less the marked one. The pointer still moves past the marked one, so it ends
  // on id 12 and not on the second operation counted.
  EXPECT_EQ(d->dummy1, 2);
  EXPECT_EQ(d->inst_2.addr, &tr->I[12]);  // left on the last operation
}

// A wrong-path crack's further operations stand in the wrong-path ring, or,
// with the wrong path replaying the trace (mode 2), in the trace ring until
// the expander copies them over; the other ring's slots hold one-operation
// records of older instructions, which would end the count after one.
TEST_F(Bookkeeping, WrongPathCrackedSlotsAreCountedWhereTheOperationsStand) {
  constexpr std::int64_t kFirst = ring::kFirstWrongPathId + 40;
  for (const std::int64_t mode : {1, 2, 3}) {
    SCOPED_TRACE(mode);
    st->send_wg_inst2 = mode;
    // Picks the ring that holds the real members in this mode; the other gets the misleading
    // records at the same indexes, so a lookup in the wrong ring counts 1 instead of 3.
    model::Inst_tag* members = mode == 2 ? tr->I : tr->Iw;
    model::Inst_tag* stale = mode == 2 ? tr->Iw : tr->I;
    for (int k = 0; k < 3; ++k) {
      // In mode 2 the members carry the trace ids 40 to 42, otherwise wrong-path ids. Either way
      // they stand at indexes 40 to 42.
      Inst_tag op = plain(mode == 2 ? 40 + k : kFirst + k, 0x1000);
      op.expand_type = 2;
      op.expand_seq = k + 1;
      op.expand_max = 3;
      members[40 + k] = op;
      stale[40 + k] = plain(40 + k, 0x2000 + 4 * k);
    }
    Inst_tag& first = u->decode_buf[0].inst[0];
    first = members[40];
    // The buffered operation has a wrong-path id in every mode. In mode 2 it therefore differs
    // from the id of its ring copy, and the id alone cannot tell which ring to read.
    first.id = kFirst;
    point(d->inst_2, first);
    sub_call(m::ifetch_unit::cracked_count_inst_ctrl);
    EXPECT_EQ(d->dummy1, 3);
    EXPECT_EQ(d->inst_2.addr, &members[42]);  // left on the last operation
  }
}

// last_slot is the last buffer slot the group took, and shape changes the plain starting state
// into the case's condition. It is a bare function pointer, so the lambdas given for it cannot
// capture anything.
struct GhostCase {
  const char* name;
  std::int64_t last_slot;
  void (*shape)(Decode_buf_save0_tag&, model::mapper&);
  std::int64_t ghost;
};

// The shape of the cases that keep the plain starting state.
void nothing(Decode_buf_save0_tag&, model::mapper&) {}

TEST_F(Bookkeeping, GhostQuadsAreTheRestOfAQuadWordNoGroupCouldTake) {
  // A buffer has eight slots, four to a quad word. A group ending in slot 4 leaves slots 5 to 7:
  // with 18 operations decoded in the core, 18 + 3 = 21 passes the limit of 20, so the rest
  // becomes a ghost. A group ending in slot 7 leaves nothing that could.
  const GhostCase cases[] = {
      {"quad word used to its end", 7, nothing, 0},
      {"rest of the quad word free to join", 4, nothing, 0},
      {"single-member instruction next", 4, [](Decode_buf_save0_tag& b, model::mapper&) { b.inst[5].single_member_grup = 1; }, 1},
      {"slot-0 operation later in the quad word", 4, [](Decode_buf_save0_tag& b, model::mapper&) { b.inst[6].slot_0_op = 1; }, 1},
      {"group-ending instruction last", 5, [](Decode_buf_save0_tag& b, model::mapper&) { b.inst[5].flags = 0x8000000; }, 1},
      {"single-instruction mode", 4, [](Decode_buf_save0_tag&, model::mapper& m) { m.flush[0].decode_single_inst = 1; }, 1},
      {"core decode limit reached", 1, [](Decode_buf_save0_tag&, model::mapper& m) { m.decodes_this_cycle = 20; }, 1},
      {"rest would pass the core limit", 4, [](Decode_buf_save0_tag&, model::mapper& m) { m.decodes_this_cycle = 18; }, 1},
  };
  if (CORVANE_THREADS != 2 && CORVANE_THREADS != 8) GTEST_SKIP() << "the core limit of 20";
  for (const GhostCase& k : cases) {
    SCOPED_TRACE(k.name);
    Decode_buf_save0_tag& b = u->decode_buf[0];
    for (int s = 0; s < 8; ++s) b.inst[s] = plain(20 + s, 0x1000 + 4 * s);
    // Shapes also write to the mapper, which the refill of the buffer does not undo. Without these
    // resets the single-instruction mode would carry over into the core-limit cases and give their
    // result for the wrong reason.
    map->flush[0].decode_single_inst = 0;
    map->decodes_this_cycle = 0;
    // Runs after the refill and the resets, which would otherwise wipe out the condition it sets.
    k.shape(b, *map);
    u->decode_count = 1;
    u->formed_grup_this_t_slot = k.last_slot;
    EXPECT_EQ(sub_call(m::ifetch_unit::look_for_ghost_quad_ctrl), k.ghost);
  }
}

TEST_F(Bookkeeping, TwoQuadWordsDoneWithADeferredReleaseRetireOneCycleApart) {
  u->ifu_clb_count = 5;
  st->clb_entries_alloc[0].count = 2;
  u->dec_clb_count = 2;
  auto* bru = static_cast<model::br_unit*>(u->bru.addr);
  bru->idu_clb_done = 2;  // the release reaches the fetch side's accounting 3 cycles on
  u->clb_power_gating = 0;
  start<model::ctrl>(m::ifetch_unit::count_quad_word_done_ctrl, u);
  start<model::ctrl>(m::ifetch_unit::count_quad_word_done_ctrl, u);
  const auto t = pass_cycle();
  // Both completions are due in cycle t. The deferral set for t + 1 lets one retire in t and holds
  // the other until t + 1.
  u->defer_clb_release_t = t + 1;
  run_cycles(1);
  EXPECT_EQ(u->quad_word_done_this_cycle, t);
  EXPECT_EQ(u->ifu_clb[(t + 1) % 10].quad_done_t, t + 1);
  // The slots are picked by cycle modulo 10. With t = 8, the two releases stand in slots 11 % 10 =
  // 1 and 12 % 10 = 2.
  EXPECT_EQ(u->ifu_clb[(t + 3) % 10].idu, 1);
  EXPECT_EQ(st->clb_entries_free[0].count, 0);
  run_cycles(1);
  EXPECT_EQ(u->quad_word_done_this_cycle, t + 1);
  EXPECT_EQ(u->ifu_clb[(t + 4) % 10].idu, 1);
  // A buffer entry is freed one cycle after its quad word retires, so the count reads 0, 1 and 2
  // after the three single-cycle runs.
  EXPECT_EQ(st->clb_entries_free[0].count, 1);
  run_cycles(1);
  EXPECT_EQ(st->clb_entries_free[0].count, 2);
  EXPECT_EQ(st->POWER_CLB_TRICKLE[0][2].count, 2);  // 5 - 1 - 2 entries
  EXPECT_EQ(u->dec_clb_count, 0);
}

TEST_F(Bookkeeping, PowerGatedBuffersReleaseLaterInTheOneAndTwoThreadBuilds) {
  auto* bru = static_cast<model::br_unit*>(u->bru.addr);
  bru->idu_clb_done = 1;
  bru->idu_clb_done_gate = 2;
  u->clb_power_gating = 1;
  start<model::ctrl>(m::ifetch_unit::count_quad_word_done_ctrl, u);
  const auto t = pass_cycle();
  run_cycles(1);
  // The release lands 1 + idu_clb_done cycles after t, here t + 2. With one or two threads the
  // gate delay of 2 comes on top, giving t + 4; the other builds ignore it.
  EXPECT_EQ(u->ifu_clb[(t + (CORVANE_THREADS <= 2 ? 4 : 2)) % 10].idu, 1);
}

TEST_F(Bookkeeping, QuadWordsDoneTogetherRetireTogetherWithoutADeferredRelease) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "four threads retire one quad word per cycle";
  start<model::ctrl>(m::ifetch_unit::count_quad_word_done_ctrl, u);
  start<model::ctrl>(m::ifetch_unit::count_quad_word_done_ctrl, u);
  // The first cycle retires both quad words and the second frees both entries. With a deferred
  // release only one would be free at this point.
  run_cycles(2);
  EXPECT_EQ(st->clb_entries_free[0].count, 2);
}

TEST_F(Bookkeeping, AFlushBetweenCompletionAndReleaseTouchesNothing) {
  u->dec_clb_count = 3;
  start<model::ctrl>(m::ifetch_unit::count_quad_word_done_ctrl, u);
  run_cycles(1);
  // Set between the cycle that retires the quad word and the next one, which would free its entry.
  // The release must then leave the statistics and the decoder's count of 3 as they are.
  u->fetch_state = 6;
  run_cycles(2);
  EXPECT_EQ(st->clb_entries_free[0].count, 0);
  for (const auto& c : st->POWER_CLB_TRICKLE[0]) EXPECT_EQ(c.count, 0);
  EXPECT_EQ(u->dec_clb_count, 3);
}

// buffers of them hold quartets_each quartets; one_valid_now makes the first become valid in the
// current cycle instead of the one before. column is the histogram column that must go up.
struct ClbCase {
  const char* name;
  int buffers;
  std::int64_t quartets_each;
  bool one_valid_now;
  std::int64_t column, hold;
};

TEST_F(Bookkeeping, QuartetsHeldCountAndHoldStaging) {
  // 5 * 4 = 20 quartets are counted in column 15, the highest used here. The hold is set at 4
  // quartets and not at 3, unless a buffer became valid in this very cycle.
  const ClbCase cases[] = {
      {"twenty quartets", 5, 4, false, 15, 1},
      {"four quartets", 2, 2, false, 4, 1},
      {"three quartets", 1, 3, false, 3, 0},
      {"three quartets, one buffer valid this cycle", 1, 3, true, 3, 1},
  };
  for (const ClbCase& k : cases) {
    SCOPED_TRACE(k.name);
    const auto t = pass_cycle();
    // A case may use fewer buffers than the one before, five and then two, so leftovers would add
    // to its quartets.
    for (auto& b : u->decode_buf) b = Decode_buf_save0_tag{};
    for (int n = 0; n < k.buffers; ++n) {
      u->decode_buf[n].used = 1;
      u->decode_buf[n].quartets_used = k.quartets_each;
      u->decode_buf[n].valid_time = k.one_valid_now && n == 0 ? t : t - 1;
    }
    // Were this buffer counted, the three quartets of the third case would become 7 and land in
    // the wrong column.
    u->decode_buf[k.buffers].used = 1;  // not valid yet: not held by decode
    u->decode_buf[k.buffers].quartets_used = 4;
    u->decode_buf[k.buffers].valid_time = t + 1;
    // The histogram adds up over the cases, and two of them share column 3, so only the increase
    // is checked.
    const std::int64_t before = st->DS_CLB[0][0][k.column].count;
    sub_call(m::ifetch_unit::update_clb_count_ctrl);
    EXPECT_EQ(st->DS_CLB[0][0][k.column].count, before + 1);
    EXPECT_EQ(u->decoder_clb_hold, k.hold);
  }
}

// Builds an operation with a single target, register 5, and base as its first source; kNone there
// means no base register.
Inst_tag writer(std::int64_t id, std::int64_t opcode, std::int64_t image, std::int64_t base) {
  Inst_tag r = plain(id, 0x1000);
  r.opcode = opcode;
  r.image = image;
  r.reg_read_A = base;
  r.reg_write_A = 5;
  return r;
}

TEST_F(Bookkeeping, WritersAreLoggedOnceWithTheirProducerKind) {
  struct Case {
    const char* name;
    Inst_tag record;
    std::int64_t valid;
  };
  // The images agree with the record fields: 0x3ca2fff0 is opcode 15, target 5, base 2 and
  // immediate 0xfff0. The two addis cases differ only in the immediate, the two addi cases in
  // having a base register or not.
  const Case cases[] = {
      {"addis with immediate 0xfff0", writer(1, 15, 0x3ca2fff0, 2), 2},
      {"addis with immediate 0x0010", writer(2, 15, 0x3ca20010, 2), 0},
      {"addi without a base register", writer(3, 14, 0x38a00007, kNone), 1},
      {"addi with a base register", writer(4, 14, 0x38a50007, 5), 0},
  };
  Inst_tag& r = u->decode_buf[0].inst[0];
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (auto& e : map->regs_written[0]) e.reg = kNone;
    r = k.record;
    point(d->inst_2, r);
    sub_call(m::ifetch_unit::log_depend_regs_ctrl);
    // The repeated call must recognise the id. Otherwise it would take a second entry, and entry 1
    // would no longer hold kNone.
    sub_call(m::ifetch_unit::log_depend_regs_ctrl);  // logged already
    EXPECT_EQ(map->regs_written[0][0].reg, 5);
    EXPECT_EQ(map->regs_written[0][0].iid, k.record.id);
    // The four-thread build logs the register and the id as the others do, but leaves the producer
    // kind at 0.
    EXPECT_EQ(map->regs_written[0][0].valid, CORVANE_THREADS == 4 ? 0 : k.valid);
    EXPECT_EQ(map->regs_written[0][1].reg, kNone);
  }
}

// The log takes an entry for each target below 900, the third alone too; an
// operation without one (a wrong-path filler) takes none, whatever the table
// holds.
TEST_F(Bookkeeping, OnlyTargetsTakeWriterEntries) {
  struct Case {
    const char* name;
    std::int64_t id;  // each case its own: the table's ids are never cleared
    std::int64_t a, b, c;
    std::int64_t first_entry;
  };
  const Case cases[] = {
      {"no target", 9, kNone, kNone, kNone, kNone},
      {"a third target alone", 10, kNone, kNone, 7, 7},
      {"a second target alone", 11, kNone, 402, kNone, 402},
  };
  Inst_tag& r = u->decode_buf[0].inst[0];
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (auto& e : map->regs_written[0]) e.reg = kNone;
    r = plain(k.id, 0x1000);
    r.reg_write_A = k.a;
    r.reg_write_B = k.b;
    r.reg_write_C = k.c;
    point(d->inst_2, r);
    sub_call(m::ifetch_unit::log_depend_regs_ctrl);
    // Entries are taken in order, not by the target's position: a third target alone still goes
    // into entry 0. kNone is not below 900, so an empty field takes nothing.
    EXPECT_EQ(map->regs_written[0][0].reg, k.first_entry);
    EXPECT_EQ(map->regs_written[0][1].reg, kNone);
  }
}

TEST_F(Bookkeeping, AnOperationWithoutTargetsPassesAFullWriterTable) {
  // Fills all 20 entries, entry k with register k. One more target would stop the run, so this
  // passes only if an operation without targets never asks for a free entry.
  fill_writers(20);
  Inst_tag& r = u->decode_buf[0].inst[0];
  r = plain(1, 0x1000);
  point(d->inst_2, r);
  sub_call(m::ifetch_unit::log_depend_regs_ctrl);
  for (int k = 0; k < 20; ++k) EXPECT_EQ(map->regs_written[0][k].reg, k);
}

// A ctrl record's pointer to an instruction record counts one reference to
// the record's container: moved within the fetch unit it keeps it, moved into
// the trace ring and back it hands it over each time.
TEST_F(Bookkeeping, ARecordPointerCountsOneReferenceToItsContainer) {
  Header* unit = header_of(u);
  Header* ring = model::decode::ring_header(*u);
  // With one shared header, the gain and the loss of a move would cancel out and the checks below
  // would mean nothing.
  ASSERT_NE(unit, ring);
  // Done before the counts are noted, so the ring's starting count already includes this pointer's
  // reference. That is why moving away must bring it to one less.
  model::decode::point(d->inst_2, *d, tr->I[0], ring);
  const std::int32_t unit_refs = unit->refcount;
  const std::int32_t ring_refs = ring->refcount;
  model::decode::point(d->inst_2, *d, u->decode_buf[0].inst[0], unit);
  EXPECT_EQ(unit->refcount, unit_refs + 1);
  EXPECT_EQ(ring->refcount, ring_refs - 1);
  // A move within the same container must leave the count at one more than the start; taking a
  // reference without giving back the old one would show as two more.
  model::decode::point(d->inst_2, *d, u->decode_buf[0].inst[3], unit);
  EXPECT_EQ(d->inst_2.addr, &u->decode_buf[0].inst[3]);
  EXPECT_EQ(d->inst_2.hdr, unit);
  EXPECT_EQ(unit->refcount, unit_refs + 1);
  model::decode::point(d->inst_2, *d, tr->I[1], ring);
  EXPECT_EQ(d->inst_2.addr, &tr->I[1]);
  EXPECT_EQ(unit->refcount, unit_refs);
  EXPECT_EQ(ring->refcount, ring_refs);
}

TEST_F(Bookkeeping, TheTwentyFirstLoggedTargetStopsTheRun) {
  fill_writers(20);
  Inst_tag& r = u->decode_buf[0].inst[0];
  r = writer(1, 14, 0, 3);
  point(d->inst_2, r);
  // The statement runs in a child process, and only its standard error is matched. dup2 sends the
  // child's standard output there as well, and the parent's streams stay as they were.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        sub_call(m::ifetch_unit::log_depend_regs_ctrl);
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

// A buffer's ring slot by its running number, on both sides of each wrap and
// at the lowest numbers the unsigned remainder covers.
TEST(BufferSlot, IsTheRingIndexOfTheRunningNumber) {
  constexpr std::int64_t n = model::decode::kRules.buffers;
  // The cast comes before the minus sign so that the negation is done in a signed type and gives a
  // negative number.
  const auto lowest = -static_cast<std::int64_t>(model::decode::kSlotBias);
  // -1 and 0, n - 1 and n, 2n - 1 and 2n, and -n - 1 and -n are neighbours across a wrap. 1 << 40
  // checks a running number too large for 32 bits.
  for (const std::int64_t k : {std::int64_t{-1}, std::int64_t{0}, n - 1, n, 2 * n - 1, 2 * n, -n, -n - 1,
                               std::int64_t{1} << 40, lowest, lowest + 1})
    EXPECT_EQ(model::decode::buffer_slot(k), model::ring_index(k, n)) << k;
}

}  // namespace
}  // namespace decode_test
