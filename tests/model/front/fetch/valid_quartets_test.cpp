// The decode's count of valid quartets kept between walks: it follows a
// buffer's valid_time set ahead at the cycle it comes, drops the strobe the
// cycle after a buffer became valid, and follows every write its writers
// report, as a walk of the ring would.
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/used_buffers.hpp"
#include "model/front/fetch/valid_quartets.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

using model::fetch::ValidQuartets;

class ValidQuartetsTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    ifu = instance<model::ifetch_unit>("IFU");
  }
  // Buffer i in use with q quartets valid from cycle `valid`, written as the
  // ring's writers do: the write, the marks.
  void fill(int i, std::int64_t q, std::int64_t valid) {
    model::Decode_buf_save0_tag& b = ifu->decode_buf[i];
    b.used = 1;
    b.quartets_used = q;
    b.valid_time = valid;
    model::fetch::UsedBuffers::mark(*ifu, b);
    ValidQuartets::wrote(*ifu);
  }
  model::ifetch_unit* ifu = nullptr;
};

TEST_F(ValidQuartetsTest, TheKeptCountFollowsTimeAndEveryReportedWrite) {
  fill(1, 2, 10);
  fill(4, 1, 12);  // set ahead: counts from cycle 12
  fill(6, 3, 0);   // not valid
  const struct {
    const char* when;
    void (*write)(model::ifetch_unit&);
    std::int64_t now, quartets, strobe;
  } steps[] = {
      {"before any buffer is valid", nullptr, 9, 0, 0},
      {"a buffer becomes valid", nullptr, 10, 2, 1},
      {"the cycle after: no strobe", nullptr, 11, 2, 0},
      {"the buffer set ahead comes", nullptr, 12, 3, 1},
      {"nothing changes", nullptr, 13, 3, 0},
      {"a quartet decoded",
       [](model::ifetch_unit& u) {
         u.decode_buf[1].quartets_used -= 1;
         ValidQuartets::wrote(u);
       },
       13, 2, 0},
      {"a buffer back to fetch",
       [](model::ifetch_unit& u) {
         u.decode_buf[4].used = 0;
         ValidQuartets::wrote(u);
       },
       14, 1, 0},
      {"every buffer out of the ring", [](model::ifetch_unit& u) { model::fetch::empty_ring(u, 15); }, 15, 0, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.when);
    if (s.write != nullptr) s.write(*ifu);
    const ValidQuartets::Count c = ValidQuartets::at(*ifu, s.now);
    EXPECT_EQ(c.quartets, s.quartets);
    EXPECT_EQ(c.strobe, s.strobe);
  }
}

}  // namespace
