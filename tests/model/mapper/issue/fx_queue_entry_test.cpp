// The entry of dispatched ops into the FX/LS issue queue.
#include <vector>

#include "kernel/method.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "tests/model/mapper/issue/entry_stand_ins.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;

constexpr bool kFour = CORVANE_THREADS == 4;

using entry::assigned;
using entry::waiting;

bool simple = false;
bool simple_stand_in(Ctx) { return simple; }

const bool replaced = entry::replace_entry_methods(m::mapper::await_fx_issue_inst) &&
                      model::replace_method_for_test<&simple_stand_in>(m::mapper::test_fx_issue_simple_inst);

class FxQueueEntry : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    entry::clear_records();
    simple = false;
    map->grup_fx_issue_q_start = 50;
  }

  // Enters an op of the given id in the next cycle; `prepare` sets the rest.
  template <class Prepare>
  model::inst* enter(std::int64_t id, Prepare prepare) {
    return run_on_op(m::mapper::route_fx_ops_inst, ++cycle_, [&](model::inst& op) {
      op.id = id;
      op.etype = 4LL << 28;
      ptr_assign(&op.mailbox, header_of(&op), &out->mail[id], header_of(out));
      prepare(op);
    });
  }

  void source(model::inst& op, int k, model::Rename_entry_tag& r) {
    ptr_assign(&op.read[k].rename, header_of(&op), &r, header_of(map));
  }

  std::int64_t cycle_ = 10;
};

TEST_F(FxQueueEntry, TheOpsOfACrackedStoreShareAPositionAndTheSecondTakesTheFirstsSources) {
  model::Rename_entry_tag& address = map->gpr_rename[0][1];
  model::Rename_entry_tag& data = map->gpr_rename[0][2];
  enter(10, [&](model::inst& op) {
    op.etype |= 0x20;
    op.fxu = 0;
    op.groop_slot = 4;
    source(op, 0, address);
  });
  EXPECT_EQ(map->grup_fx_issue_q_start, 50);
  model::inst* second = enter(11, [&](model::inst& op) {
    op.fxu = 1;
    op.access = 2;
    op.trace = 1;
    op.reg_write_A = 31;
    op.reg_write_B = 200;
    op.reg_write_C = 905;
    source(op, 0, data);
  });
  EXPECT_EQ(map->grup_fx_issue_q_start, 49);
  const model::Fx_slot_tag& e = fx_entry(*map, 1, 50);
  EXPECT_EQ(fx_entry(*map, 0, 50).iid, 10);
  EXPECT_EQ(e.iid, 11);
  EXPECT_EQ(e.trace_iss, 1);
  EXPECT_EQ(e.read[0].rename.addr, &address);
  EXPECT_EQ(e.gpr_writes, 1);
  EXPECT_EQ(e.exec.addr, &out->mail[11]);
  EXPECT_EQ(out->mail[11].go, 2);
  EXPECT_EQ(second->z, 50);
  EXPECT_EQ(second->x, 1);
  EXPECT_EQ(waiting, (std::vector<std::int64_t>{10, 11}));
  EXPECT_EQ(assigned, kFour ? std::vector<std::int64_t>{} : (std::vector<std::int64_t>{10, 11}));
  EXPECT_EQ(e.slot, kFour ? 0 : 1);
  if (kFour) EXPECT_EQ(second->uniq_order, 0);  // the second of a pair shares the first's order
}

// A free position keeps the pointers its last entry left; the new entry's
// take their place, each counted in its target: the mailbox stays in the
// statistics, the L1 cache loses three stale pointers and gains one source.
TEST_F(FxQueueEntry, AnEntrysPointersReplaceTheStaleOnesCountedInTheirTargets) {
  model::Fx_slot_tag& e = fx_entry(*map, 1, 50);
  ptr_assign(&e.exec, header_of(map), &out->mail[3], header_of(out));
  ptr_assign(&e.read[0].rename, header_of(map), &l1d->LMQ[1], header_of(l1d));
  ptr_assign(&e.read[1].rename, header_of(map), &l1d->LMQ[2], header_of(l1d));
  ptr_assign(&e.issue_srq_held, header_of(map), &l1d->LMQ[3], header_of(l1d));
  const std::int32_t out_refs = header_of(out)->refcount, l1d_refs = header_of(l1d)->refcount;
  model::Rename_entry_tag& r = map->gpr_rename[0][1];
  enter(12, [&](model::inst& op) {
    op.fxu = 1;
    source(op, 0, r);
    ptr_assign(&op.read[2].rename, header_of(&op), &l1d->LMQ[5], header_of(l1d));
  });
  EXPECT_EQ(e.exec.addr, &out->mail[12]);
  EXPECT_EQ(e.read[0].rename.addr, &r);
  EXPECT_EQ(e.read[1].rename.hdr, nullptr);
  EXPECT_EQ(e.read[2].rename.addr, &l1d->LMQ[5]);
  EXPECT_EQ(e.issue_srq_held.hdr, nullptr);
  // The op's own mailbox and third source count too.
  EXPECT_EQ(header_of(out)->refcount - out_refs, 1);
  EXPECT_EQ(header_of(l1d)->refcount - l1d_refs, -3 + 1 + 1);
}

