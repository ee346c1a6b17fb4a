// The dispatch-bypass claim: the place it writes for the third cycle after
// dispatch and the order fields of each kind of op.
#include <array>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;

constexpr bool kFour = CORVANE_THREADS == 4;
// What an order field holds when the op does not claim it; a fresh claim holds 0.
constexpr std::int64_t N = 999;

bool simple = false;  // the answer of the simple fixed-point test
bool simple_stand_in(Ctx) { return simple; }
// With the real test replaced, a case sets `simple` directly instead of building an op that would
// pass or fail it.
const bool replaced = model::replace_method_for_test<&simple_stand_in>(m::mapper::test_fx_issue_2_ls_inst);

// The order fields: any, lsu, lu, fxu, simple, stdata, stagen, fpu.
using Orders = std::array<std::int64_t, 8>;
// Gathering all eight fields lets a case compare them at once, so a field claimed by mistake fails
// it as surely as a missing one.
Orders orders(const model::Dsp_bypass_log_tag& e) {
  return {e.any_load_order, e.lsu_load_order, e.lu_load_order,  e.fxu_order,
          e.simple_fx_order, e.stdata_order, e.stagen_order, e.fpu_order};
}

class BypassClaim : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    simple = false;
  }

  // Starts the claim of an op of side `side` and op number `number`, to run
  // in the cycle now reached.
  template <class Prepare>
  model::inst* start_claim(std::int64_t id, std::int64_t side, std::int64_t number, Prepare prepare) {
    // The dispatch cycle is the current one, so a test must first reach the cycle it wants; the
    // claim then aims at that cycle plus 3.
    const auto cycle = static_cast<std::int64_t>(now());
    return start_question(m::mapper::log_dsp_bypass_inst, [&](model::inst& op) {
      op.id = id;
      op.trace = 1;
      op.myside = side;
      op.op_number = number;
      op.etype = 4LL << 28;
      op.fxu = 1;
      op.reg_write_A = 900;
      op.cycle_dispatched = cycle;
      // Runs last so that a case can override any of the defaults set above.
      prepare(op);
    });
  }
  model::inst* start_claim(std::int64_t id, std::int64_t side, std::int64_t number) {
    return start_claim(id, side, number, [](model::inst&) {});
  }
  // One claim in `cycle`; its answer.
  template <class Prepare>
  bool claim(std::int64_t cycle, std::int64_t id, std::int64_t side, std::int64_t number, Prepare prepare) {
    reach(cycle);
    model::inst* op = start_claim(id, side, number, prepare);
    // start_claim() only starts the question; its answer can be read after the cycle has run.
    run_cycles(1);
    return answer_to(op);
  }
  bool claim(std::int64_t cycle, std::int64_t id, std::int64_t side, std::int64_t number) {
    return claim(cycle, id, side, number, [](model::inst&) {});
  }
  // `target` is the cycle the claim is for, three after dispatch, and not the dispatch cycle
  // itself: a claim made at 10 is found with target 13, in row 5.
  model::Dsp_bypass_log_tag& place(int half, std::int64_t target, int number) {
    return map->dsp_bypass_log[half][target % 8][number];
  }
};

TEST_F(BypassClaim, AClaimTakesItsPlaceForTheThirdCycleAndReusesAStaleOne) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  // Side 3 belongs to half 1, as side 2 does below, while side 1 goes to half 0. Flag 0x20 is what
  // makes the claim blocked.
  EXPECT_TRUE(claim(10, 5, 3, 7, [](model::inst& op) {
    op.myslot = 2;
    op.uniq_order = 1;
    op.issue_flag = 0x20;
  }));
  const model::Dsp_bypass_log_tag& e = place(1, 13, 7);
  EXPECT_EQ(map->dsp_bypass_master[13 % 8].xtime, 13);
  EXPECT_EQ(e.xtime, 13);
  EXPECT_EQ(e.iid, 5);
  EXPECT_EQ(e.ttrace, 1);
  EXPECT_EQ(e.mmyside, 3);
  EXPECT_EQ(e.mmyslot, 2);
  EXPECT_EQ(e.uuniq_order, 1);
  EXPECT_EQ(e.ccycle_dispatch, 10);
  EXPECT_EQ(e.blocked, 1);
  EXPECT_EQ(e.selected, 0);
  // Cycle 21 falls in row 5 like cycle 13, so this is the entry `e` already refers to. The new
  // claim must clear the mark, and also the `blocked` left by op 5.
  place(1, 21, 7).selected = 1;  // the arbitration marked it
  reach(18);                      // eight cycles later: the same place, stale
  start_claim(6, 2, 7);
  // The same op number in the same cycle is no clash here, because the two halves have separate
  // places.
  start_claim(7, 1, 7);           // the other half
  run_cycles(1);
  EXPECT_EQ(e.iid, 6);
  EXPECT_EQ(e.xtime, 21);
  EXPECT_EQ(e.blocked, 0);
  EXPECT_EQ(e.selected, 0);
  EXPECT_EQ(place(0, 21, 7).iid, 7);
}

