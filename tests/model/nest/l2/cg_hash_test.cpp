// The L2 directory as a whole: the congruence-class hash, the presence test
// of a returning load's line, the clearing of prefetch marks and the
// invalidation of every line.
#include <cstdint>

#include "tests/model/nest/l15/record_caller.hpp"

namespace nest_test {
namespace {

// Runs the methods that work on the L2 directory as a whole and compares the classes they pick and
// the fields they change. Lines are planted directly in g->L2_dir, then a method is called either
// from the control unit or through a record that acts as its caller. The hash takes its address
// from g->lo_a and g->hi_a and leaves the class in g->a_cg, which the look-up tests read as well.
// With four threads there are 4096 classes and no hash, so the expected class depends on kFour.
constexpr bool kFour = CORVANE_THREADS == 4;

// The initializer registers the caller for ctrl records before the tests run; the prefetch
// clearing below is called through such a record.
const bool ctrl_caller = kernel::register_method<&record_caller<model::ctrl>>(
    kernel::type_id::gps, "nest_test_ctrl_caller", kernel::type_id::ctrl, 990113);

class WholeDirectory : public RecordCallTest {
 protected:
  // Sets just the valid bit and the tag; other fields keep their values. The returned reference is
  // the directory entry itself, so a test can set more fields and later see what the model did to
  // them.
  model::L2_dir_tag& hold(std::int64_t cg, int way, std::int64_t addr, std::int64_t haddr) {
    model::L2_dir_tag& e = g->L2_dir[cg][way];
    e.valid = 1;
    e.addrx = addr;
    e.Haddrx = haddr;
    return e;
  }
  std::int64_t present(std::int64_t t, std::int64_t addr, std::int64_t haddr) {
    auto* op = kept_record<model::inst>();
    op->addr = addr;
    op->addr_b = haddr;
    return call_with(t, m::check_L2_hit_inst, op);
  }
};

TEST_F(WholeDirectory, TheHashFoldsAddressBits20To29OntoClassBits3To12AndKeepsTheBank) {
  // The hash ends in a runtime error with four threads, so that is all there is to check in this
  // configuration.
  if (kFour) {
    EXPECT_EXIT((stdout_to_stderr(), call_at(10, m::hash_L2_cg_gpsctrlx)), testing::ExitedWithCode(1),
                "RUNTIME_CODE_ERROR\\) code 15");
    return;
  }
  const struct {
    std::int64_t lo, hi, cg;
  } cases[] = {
      {0x00100080, 0, 9},          // bits 7 to 19 give 1, bit 20 gives 8
      {0x000fff80, 5, 0x1fff},     // no high word changes the class
      {0x000fff80, -1, 0x1fff},
      {0x00000380, 0, 7},          // bank 7 ...
      {0x00100380, 0, 7 ^ 0x08},   // ... keeps it under bits 20 to 22
      {0x00500380, 0, 7 ^ 0x28},
      {0x00700380, 0, 7 ^ 0x38},
      {0x3ff00000, 0, 0x1ff8},     // bits 20 to 29 reach class bit 12
      {0xc0000080, 0, 1},          // bits 30 and 31 do not
  };
  std::int64_t t = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.lo << " high " << c.hi);
    call_at(++t, m::hash_L2_cg_gpsctrlx, [&](model::gpsctrlx&) {
      g->lo_a = c.lo;
      g->hi_a = c.hi;
    });
    EXPECT_EQ(g->a_cg, c.cg);
    // The fold starts at class bit 3, so the three bank bits must equal address bits 7 to 9
    // whatever bits 20 to 29 hold.
    EXPECT_EQ(g->a_cg & 7, c.lo >> 7 & 7);
    EXPECT_EQ(g->addr_begin, c.lo);
    EXPECT_EQ(context().r, c.cg);
    EXPECT_EQ(context().s, c.cg);
  }
}

