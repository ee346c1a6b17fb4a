// The record of the latest stager time stamped into a thread's fetch ring: it
// says a cycle's time may be held whenever a buffer holds it, whatever the
// unit and whether the time came by a stamp or a write before the first look.
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/stager_stamps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

using model::kDecodeBufs;
using model::fetch::Group;
using model::fetch::StagerStamps;

class StagerStampsTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    ifu = instance<model::ifetch_unit>("IFU");
  }
  model::ifetch_unit* ifu = nullptr;
};

TEST_F(StagerStampsTest, ATimeHeldByABufferIsNeverPassedOver) {
  ifu->decode_buf[4].stager_valid_time = 9;  // written before the first look: learnt
  EXPECT_TRUE(StagerStamps::may_hold(*ifu, 30));
  EXPECT_TRUE(StagerStamps::may_hold(*ifu, 9));
  EXPECT_FALSE(StagerStamps::may_hold(*ifu, 10));

  const struct {
    const char* write;
    void (*apply)(model::ifetch_unit&);
    std::int64_t held;   // a time the ring now holds
    std::int64_t above;  // the first time above every stamp
  } steps[] = {
      {"a stamp of the last buffer", [](model::ifetch_unit& u) { StagerStamps::stamp(u, u.decode_buf[kDecodeBufs - 1], 12); },
       12, 13},
      {"an earlier time stamped after a later one",
       [](model::ifetch_unit& u) { StagerStamps::stamp(u, u.decode_buf[0], 11); }, 11, 13},
      {"a clear of the latest stamp", [](model::ifetch_unit& u) { u.decode_buf[kDecodeBufs - 1].stager_valid_time = 0; }, 11,
       13},
      {"every buffer out of the ring", [](model::ifetch_unit& u) { model::fetch::empty_ring(u, 20); }, 0, 13},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.write);
    s.apply(*ifu);
    EXPECT_TRUE(StagerStamps::may_hold(*ifu, s.held));
    EXPECT_FALSE(StagerStamps::may_hold(*ifu, s.above));
  }
}

TEST_F(StagerStampsTest, AnotherUnitOfTheThreadAndAStrayStampMakeTheLookLearnTheRingAgain) {
  EXPECT_TRUE(StagerStamps::may_hold(*ifu, 5));  // the first look learns the ring
  EXPECT_FALSE(StagerStamps::may_hold(*ifu, 5));
  // A second unit of the same thread: its times are found without stamps, and
  // the first unit's record is learnt again.
  auto* other = kept_record<model::ifetch_unit>();
  other->trace_if = ifu->trace_if;
  other->decode_buf[3].stager_valid_time = 7;
  EXPECT_TRUE(StagerStamps::may_hold(*other, 7));
  EXPECT_FALSE(StagerStamps::may_hold(*other, 8));
  ifu->decode_buf[2].stager_valid_time = 6;  // not the known unit: no stamp needed
  EXPECT_TRUE(StagerStamps::may_hold(*ifu, 6));
  EXPECT_FALSE(StagerStamps::may_hold(*ifu, 7));
  // A stamp of a buffer outside the ring forgets the record.
  Group stray{};
  StagerStamps::stamp(*ifu, stray, 40);
  ifu->decode_buf[8].stager_valid_time = 30;
  EXPECT_TRUE(StagerStamps::may_hold(*ifu, 30));
  EXPECT_FALSE(StagerStamps::may_hold(*ifu, 31));
}

}  // namespace
