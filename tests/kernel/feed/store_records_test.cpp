// The hand-made one-store traces through the refill: a store reaches the ring
// as its address record (access 0, a store generation of the load-store
// class, RA) and then its data record (access 2, RS, moved to the fixed-point
// class), one cracked instruction; the update form then writes RA on the
// fixed-point unit.
#include <gtest/gtest.h>

#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "tests/kernel/feed/feed_fixture.hpp"

namespace feed_test {
namespace {

constexpr std::int64_t kLsu = 8, kFxu = 4;  // unit class, etype bits 28-31
constexpr std::int64_t kStagen = 0x20;
constexpr std::int64_t kNoRegister = 999999999;

std::int64_t unit(const model::Inst_tag& I) { return (I.etype >> 28) & 0xF; }

class StoreRecords : public FeedTest, public testing::WithParamInterface<bool> {};

TEST_P(StoreRecords, AStoreIsItsAddressRecordAndThenItsDataRecord) {
  const bool update = GetParam();
  {
    open(std::string(CORVANE_TESTDATA) + (update ? "/model/one_stwu.zt" : "/model/one_stw.zt"));
    kernel::run_parameters.correct_path_adv = 10;
    fill();
    const std::int64_t iops = update ? 3 : 2;
    ASSERT_EQ(r().inst_max, 1) << "one traced instruction";
    for (std::int64_t n = 1; n <= iops; ++n) {
      EXPECT_EQ(slot(n).expand_type, 2) << n;
      EXPECT_EQ(slot(n).expand_seq, n);
      EXPECT_EQ(slot(n).expand_max, iops) << n;
    }
    const model::Inst_tag& address = slot(1);
    EXPECT_EQ(address.access, 0);
    EXPECT_EQ(unit(address), kLsu);
    EXPECT_EQ(address.really_a_storagen, 1);
    EXPECT_EQ(address.etype & kStagen, 0) << "the store generation is carried by really_a_storagen";
    EXPECT_EQ(address.addr, 0x2008);
    EXPECT_EQ(address.reg_read_A, 1);
    EXPECT_EQ(address.reg_read_B, kNoRegister);
    EXPECT_EQ(address.reg_write_A, kNoRegister);

    const model::Inst_tag& data = slot(2);
    EXPECT_EQ(data.access, 2);
    EXPECT_EQ(unit(data), kFxu) << "store data of the load-store class moves to the fixed-point class";
    EXPECT_EQ(data.really_a_storagen, 0);
    EXPECT_EQ(data.reg_read_A, 3);
    EXPECT_EQ(data.reg_read_B, kNoRegister);
    if (update) {
      const model::Inst_tag& ra = slot(3);
      EXPECT_EQ(ra.access, 0);
      EXPECT_EQ(unit(ra), kFxu);
      EXPECT_EQ(ra.reg_read_A, 1);
      EXPECT_EQ(ra.reg_write_A, 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OneStore, StoreRecords, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "stwu" : "stw"; });

}  // namespace
}  // namespace feed_test
