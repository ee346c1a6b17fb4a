// The store-conditional outcome a completing branch reports: judged from the
// branch form when a source comes from a store-conditional's CR0.
#include <gmock/gmock.h>

#include "tests/model/mapper/brcr_queue/brcr_fixture.hpp"

namespace brcr_test {
namespace {

using testing::HasSubstr;

std::int64_t bc(std::int64_t bo, std::int64_t bi) { return (16 << 26) | (bo << 21) | (bi << 16); }

class StwcxOutcome : public BrcrTest {
 protected:
  // A branch whose first source is the CR rename entry `first` and, when
  // given, whose second is `second`.
  inst* branch(std::int64_t image, std::int64_t taken, model::Rename_entry_tag* first,
               model::Rename_entry_tag* second = nullptr) {
    auto* b = record<inst>();
    b->id = 50;
    b->image = image;
    b->actually_taken = taken;
    model::Rename_entry_tag* links[] = {first, second};
    for (int k = 0; k < 2; ++k)
      if (links[k]) ptr_assign(&b->read[k].rename, header_of(b), links[k], header_of(map));
    return b;
  }

  model::Rename_entry_tag& cr_result(int n, std::int64_t stwcx) {
    model::Rename_entry_tag& e = map->cr_rename[n];
    e.raw_reg = 5;
    e.stwcx = stwcx;
    return e;
  }
};

struct Case {
  std::int64_t bo, bi, taken, code;
};

TEST_F(StwcxOutcome, TheBranchFormTellsWhetherTheStoreConditionalPassed) {
  const Case cases[] = {
      {4, 2, 0, 1},   // bne not taken: passed
      {4, 2, 1, 0},   // bne taken: failed
      {12, 2, 1, 1},  // beq taken: passed
      {12, 2, 0, 0},  // beq not taken: failed
      {12, 1, 1, 2},  // tests another CR bit
      {20, 2, 1, 2},  // ignores the condition
      {0, 2, 1, 2},   // decrements the count register
      {8, 2, 1, 2},   // decrements the count register
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "bo " << k.bo << " bi " << k.bi << " taken " << k.taken);
    inst* b = branch(bc(k.bo, k.bi), k.taken, &cr_result(0, 77));
    testing::internal::CaptureStderr();
    EXPECT_EQ(sub_call(m::mapper::stwcx_pass_fail_inst, map, b), k.code);
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(b->a, k.bo);
    EXPECT_EQ(b->b, k.bi);
    EXPECT_EQ(b->c, 77);
    if (k.code != 2) {
      EXPECT_EQ(line, "");
    } else if (k.bi != 2) {
      EXPECT_THAT(line, HasSubstr(" wrong bit? id 50 tr 0 image "));
      EXPECT_THAT(line, HasSubstr(" bo        c bl        1 stwcx id 77 taken 1 t "));
    } else {
      EXPECT_THAT(line, HasSubstr(" wrong bo? id 50 tr 0 image "));
    }
  }
}

TEST_F(StwcxOutcome, OnlyASourceFromAStoreConditionalCountsAndTheSourcesEndAtTheFirstEmptyOne) {
  EXPECT_EQ(sub_call(m::mapper::stwcx_pass_fail_inst, map, branch(bc(12, 2), 1, nullptr)), 3);
  model::Rename_entry_tag& plain = cr_result(1, 0);
  EXPECT_EQ(sub_call(m::mapper::stwcx_pass_fail_inst, map, branch(bc(12, 2), 1, &plain)), 3);
  EXPECT_EQ(sub_call(m::mapper::stwcx_pass_fail_inst, map, branch(bc(12, 2), 1, &plain, &cr_result(2, 9))), 1);
}

}  // namespace
}  // namespace brcr_test
