// The register reuse of a dispatch group across its swap-marked slots, and
// the flush stamp of a load-miss queue entry.
#include <gtest/gtest.h>

#include <string>

#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;
constexpr std::int64_t kNone = 1000;

class AssessSwapTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    map = instance<model::mapper>("MAP");
    group = &map->grup[0][0];
    for (model::Grup_reg_tag& r : group->reg) r = {0, {{kNone}, {kNone}, {kNone}}};
  }
  // Slot s's operation reads a, b, c and writes d, e, f.
  void assess(std::int64_t s, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t e,
              std::int64_t f) {
    model::inst* op = start<model::inst>(m::mapper::assess_swap_inst, map);
    ptr_assign(&op->my_grup, header_of(op), group, header_of(map));
    op->groop_slot = s;
    op->reg_read_A = a;
    op->reg_read_B = b;
    op->reg_read_C = c;
    op->reg_write_A = d;
    op->reg_write_B = e;
    op->reg_write_C = f;
    run_cycles(1);
  }
  std::int64_t written(int s, int k) const { return group->reg[s].write[k].num; }
  model::mapper* map = nullptr;
  model::Grup_tag* group = nullptr;
};

TEST_F(AssessSwapTest, ASourceCountsOnceForEachSwapMarkedEarlierSlotThatWritesIt) {
  struct Case {
    const char* what;
    bool swaps;  // slots 0 to 2 marked as swaps
    std::int64_t permute, nopermute;
  };
  for (const Case& k : {Case{"no swaps", false, 0, 0}, Case{"swaps", true, 1 + 1, 1 + 1}}) {
    SCOPED_TRACE(k.what);
    restart();
    for (int s = 0; s < 3; ++s) group->reg[s].swap = k.swaps ? 1 : 0;
    assess(0, 950, 950, 950, 3, 4, 3);
    assess(1, 3, 950, 950, 5, 950, 950);  // slot 0's r3, which it writes twice: once
    assess(2, 5, 9, 950, 6, 950, 950);    // slot 1's r5
    assess(3, 6, 4, 950, 7, 950, 950);    // slot 2's r6, then slot 0's r4
    EXPECT_EQ(group->permute, k.permute);
    EXPECT_EQ(group->nopermute, k.nopermute);
    EXPECT_EQ(written(0, 0) + written(0, 1) + written(0, 2), 3 + 4 + 3);
    EXPECT_EQ(written(3, 0), 7);
    EXPECT_EQ(written(3, 1) + written(3, 2), 2 * kNone);
  }
}

TEST_F(AssessSwapTest, ALaterSlotsTargetRetiresTheEarlierSlotsTargetOfTheSameRegister) {
  assess(0, 950, 950, 950, 3, 4, 3);
  assess(1, 950, 950, 950, 3, 950, 950);  // the first r3 of slot 0 only
  EXPECT_EQ(written(0, 0), kNone);
  EXPECT_EQ(written(0, 2), 3);
  assess(2, 950, 950, 950, 4, 3, 950);  // slot 0's r4 and r3, then slot 1's r3
  EXPECT_EQ(written(0, 1) + written(0, 2), 2 * kNone);
  EXPECT_EQ(written(1, 0), kNone);
  assess(3, 950, 950, 950, 4, 950, 950);  // slot 3 retires nothing
  EXPECT_EQ(written(2, 0), 4);
}

TEST_F(AssessSwapTest, ASlotPastFourWithARegisterTargetIsARuntimeErrorWithoutOneItOnlyClearsItsTargets) {
  group->reg[5].write[1].num = 12;
  assess(5, 1, 2, 3, 900, 950, 999);
  EXPECT_EQ(written(5, 0) + written(5, 1) + written(5, 2), 3 * kNone);
  model::inst* op = start<model::inst>(m::mapper::assess_swap_inst, map);
  ptr_assign(&op->my_grup, header_of(op), group, header_of(map));
  op->groop_slot = 4;
  op->reg_write_A = 8;
  EXPECT_EXIT(run_until_stop(static_cast<std::int64_t>(now())), testing::ExitedWithCode(1),
              "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(AssessSwapTest, TheFlushStampWritesTheCycleIntoItsLoadMissQueueEntry) {
  auto* l1 = instance<model::L1Dcache>("L1D");
  run_cycles(6);
  start<model::gpsctrlx>(m::mapper::L1_5_flush_lhx_gpsctrlx, map)->a = 5;
  run_cycles(1);
  EXPECT_EQ(l1->LMQ[5].flush_lhx_t, 6);
  start<model::gpsctrlx>(m::mapper::L1_5_flush_lhx_gpsctrlx, map)->a = 16;
  EXPECT_EXIT(run_until_stop(static_cast<std::int64_t>(now())), testing::ExitedWithCode(1),
              "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
