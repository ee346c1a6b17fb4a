// XER-updating cracked instructions merged into one ring record.
#include <gtest/gtest.h>

#include "tests/kernel/feed/feed_fixture.hpp"

namespace feed_test {
namespace {

constexpr std::uint32_t kAddc = 0x7C642814;  // addc r3,r4,r5: the sum, then the carry
constexpr std::uint32_t kAddi = 0x38E80001;  // addi r7,r8,1
constexpr std::uint32_t kLwzux = 0x7CA3206E;  // lwzux r5,r3,r4: the load, then the add into r3

class XerMerge : public FeedTest {
 protected:
  // Opens a trace of `first` and then an addi, with or without the merge.
  void open_before_addi(const char* name, std::uint32_t first, bool merge) {
    const std::string path = trace_path(name);
    TraceBuilder(path, 0x1000).plain(first).plain(kAddi);
    open(path);
    kernel::run_parameters.correct_path_adv = 1;
    if (merge) kernel::run_parameters.xer_cracked_to_1 = 1;
  }
};

TEST_F(XerMerge, AddcArrivesAsOneRecordThatReadsXer) {
  open_before_addi("addc", kAddc, true);
  EXPECT_EQ(fill(), 1);
  const model::Inst_tag& addc = slot(1);
  EXPECT_EQ(addc.expand_type, 0);
  EXPECT_EQ(addc.expand_max, 1);
  EXPECT_EQ(addc.noop, 0);
  EXPECT_EQ(addc.reg_read_A, 4);
  EXPECT_EQ(addc.reg_read_B, 5);
  EXPECT_EQ(addc.reg_read_C, 400);
  EXPECT_EQ(addc.reg_read_D, 999999999);  // the carry iop's r3 is the sum's target
  EXPECT_EQ(addc.reg_write_A, 3);
  EXPECT_EQ(addc.reg_write_B, 400);
  EXPECT_EQ(slot(2).image, kAddi);
  EXPECT_EQ(slot(2).id, 2);
  EXPECT_EQ(slot(2).arch_id, 2);
}

// The merge takes an instruction's iops from its first: the add that ends an
// update form has the add's own code, and merging it there read the next
// instruction's record into it.
TEST_F(XerMerge, TheAddIopOfAnUpdateFormIsNoXerInstruction) {
  open_before_addi("lwzux", kLwzux, true);
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(slot(1).expand_type, 2);
  EXPECT_EQ(slot(2).expand_seq, 2);
  EXPECT_EQ(slot(2).expand_max, 2);
  EXPECT_EQ(slot(2).arch_id, 1);
  EXPECT_EQ(slot(3).image, kAddi);
  EXPECT_EQ(slot(3).arch_id, 2);
}

TEST_F(XerMerge, WithoutTheMergeAddcKeepsItsTwoIops) {
  open_before_addi("addc_split", kAddc, false);
  EXPECT_EQ(fill(), 1);
  EXPECT_EQ(slot(1).expand_type, 2);
  EXPECT_EQ(slot(2).expand_seq, 2);
  EXPECT_EQ(slot(2).arch_id, 1);
  EXPECT_EQ(slot(3).image, kAddi);
}

}  // namespace
}  // namespace feed_test