TEST_F(BypassClaim, TwoClaimsOfOnePlaceForOneCycleStopTheRun) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  reach(10);
  // Sides 2 and 3 share half 1, so both claims of op number 7 aim at cycle 13 and the place
  // [1][5][7]. The second finds `xtime` 13 already there, which makes the entry live instead of
  // stale.
  start_claim(5, 2, 7);
  start_claim(6, 3, 7);
  // The claims are started beforehand and only the cycle runs in the child process, where the
  // second claim ends it with code 1.
  EXPECT_EXIT(run_cycles(1), testing::ExitedWithCode(1),
              "ERROR: id 6 trace 1 found dsp_bypass_log\\[1\\]\\[5\\]\\[7\\] is taken by id 5 trace 1 at 10");
}

TEST_F(BypassClaim, OrderFieldsByKindOfOp) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  struct Case {
    const char* what;
    std::int64_t use_lsu_only, etype, fxu, access, issue_flag, reg_write_A, opcode_ext;
    bool simple;
    Orders expected;
  };
  constexpr std::int64_t kFx = 4LL << 28, kFp = 2LL << 28, kLs = 8LL << 28;
  // The answer of the simple test counts only for some ops: it is true for the FPU op and for the
  // op with flag 0x200, yet neither claims the simple field. With `use_lsu_only` 2 the etype bits
  // pick the load fields, and bit 8 or 12 takes the place of the any-load claim that bit 20 makes
  // alone. The same access of 2 claims the store-data field in mode 2 but not in mode 1.
  const Case cases[] = {
      {"an FPU op claims only the FPU", 0, kFp, 1, 0, 0, 900, 0, true, {N, N, N, N, N, N, N, 0}},
      {"a simple fixed-point op", 0, kFx, 1, 0, 0, 5, 0, true, {N, N, N, 0, 0, N, N, N}},
      {"a fixed-point op the LSUs take", 0, kFx, 1, 0, 0x200, 5, 0, true, {N, N, N, N, N, N, N, N}},
      {"a load", 0, kLs, 0, 1, 0, 5, 0, false, {0, 0, N, N, N, N, N, N}},
      {"an FPR load takes no LSU", 0, kLs, 0, 1, 0, 105, 0, false, {0, N, N, N, N, N, N, N}},
      {"an address generation", 0, kLs, 0, 0, 0, 900, 0, false, {N, 0, N, N, N, N, 0, N}},
      {"store data claims nothing by access", 1, kFx, 1, 2, 0, 900, 0, false, {N, N, N, 0, N, N, N, N}},
      {"bits 20 and 8: LU only", 2, kLs | 0x100100, 0, 1, 0, 5, 0, false, {N, N, 0, N, N, N, N, N}},
      {"bits 20 and 12: LSU", 2, kLs | 0x101000, 0, 1, 0, 5, 0, false, {N, 0, N, N, N, N, N, N}},
      {"bit 20 of an access-0 op 31/179", 2, kLs | 0x100000, 0, 0, 0, 5, 179, false, {0, N, N, N, N, N, N, N}},
      {"bit 12 without access: agen", 2, kLs | 0x1000, 0, 0, 0, 5, 0, false, {N, N, N, N, N, N, 0, N}},
      {"store data by etype", 2, kFx, 1, 2, 0, 900, 0, true, {N, N, N, 0, 0, 0, N, N}},
  };
  std::int64_t id = 100, cycle = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    out->use_lsu_only = k.use_lsu_only;
    simple = k.simple;
    model::Dsp_bypass_log_tag& e = place(0, cycle + 3, 4);
    // 0 would read as a claim, so a claim that failed to reset the fields it does not use would
    // show up in the comparison.
    e.lu_load_order = e.stdata_order = 0;  // what an earlier use left
    claim(cycle, ++id, 0, 4, [&](model::inst& op) {
      op.etype = k.etype;
      op.fxu = k.fxu;
      op.access = k.access;
      op.issue_flag = k.issue_flag;
      op.reg_write_A = k.reg_write_A;
      op.opcode = 31;
      op.opcode_ext = k.opcode_ext;
    });
    EXPECT_EQ(orders(e), k.expected);
    EXPECT_EQ(e.fpu_op, k.etype == kFp ? 1 : 0);
    // Eight cycles on, the target falls in row 5 again, so every case reuses the one place with
    // the previous case's entry in it, now stale.
    cycle += 8;
  }
}

