// The entry of dispatched floating-point and VSX ops into the FP/VSX queue.
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/issue/entry_stand_ins.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

constexpr bool kFour = CORVANE_THREADS == 4;

using entry::assigned;
using entry::waiting;

const bool replaced = entry::replace_entry_methods(m::mapper::await_fp_issue_inst);

class FpQueueEntry : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    entry::clear_records();
    map->grup_fp_issue_q_start = 9;
    own_ = &map->gpr_rename[0][0];
  }

  // Enters a floating-point op of the given id in the next cycle, with a
  // first source; `prepare` sets the rest.
  template <class Prepare>
  model::inst* enter(std::int64_t id, Prepare prepare) {
    return run_on_op(m::mapper::route_fp_ops_inst, ++cycle_, [&](model::inst& op) {
      op.id = id;
      op.trace = 1;
      op.etype = 2LL << 28;
      op.groop_slot = 5;
      ptr_assign(&op.read[0].rename, header_of(&op), own_, header_of(map));
      op.read[0].inst_wid = 3;
      prepare(op);
    });
  }

  // The address half of a split store in the FX/LS queue.
  void address_half(int p, std::int64_t id, model::Rename_entry_tag& source) {
    // Half 0 is the load-store half of the FX/LS queue, where the entry looks for a store's
    // address part.
    model::Fx_slot_tag& e = fx_entry(*map, 0, p);
    e.iid = id;
    e.trace_iss = 1;
    ptr_assign(&e.read[0].rename, header_of(map), &source, header_of(map));
    e.read[0].inst_wid = 8;
  }

  std::int64_t cycle_ = 10;
  model::Rename_entry_tag* own_ = nullptr;  // the op's own first source
};

TEST_F(FpQueueEntry, AnOpTakesThePlaceItsGroupNamesAndWaitsThere) {
  map->all_side_count[1].count = 4;
  model::inst* op = enter(30, [](model::inst& o) {
    o.myside = 2;
    o.myhalf = 1;
    o.gtag = 6;
    o.complex = 10;
    o.serialize = 1;
    o.vmx_type = 3;
    o.iaddr = 0x4000;
    o.opcode = 63;
    o.opcode_ext = 18;
    o.cycle_dispatched = 11;
  });
  EXPECT_EQ(map->grup_fp_issue_q_start, 8);
  const model::Fp_slot_tag& f = map->fp_slot[9];
  EXPECT_EQ(f.iid, 30);
  EXPECT_EQ(f.iid_orig, 30);
  EXPECT_EQ(f.trace_iss, 1);
  EXPECT_EQ(f.side, 2);
  EXPECT_EQ(f.half, 1);
  EXPECT_EQ(f.slot, kFour ? 0 : 1);
  EXPECT_EQ(f.gtag, 6);
  EXPECT_EQ(f.complex, 10);
  EXPECT_EQ(f.vmx_type2, 3);
  EXPECT_EQ(f.tstamp, 11);
  EXPECT_EQ(f.iiaddr, 0x4000);
  EXPECT_EQ(f.oopcode_ext, 18);
  EXPECT_EQ(f.read[0].rename.addr, own_);
  EXPECT_EQ(f.read[0].inst_wid, 3);
  EXPECT_EQ(map->serializer_count, 1);
  EXPECT_EQ(op->cycle_dispatch, 11);
  EXPECT_EQ(op->z, 9);
  EXPECT_EQ(waiting, std::vector<std::int64_t>{30});
  EXPECT_EQ(assigned, kFour ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{30});
  EXPECT_EQ(op->uniq_order, kFour ? 4 : 2);  // four threads: the half's count, which rises
  EXPECT_EQ(map->all_side_count[1].count, kFour ? 5 : 4);
}

// An op entered while the manager finds the queue empty is counted by the
// manager in the next cycle.
TEST_F(FpQueueEntry, AnOpEnteredIntoAnEmptyQueueIsCountedByTheManager) {
  map->block_fp_issue_start = 0;  // no selection: the op only waits
  map->block_fp_issue_end = 1000;
  reach(cycle_);
  start_on_op(m::mapper::route_fp_ops_inst, [](model::inst&) {});
  run_cycles(2);
  EXPECT_EQ(map->fpq_empty_in_a_row, 2);
  // The manager's cycles moved the clock past cycle_, so it is brought level before enter() adds
  // its one.
  cycle_ = static_cast<std::int64_t>(now());
  enter(30, [](model::inst&) {});
  run_cycles(1);
  EXPECT_EQ(out->temp_q_count[model::all_threads_row()].count, 1);
  EXPECT_EQ(map->fpq_empty_in_a_row, 0);
}

