// SRQ entries: the first free entry is taken and filled from the store's
// record and instruction word; a full queue stops the run; a store flushed
// in the pipe frees its entry and gives back the occupancy counts it holds.
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "tests/model/lsu/store_pipe/store_fixture.hpp"

namespace store_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;

class SrqEntryTest : public StoreTest {
 protected:
  // addr_end is addr plus 7, an eight-byte store, so the effective end expected below is 0x2280 +
  // 7 = 0x2287. The image 0x90038008 holds opcode 36 in its top six bits, then RA 3 and the
  // displacement 0x8008, so a test that changes the opcode has to supply a matching image.
  model::inst& store_record() {
    model::inst& op = record();
    op.id = 500;
    op.gtag = 40;
    op.cmpl_index = 3;
    op.trace = 0;
    op.addr = 0x7654321;
    op.addr_end = 0x7654328;
    op.xaddr_a = 0x2280;
    op.addr_b = 0x99;
    op.iaddr = 0x1000;
    op.iaddr_d = 0x1004;
    op.opcode = 36;
    op.image = 0x90038008;
    return op;
  }
  // The index is read after the call because the call itself writes cmp_slot_num.
  model::LRQ_tag& taken(model::inst& op) {
    sub_call(m::fx_unit::get_cmp_slot_inst, op);
    return l1->SRQ[op.cmp_slot_num];
  }
};

TEST_F(SrqEntryTest, TheFirstFreeEntryFromZeroIsTakenAndPointedAt) {
  struct Case {
    std::int64_t busy;  // entries 0 .. busy-1 are taken
    std::int64_t expected;
  };
  for (const Case k : {Case{0, 0}, Case{2, 2}}) {
    // An iid of zero marks a free entry. Without this reset the entry taken in the previous case
    // would still be busy. With busy = 2, entries 0 and 1 are taken and the search ends at 2.
    for (auto& e : l1->SRQ) e.iid = 0;
    for (std::int64_t i = 0; i < k.busy; ++i) l1->SRQ[i].iid = 1;
    model::inst& op = store_record();
    model::LRQ_tag& e = taken(op);
    EXPECT_EQ(op.cmp_slot_num, k.expected);
    EXPECT_EQ(op.cmp_slot_held.addr, &l1->SRQ[k.expected]);
    EXPECT_EQ(op.cycle_srq, last_cycle());
    EXPECT_EQ(e.iid, 500);
    EXPECT_EQ(e.tstamp, last_cycle());
  }
}

TEST_F(SrqEntryTest, TheEntryCarriesTheStoresAddressesTagsAndForm) {
  model::inst& op = store_record();
  model::LRQ_tag& e = l1->SRQ[0];
  // Leftovers other than zero, so that the zero checks below fail if taking the entry does not
  // clear these fields.
  e.start = e.in_sdq = e.ld_hit_st = e.post_pipe = 7;  // from an earlier owner
  taken(op);
  // 0x7654321 becomes 0x4321 under the four-thread build's mask and 0x54321 under the other one.
  const std::int64_t page = kFour ? 0xffff : 0xfffff;
  EXPECT_EQ(e.gtag, 40);
  EXPECT_EQ(e.start, 0);
  EXPECT_EQ(e.in_sdq, 0);
  EXPECT_EQ(e.ld_hit_st, 0);
  EXPECT_EQ(e.post_pipe, 0);
  EXPECT_EQ(e.start0, 0x7654321 & page);
  EXPECT_EQ(e.end0, 0x7654328 & page);
  EXPECT_EQ(e.start1, 0x321);
  EXPECT_EQ(e.end1, 0x328);
  EXPECT_EQ(e.tag2, 0x99);
  EXPECT_EQ(e.cache_index, 5);
  EXPECT_EQ(e.cmpl_slot, 3);
  EXPECT_EQ(e.ea_start0, 0x2280);
  EXPECT_EQ(e.ea_end0, 0x2287);  // the last byte's effective address
  EXPECT_EQ(e.ea_start1, 0x280);
  EXPECT_EQ(e.ea_end1, 0x287);
  EXPECT_EQ(e.iaddr, 0x1000);
  EXPECT_EQ(e.iaddr_d, 0x1004);
  EXPECT_EQ(e.RA, 3);
}