// A half no op has taken is left out of the compaction's copies, which would
// change nothing there: the first op placed in it moves with its position.
TEST_F(FxQueueEntry, TheFirstOpPlacedInAHalfMovesWithItsPosition) {
  model::issue::rebuild_fx_taken(*map);
  ASSERT_TRUE(model::issue::fx_taken(*map).untouched[0]);
  enter(10, [](model::inst& op) { op.fxu = 0; });
  model::issue::compact_fx_queue(*map, header_of(map));
  EXPECT_EQ(fx_entry(*map, 0, 60).iid, 10);  // ten up from 50
  EXPECT_EQ(fx_entry(*map, 0, 60).exec.addr, &out->mail[10]);
  EXPECT_EQ(fx_entry(*map, 0, 50).iid, 0);
  EXPECT_TRUE(model::issue::fx_taken(*map).untouched[1]);
}

// The counts of entries naming each id's low byte, kept by the placements,
// are those built from the entries: with two entries of one id, with an id
// sharing another's byte in the other half, and with the second op of a pair
// taking the first's entry of the same half.
TEST_F(FxQueueEntry, ThePlacementsKeepTheHolderCountsAsBuiltFromTheEntries) {
  model::issue::rebuild_fx_taken(*map);
  const auto place = [&](std::int64_t id, std::int64_t fxu, std::int64_t trace, std::int64_t etype,
                         std::int64_t access) {
    enter(id, [&](model::inst& op) {
      op.fxu = fxu;
      op.trace = trace;
      op.etype |= etype;
      op.access = access;
    });
  };
  place(40, 0, 0, 0, 0);
  place(40, 0, 1, 0, 0);
  place(296, 1, 0, 0, 0);
  place(60, 0, 0, 0x20, 0);  // starts a pair: the next op takes its position
  place(61, 0, 0, 0, 2);
  EXPECT_EQ(fx_entry(*map, 0, 47).iid, 61);
  model::issue::FxTaken& taken = model::issue::fx_taken(*map);
  EXPECT_FALSE(taken.sole_holder(0, 40));
  EXPECT_TRUE(taken.sole_holder(1, 296));
  EXPECT_FALSE(taken.sole_holder(0, 60));
  EXPECT_TRUE(taken.sole_holder(0, 61));
  const auto kept = taken.holders;
  model::issue::rebuild_fx_taken(*map);
  EXPECT_TRUE(kept == taken.holders);
}

// The placements keep the mark that every entry's sources and SRQ claim
// point nowhere or into the mapper, as the entries would build it: an op
// whose sources and claim point into the mapper keeps it; a source or the
// claim pointing elsewhere clears it, and it stays cleared.
TEST_F(FxQueueEntry, ThePlacementsKeepTheMarkOfPointersIntoTheMapper) {
  struct Case {
    const char* name;
    int source;      // the source pointing into the L1 cache, or -1
    bool claim_out;  // the SRQ claim pointing into the L1 cache
  };
  const Case cases[] = {
      {"every pointer into the mapper", -1, false},
      {"the first source elsewhere", 0, false},
      {"the last source elsewhere", 4, false},
      {"the claim elsewhere", -1, true},
  };
  for (const Case& k : cases) {
    SetUp();
    SCOPED_TRACE(k.name);
    model::issue::rebuild_fx_taken(*map);
    ASSERT_TRUE(model::issue::fx_taken(*map).pointers_in_mapper);
    for (std::int64_t id : {10, 11})
      enter(id, [&](model::inst& op) {
        op.fxu = 1;
        for (int s = 0; s < 5; ++s) source(op, s, map->gpr_rename[0][s]);
        ptr_assign(&op.issue_srq_held, header_of(&op), &map->issue_srq[3], header_of(map));
        if (id == 11) return;  // the second brings pointers into the mapper only
        if (k.source >= 0) ptr_assign(&op.read[k.source].rename, header_of(&op), &l1d->LMQ[1], header_of(l1d));
        if (k.claim_out) ptr_assign(&op.issue_srq_held, header_of(&op), &l1d->LMQ[2], header_of(l1d));
      });
    const bool kept = model::issue::fx_taken(*map).pointers_in_mapper;
    EXPECT_EQ(kept, k.source < 0 && !k.claim_out);
    model::issue::rebuild_fx_taken(*map);
    EXPECT_EQ(kept, model::issue::fx_taken(*map).pointers_in_mapper);
  }
}

