// The four-thread core's FX/LS issue test: the address-partner checks and the
// probe without probe mode.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

// False means not busy, so no refusal in these tests can come from this check.
bool unit_free(kernel::Ctx) { return false; }
// The initialiser does the replacement during static initialisation, before a test body calls the
// issue test.
const bool replaced = model::replace_method_for_test<&unit_free>(m::mapper::check_fx_unit_busy_inst);

// SetUp builds a store-data operation (access 2) dispatched at cycle 10, long before the cycles
// tested, and its address partner in slot 20 of queue 0. A nonzero iid marks that slot as
// occupied.
class FxIssueTestFour : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
    op->cmpl_index = 3;
    op->fxu = 1;
    op->access = 2;
    op->issue_flag = 0x200;
    op->a = 20;
    op->cycle_dispatched = 10;
    partner = &fx_entry(*map, 0, 20);
    partner->iid = 55;
  }
  bool passes_at(std::int64_t cycle) { return call_at(cycle, m::mapper::test_fx_issue_inst, op) == 1; }

  model::inst* op = nullptr;
  model::Fx_slot_tag* partner = nullptr;
};

// Rows run at cycles 50 to 54. The first two have the partner issued at 49, one and two cycles
// back, and are the two refusals counted under reason 34.
TEST_F(FxIssueTestFour, AStoreDataWaitsWhileItsAddressPartnerIssuedOneOrTwoCyclesAgo) {
  struct Row {
    std::int64_t issued_ago;  // -1: never issued
    bool passes;
  };
  std::int64_t now = 50;
  for (const Row& r : {Row{1, false}, Row{2, false}, Row{0, true}, Row{3, true}, Row{-1, true}}) {
    SCOPED_TRACE(r.issued_ago);
    partner->last_issue_time = r.issued_ago < 0 ? 0 : now - r.issued_ago;
    EXPECT_EQ(passes_at(now), r.passes);
    ++now;
  }
  EXPECT_EQ(map->cmpl[3].stall_reason[100 % 16].why[34].count, 2);
  partner->last_issue_time = now - 1;
  partner->iid = 0;  // left the queue
  EXPECT_TRUE(passes_at(now));
  partner->iid = 55;
  // now is 55 here, so the call at 56 comes two cycles after the partner's issue at 54, which
  // would refuse. The dispatch at 53, three cycles back, lifts the check.
  op->cycle_dispatched = now - 2;  // dispatched within three cycles
  EXPECT_TRUE(passes_at(now + 1));
}

TEST_F(FxIssueTestFour, TheProbeAppliesOnlySerialisationAndTheSourceTest) {
  op->access = 0;
  op->issue_flag = 0;
  map->fx_unit[1][0].free_time = 1000;  // a busy unit does not matter to the probe
  op->serialize = 1;
  map->complete[0].last_cmpl_time = 40;
  map->cmpl[3].sub_gid[0].gid = 7;
  map->complete[0].cur_gtag = 7;
  // The last completion was at 40: six cycles later is too early, seven is enough. Group 7 is next
  // to complete, so only the wait decides.
  EXPECT_EQ(call_at(46, m::mapper::test_fx_ready_inst, op), 0);
  EXPECT_EQ(call_at(47, m::mapper::test_fx_ready_inst, op), 1);
  // The probe must clear its mode flag on return, or the next real issue test would run as a
  // probe.
  EXPECT_EQ(map->check_fx_ready_on, 0);
}

}  // namespace
}  // namespace operands_test
