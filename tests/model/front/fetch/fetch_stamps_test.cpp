// The discard of the groups fetched after a cycle, which leaves the ring
// unread once no buffer may hold a later fetch time: a later time is always
// found, whether it came by a stamp, a write before the first walk or a unit
// the record does not know, and a time equal to the cycle stays.
#include "model/front/fetch/fetch_stamps.hpp"
#include "model/front/fetch/ring.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

using model::kDecodeBufs;
using model::fetch::FetchStamps;
using model::fetch::Group;
using model::fetch::unstamp_younger;

class FetchStampsTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    ifu = instance<model::ifetch_unit>("IFU");
  }
  model::ifetch_unit* ifu = nullptr;
};

TEST_F(FetchStampsTest, ALaterTimeIsAlwaysDiscardedAndTheCyclesOwnStays) {
  ifu->decode_buf[4].fetch_time = 9;  // written before the first walk: learnt
  ifu->decode_buf[5].fetch_time = 12;
  ifu->decode_buf[5].duble = 1;
  EXPECT_EQ(unstamp_younger(*ifu, 9), 4);
  EXPECT_EQ(ifu->decode_buf[4].fetch_time, 9);
  EXPECT_EQ(ifu->decode_buf[5].fetch_time, 0);

  const struct {
    const char* write;
    void (*apply)(model::ifetch_unit&);
    std::int64_t after;     // the discard's cycle
    std::int64_t quartets;  // what it answers
  } steps[] = {
      {"nothing since the walk", [](model::ifetch_unit&) {}, 9, 0},
      {"a stamp at the cycle", [](model::ifetch_unit& u) { FetchStamps::stamp(u, u.decode_buf[6], 10); }, 10, 0},
      {"the same stamp one cycle later", [](model::ifetch_unit&) {}, 9, 2},
      {"a stamp of the last buffer", [](model::ifetch_unit& u) { FetchStamps::stamp(u, u.decode_buf[kDecodeBufs - 1], 20); },
       19, 2},
      {"an earlier stamp after a later one",
       [](model::ifetch_unit& u) {
         FetchStamps::stamp(u, u.decode_buf[0], 15);
         FetchStamps::stamp(u, u.decode_buf[1], 11);
       },
       10, 4},
      {"every buffer at or before the cycle", [](model::ifetch_unit&) {}, 9, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.write);
    s.apply(*ifu);
    EXPECT_EQ(unstamp_younger(*ifu, s.after), s.quartets);
    for (const Group& g : ifu->decode_buf) EXPECT_LE(g.fetch_time, s.after);
  }
}

TEST_F(FetchStampsTest, AnotherUnitOfTheThreadMakesTheWalkLearnTheRingAgainAndAStrayStampIsHarmless) {
  EXPECT_EQ(unstamp_younger(*ifu, 5), 0);  // the first walk learns the ring
  // A second unit of the same thread: its times are found without stamps, and
  // the first unit's record is learnt again.
  auto* other = kept_record<model::ifetch_unit>();
  other->trace_if = ifu->trace_if;
  other->decode_buf[3].fetch_time = 7;
  EXPECT_EQ(unstamp_younger(*other, 6), 2);
  ifu->decode_buf[2].fetch_time = 6;  // not the known unit: no stamp needed
  EXPECT_EQ(unstamp_younger(*ifu, 5), 2);
  // A stamp of a buffer outside the ring only raises the record.
  Group stray{};
  FetchStamps::stamp(*ifu, stray, 40);
  FetchStamps::stamp(*ifu, ifu->decode_buf[8], 30);
  EXPECT_EQ(unstamp_younger(*ifu, 29), 2);
  EXPECT_EQ(unstamp_younger(*ifu, 29), 0);
  EXPECT_EQ(stray.fetch_time, 40);
}

}  // namespace