// Each matching load kind claims its field in turn and says so.
TEST_F(BypassClaim, TheWideModeNamesEachLoadKindItClaims) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  // Mode 2 lets bits 20 and 8 of the etype each match in turn: the any-load claim is made and
  // printed first, then the LU claim replaces it. The final fields alone would not show that first
  // step, hence the look at the output.
  out->use_lsu_only = 2;
  out->issue_debug = 1;
  out->scroll_begin2 = 0;
  out->scroll_end2 = 1000;
  testing::internal::CaptureStderr();
  claim(10, 101, 0, 4, [](model::inst& op) {
    op.etype = (8LL << 28) | 0x100100;
    op.fxu = 0;
    op.access = 1;
    op.reg_write_A = 5;
  });
  const std::string err = testing::internal::GetCapturedStderr();
  const bool prints = kScrollPrints;
  // The printed index is the target cycle 13 and not its row 5. In a build without scroll prints
  // both texts must be absent.
  EXPECT_EQ(err.find("id 101 trace 1 any_load_order dsp_bypass_log[0][13][4]") != std::string::npos, prints) << err;
  EXPECT_EQ(err.find("id 101 trace 1 lu_load_order dsp_bypass_log[0][13][4]") != std::string::npos, prints) << err;
  EXPECT_EQ(orders(place(0, 13, 4))[0], N);
  EXPECT_EQ(orders(place(0, 13, 4))[2], 0);
}

TEST_F(BypassClaim, TheTargetCyclesArbitrationTakesAClaimMadeAfterItsRowsLastArbitration) {
  if (kFour) GTEST_SKIP() << "four threads have no bypass";
  // Cycles 5 and 13 share row 5. This first arbitration finds the row empty, and that result must
  // not hide the claim made later at cycle 10 from the arbitration at 13.
  run_on_op(m::mapper::sched_dsp_bypass_inst, 5, [](model::inst&) {});  // row 5 arbitrated, nothing live
  EXPECT_TRUE(claim(10, 5, 0, 7));  // for cycle 13, row 5 again
  run_on_op(m::mapper::sched_dsp_bypass_inst, 13, [](model::inst&) {});
  EXPECT_EQ(place(0, 13, 7).fxu_order, 1);
  EXPECT_EQ(place(0, 13, 7).selected, 1);
}

TEST_F(BypassClaim, AnOpWithoutAPlaceAndFourThreadsWriteNothing) {
  reach(10);
  // A half has places 0 to 31, so 32 and -1 lie just outside either end. With four threads an
  // ordinary number such as 3 must write nothing either.
  model::inst* claims[] = {start_claim(5, 0, kFour ? 3 : 32), start_claim(6, 0, -1)};
  run_cycles(1);
  // Having no place is not a refusal: the claim still answers true.
  for (model::inst* op : claims) EXPECT_TRUE(answer_to(op));
  for (const model::Xtime_tag& master : map->dsp_bypass_master) EXPECT_EQ(master.xtime, 0);
  // Every entry is checked, not just the expected places, because an index out of range could land
  // in a neighbouring row. The ids 5 and 6 are not 0, so a stray write of either would be seen.
  for (const auto& half : map->dsp_bypass_log)
    for (const auto& row : half)
      for (const model::Dsp_bypass_log_tag& e : row) EXPECT_EQ(e.iid, 0);
}

}  // namespace
}  // namespace issue_test