TEST_F(SrqEntryTest, FormsDisplacementsBarriersAndTheCheckpointThread) {
  struct Case {
    const char* name;
    std::int64_t opcode, opcode_ext, image, etype;
    std::int64_t form, rb, displacement, barrier, trace_cpr;
  };
  // The expected fields can be read off the image. 0xf803800b ends in 0x800b, and clearing its low
  // two bits gives 0x8008. The low half of 0x7c03592e is 0x592e, whose top five bits are 11, the
  // RB. A displacement of 0x8008 would be negative with sign extension; the entry keeps it as a
  // positive number.
  const Case cases[] = {
      {"D-form, no sign extension", 36, 0, 0x90038008, 0x20, 0, 0, 0x8008, 0, 0},
      {"DS-form drops the low two bits", 62, 0, 0xf803800b, 0x20, 2, 0, 0x8008, 0, 0},
      {"X-form", 31, 151, 0x7c03592e, 0x20, 1, 11, 0, 0, 0},
      {"sync", 31, 598, 0x7c0304ac, 0x20000, 1, 0, 0, 1, 0},
      {"31/854", 31, 854, 0x7c0306ac, 0x20000, 1, 0, 0, 2, 0},
      {"extended opcode 9999", 36, 9999, 0x90038008, 0x20, 0, 0, 0x8008, 0, 9999},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    l1->SRQ[0].iid = 0;
    model::inst& op = store_record();
    op.opcode = k.opcode;
    op.opcode_ext = k.opcode_ext;
    op.image = k.image;
    op.etype = k.etype;
    const model::LRQ_tag& e = taken(op);
    EXPECT_EQ(e.form, k.form);
    EXPECT_EQ(e.RA, 3);
    EXPECT_EQ(e.RB, k.rb);
    EXPECT_EQ(e.displacement, k.displacement);
    EXPECT_EQ(e.barrier, k.barrier);
    EXPECT_EQ(e.trace_cpr, k.trace_cpr);
  }
}

TEST_F(SrqEntryTest, AFullQueueStopsTheRun) {
  for (auto& e : l1->SRQ) e.iid = 1;
  l1->store_q_used = 37;
  model::inst& op = store_record();
  probe_target = m::fx_unit::get_cmp_slot_inst;
  T_inject(&op, fxu, model::method_fn(m::fx_unit::lsu_load_inst), 1.0);
  EXPECT_EXIT(run_until_stop(now() + 1), testing::ExitedWithCode(1), " ran at of srqs\\?\\?\\? number used 37 ");
}

TEST_F(SrqEntryTest, AFlushFreesTheEntryAndLowersTheCountsOfACountedStoreOnly) {
  for (const std::int64_t uses : {0, 1}) {
    SCOPED_TRACE(uses);
    model::inst& op = store_record();
    taken(op);
    op.uses_a_srq = uses;
    op.stage = 3;
    op.trace_grup = 0;
    const auto counts = [this] {
      const model::Complete_tag& t = l1->complete[0];
      // The order matters: the loop below takes the first six as lowered by the flush and the
      // seventh, r_srq_used_cmpl, as untouched.
      return std::array<std::int64_t, 7>{l1->store_q_used, l1->r_store_q_used, t.srq_used, t.srq_used_trg,
                                         t.r_srq_used, t.r_srq_used_trg, t.r_srq_used_cmpl};
    };
    const auto before = counts();
    // Read anew in each pass, since the statistic keeps the count of the pass before. Stage 3
    // counts in column 3 - 1 = 2.
    const std::int64_t flushed = st->POWER_LSU_ST[0][2][2].count;
    sub_call(m::fx_unit::flush_store_inst, op);
    EXPECT_EQ(l1->SRQ[op.cmp_slot_num].iid, 0);
    EXPECT_EQ(st->POWER_LSU_ST[0][2][2].count, flushed + 1);
    const auto after = counts();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(after[i], before[i] - uses) << "count " << i;
    EXPECT_EQ(after[6], before[6]);  // the completed stores' count
  }
}

TEST_F(SrqEntryTest, AFlushInTheIssueCycleCountsInTheFirstColumn) {
  model::inst& op = store_record();
  taken(op);
  // The unsigned 0 - 1 is 2^64 - 1, or 2^32 - 1 in 32 bits, both multiples of 15, so the column is
  // 0. A signed remainder would give -1, an index before the array.
  op.stage = 0;  // (0 - 1) mod 15 on unsigned numbers
  sub_call(m::fx_unit::flush_store_inst, op);
  EXPECT_EQ(st->POWER_LSU_ST[0][2][0].count, 1);
}

}  // namespace
}  // namespace store_test