TEST_F(FpQueueEntry, ATakenPlaceMovesTheEntriesAboveItUpByFour) {
  map->grup_fp_issue_q_start = 0;
  map->fp_slot[0].iid = 77;
  map->fp_slot[4].iid = 78;
  // A second field on id 78 shows that the shift moves the whole record and not just the id.
  map->fp_slot[4].complex = 11;
  testing::internal::CaptureStderr();
  enter(30, [](model::inst&) {});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " dispatched id 30 groop_slot 5 1st entry occ.!! time 11.000000\n");
  EXPECT_EQ(map->fp_slot[0].iid, 30);
  EXPECT_EQ(map->fp_slot[4].iid, 77);
  // Id 78 has to leave place 4 before 77 arrives there, so the chain 0, 4, 8 keeps both.
  EXPECT_EQ(map->fp_slot[8].iid, 78);
  EXPECT_EQ(map->fp_slot[8].complex, 11);
  EXPECT_EQ(map->grup_fp_issue_q_start, -1);
}

TEST_F(FpQueueEntry, APlaceNoShiftFreesStopsTheRun) {
  map->grup_fp_issue_q_start = 8;
  // Each fourth place from 8 to 108 is taken, and 108 + 4 = 112 lies past the last place, 111, so
  // the chain has no free end. The message names id 1008, the occupant of place 8.
  for (int p = 8; p <= 108; p += 4) map->fp_slot[p].iid = 1000 + p;  // place 108 has no place four above
  EXPECT_EXIT(enter(30, [](model::inst&) {}), testing::ExitedWithCode(1),
              "0 fpu !!!!!!!! id 30 sees groop_slot 5 id 1008 time 11");
}

TEST_F(FpQueueEntry, TheDataHalfOfASplitStoreReadsThroughItsAddressHalf) {
  model::Rename_entry_tag& agen = map->gpr_rename[0][1];
  model::Rename_entry_tag& first = map->gpr_rename[0][2];
  address_half(0, 5, first);
  // The address half carries the id just below its data half's: op 30 finds 29 at position 40. Id
  // 5 at position 0 matches no op here and serves only the wrong-path case, which falls back to
  // entry 0.
  address_half(40, 29, agen);
  struct Case {
    const char* what;
    std::int64_t id, issue_flag;
    const model::Rename_entry_tag* source;
    std::int64_t read_from_unit;
  };
  const Case cases[] = {
      {"its address half", 30, 0, kFour ? own_ : &agen, kFour ? 4 : 0},
      {"a store that is not split", 30, 0x40, own_, 4},
      {"a wrong-path op without one reads entry 0", 800000100, 0, kFour ? own_ : &first, kFour ? 4 : 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    map->grup_fp_issue_q_start = 9;
    // The case before left its op in place 9; without the reset this entry would shift it up and
    // print the occupied message.
    map->fp_slot[9] = {};
    enter(k.id, [&](model::inst& op) {
      op.access = 2;
      op.issue_flag = k.issue_flag;
      op.read_from_unit = 4;
    });
    EXPECT_EQ(map->fp_slot[9].read[0].rename.addr, k.source);
    // Taking the address half's source also clears read_from_unit; an op that keeps its own source
    // keeps the 4.
    EXPECT_EQ(map->fp_slot[9].read_from_unit, k.read_from_unit);
  }
  // With four threads the cases above keep the op's own source, so the failing search is tested
  // only without them.
  if (kFour) return;
  map->grup_fp_issue_q_start = 9;
  map->fp_slot[9] = {};
  // No entry holds id 49. The three cases used cycles 11 to 13, so this entry runs at 14; adding a
  // case changes the message.
  EXPECT_EXIT(enter(50, [](model::inst& op) { op.access = 2; }), testing::ExitedWithCode(1),
              "fp store data id 50 trace 1 can't find its agen in the FXQ at 14");
}

}  // namespace
}  // namespace issue_test