TEST_F(FxQueueEntry, OpcodeExtensions1014And86NeverStartAPair) {
  for (std::int64_t ext : {1014, 86})
    enter(20 + ext, [&](model::inst& op) {
      op.etype |= 0x20;
      op.opcode = 31;
      op.opcode_ext = ext;
    });
  EXPECT_EQ(map->grup_fx_issue_q_start, 48);
}

TEST_F(FxQueueEntry, APositionStillHoldingAReleasedEntryIsTaken) {
  fx_entry(*map, 1, 50).iid = 999999998;
  EXPECT_EXIT(enter(30,
                    [](model::inst& op) {
                      op.access = 2;
                      op.arch_id = 3;
                      op.groop_slot = 5;
                    }),
              testing::ExitedWithCode(1), "0 fx !!!!!!!! id 30 arch 3 sees groop_slot 5 id 999999998 trace 0 time 11");
}

TEST_F(FxQueueEntry, TimingClassesAndTheAddressesOfSimpleLoadsAndStores) {
  struct Case {
    std::int64_t complex, access, groop_slot, cracked_to_1, ebusy, ewait;
  };
  const Case cases[] = {
      {0, 1, 2, 0, 1, 3},  {0, 2, 0, 0, 1, 2},  {0, 1, 4, 0, 1, 3}, {0, 1, 3, 1, 2, 3},
      {3, 0, 0, 0, 4, 4},  {4, 0, 0, 0, kFour ? 36 : 16, kFour ? 37 : 17},
      {5, 0, 0, 0, kFour ? 68 : 21, kFour ? 68 : 21},  {6, 0, 0, 0, 2, 2},
  };
  model::core& nest = *instance<model::core>("CORE");
  std::int64_t id = 40;
  for (const Case& k : cases) {
    nest = {};
    model::inst* op = enter(++id, [&](model::inst& o) {
      o.complex = k.complex;
      o.access = k.access;
      o.groop_slot = k.groop_slot;
      o.cracked_to_1 = k.cracked_to_1;
      o.addr = 0x1000;
      o.addr_b = 0x2000;
    });
    EXPECT_EQ(op->ebusy, k.ebusy) << id;
    EXPECT_EQ(op->ewait, k.ewait) << id;
    EXPECT_EQ(fx_entry(*map, 0, op->z).ebusy, k.ebusy) << id;
    const bool load_in_slot_2 = k.access == 1 && k.groop_slot == 2;
    EXPECT_EQ(nest.load3_lower, load_in_slot_2 ? 0x1000 : 0) << id;
    EXPECT_EQ(nest.load3_upper, load_in_slot_2 ? 0x2000 : 0) << id;
    EXPECT_EQ(nest.store1_lower, k.access == 2 ? 0x1000 : 0) << id;
    EXPECT_EQ(nest.load4_lower, k.cracked_to_1 ? 0x1000 : 0) << id;
    EXPECT_EQ(nest.load1_lower + nest.load2_lower, 0) << id;  // group slot 4 writes nothing
  }
}

TEST_F(FxQueueEntry, DispatchCountersByPipeAndLoadStoreMark) {
  enter(50, [](model::inst& op) {
    op.fxu = 1;
    op.issue_flag = 0x200;
    op.trace = 1;
    op.serialize = 1;
    op.spr_usage = 2;
    op.spr_group = 1;
  });
  EXPECT_EQ(map->fx_issue_fxu, 1);
  EXPECT_EQ(map->dispatch[1].fx_issue_fxu, 1);
  EXPECT_EQ(map->lsu_eligible, 1);
  EXPECT_EQ(map->fxu_eligible, 0);
  EXPECT_EQ(map->serializer_count, 1);
  EXPECT_EQ(map->dispatch[1].spr_score_board[1].count, 1);
  simple = true;
  enter(51, [](model::inst& op) { op.fxu = 1; });
  EXPECT_EQ(map->fxu_eligible, 1);
  EXPECT_EQ(fx_entry(*map, 1, 49).simple_op, 1);
  enter(52, [](model::inst& op) { op.fxu = 0; });
  EXPECT_EQ(map->fx_issue_lsu, 1);
  EXPECT_EQ(map->lsu_eligible, 2);
}

}  // namespace
}  // namespace issue_test