TEST_F(WholeDirectory, ALoadsLineIsFoundInTheClassTheLookupsUse) {
  constexpr std::int64_t kLine = 0x12345680;  // bits 20 to 29 not all 0
  // Bits 7 to 19 of kLine give 0x8ad. Bits 20 to 29 are 0x123, shifted to class bit 3 they are
  // 0x918, and 0x8ad ^ 0x918 = 0x1b5.
  const std::int64_t cg = kFour ? 0x8ad : 0x1b5, plain = 0x8ad;
  hold(cg, 5, kLine, 3);
  // The offset 0x10 lies within the 128-byte line and still hits. Another high word or the next
  // line misses.
  EXPECT_EQ(present(10, kLine + 0x10, 3), 1);
  EXPECT_EQ(g->a_cg, cg);
  EXPECT_EQ(present(11, kLine, 4), 0);
  EXPECT_EQ(present(12, kLine + 0x80, 3), 0);
  g->L2_dir[cg][5].valid = 0;
  if (!kFour) hold(plain, 0, kLine, 3);  // the unhashed class is not looked at
  EXPECT_EQ(present(13, kLine, 3), 0);
  out->inf_L2 = 1;
  EXPECT_EQ(present(14, 0x5000, 9), 1);
}

TEST_F(WholeDirectory, ClearingPrefetchMarksTouchesOnlyValidLinesInState11) {
  const std::int64_t last = kFour ? 4095 : 8191;
  hold(0, 0, 0x000, 0).line_state = 11;
  hold(last, 7, 0x080, 0).line_state = 11;
  hold(3, 1, 0x180, 0).line_state = 10;
  // The state matches but the entry is not valid, so it has to keep its 11.
  g->L2_dir[4][2].line_state = 11;  // invalid
  auto* agent = kept_record<model::ctrl>();
  EXPECT_EQ(call_with(10, m::clear_L2_prefetches_ctrl, agent), 1);
  EXPECT_EQ(g->L2_dir[0][0].line_state, 1);
  EXPECT_EQ(g->L2_dir[last][7].line_state, 1);
  EXPECT_EQ(g->L2_dir[3][1].line_state, 10);
  EXPECT_EQ(g->L2_dir[4][2].line_state, 11);
  // The agent's x ends at the number of classes, which shows that the walk went through the last
  // one.
  EXPECT_EQ(agent->x, last + 1);
}

TEST_F(WholeDirectory, TheWholeInvalidationKeepsTagsRanksAndInstallIds) {
  const std::int64_t cg = kFour ? 0x8ad : 0x1b5;
  model::L2_dir_tag& e = hold(cg, 6, 0x12345680, 2);
  e.modified = e.class_2 = e.l_flags = e.re_use = e.counted = e.critical_sector = 1;
  e.line_state = 4;
  e.tstamp = 77;
  e.lru = 5;
  e.cmdx = 6;
  e.xaddr = 7;
  e.PF = 2;
  e.install_id = 88;
  e.sectors[2].valid = 1;
  g->L2_dir_mru[cg].number = 3;
  EXPECT_EQ(call_at(10, m::invalidate_all_L2_gpsctrlx), 1);
  // The fields were all set to positive values, so one sum of 0 shows that each was cleared.
  EXPECT_EQ(e.valid + e.modified + e.class_2 + e.l_flags + e.re_use + e.line_state + e.tstamp + e.counted +
                e.critical_sector,
            0);
  EXPECT_EQ(e.addrx, 0x12345680);
  EXPECT_EQ(e.Haddrx, 2);
  EXPECT_EQ(e.lru, 5);
  EXPECT_EQ(e.cmdx + e.xaddr + e.PF + e.install_id + e.sectors[2].valid, 6 + 7 + 2 + 88 + 1);
  EXPECT_EQ(g->L2_dir_mru[cg].number, 0);
  // The tag is still in place, so the miss comes from the cleared valid bit.
  EXPECT_EQ(present(11, 0x12345680, 2), 0);
}

}  // namespace
}  // namespace nest_test
