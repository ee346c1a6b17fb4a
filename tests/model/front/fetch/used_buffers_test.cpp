// The walks of a thread's fetch ring over the buffers that may be in use: they
// visit exactly the buffers in use, in ring order, as a walk of the whole ring
// would, whatever the unit and whatever was written since the last walk.
#include <vector>

#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/used_buffers.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

using model::kDecodeBufs;
using model::fetch::Group;
using model::fetch::UsedBuffers;

std::vector<int> visited(const model::ifetch_unit& u) {
  std::vector<int> v;
  UsedBuffers::walk(u, [&](const Group& g) { v.push_back(static_cast<int>(&g - u.decode_buf)); });
  return v;
}

// The buffers with used == 1, from a walk of the whole ring.
std::vector<int> in_use(const model::ifetch_unit& u) {
  std::vector<int> v;
  for (int i = 0; i < kDecodeBufs; ++i)
    if (u.decode_buf[i].used == 1) v.push_back(i);
  return v;
}

class UsedBuffersTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    ifu = instance<model::ifetch_unit>("IFU");
  }
  // Sets buffer i in use as the fetch does: the write, then the mark.
  static void put_in_use(model::ifetch_unit& u, int i) {
    u.decode_buf[i].used = 1;
    UsedBuffers::mark(u, u.decode_buf[i]);
  }
  model::ifetch_unit* ifu = nullptr;
};

TEST_F(UsedBuffersTest, AWalkVisitsTheBuffersInUseAsTheWholeRingWouldAfterEveryWrite) {
  const int last = static_cast<int>(kDecodeBufs) - 1;
  // Written before any walk of this unit: no mark needed.
  for (int i : {2, 7, last}) ifu->decode_buf[i].used = 1;
  ifu->decode_buf[4].quartets_used = 3;  // not in use: not counted
  ifu->decode_buf[7].quartets_used = 2;
  ifu->decode_buf[last].quartets_used = 1;
  EXPECT_EQ(visited(*ifu), (std::vector<int>{2, 7, last}));
  EXPECT_EQ(model::fetch::quartets_held(*ifu), 3);

  const struct {
    const char* write;
    void (*apply)(model::ifetch_unit&);
  } steps[] = {
      {"a buffer out of use", [](model::ifetch_unit& u) { u.decode_buf[7].used = 0; }},
      {"the same buffer in use again", [](model::ifetch_unit& u) { put_in_use(u, 7); }},
      {"the first buffer in use", [](model::ifetch_unit& u) { put_in_use(u, 0); }},
      {"a buffer marked in use twice", [](model::ifetch_unit& u) { put_in_use(u, 0); }},
      {"a use other than 1", [](model::ifetch_unit& u) { u.decode_buf[2].used = 2; }},
      {"every buffer out of use", [](model::ifetch_unit& u) { model::fetch::empty_ring(u, 5); }},
      {"the last buffer in use", [](model::ifetch_unit& u) { put_in_use(u, static_cast<int>(kDecodeBufs) - 1); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.write);
    s.apply(*ifu);
    EXPECT_EQ(visited(*ifu), in_use(*ifu));
    EXPECT_EQ(visited(*ifu), in_use(*ifu));  // a walk's narrowing keeps every buffer in use
  }
}

TEST_F(UsedBuffersTest, AnotherUnitOfTheThreadAndAStrayMarkMakeTheWalkLearnTheRingAgain) {
  put_in_use(*ifu, 3);
  EXPECT_EQ(visited(*ifu), (std::vector<int>{3}));
  // A second unit of the same thread (a test's, a new run's): its buffers in
  // use are found without marks, and the first unit's set is learnt again.
  auto* other = kept_record<model::ifetch_unit>();
  other->trace_if = ifu->trace_if;
  other->decode_buf[5].used = 1;
  EXPECT_EQ(visited(*other), (std::vector<int>{5}));
  ifu->decode_buf[9].used = 1;
  UsedBuffers::mark(*ifu, ifu->decode_buf[9]);  // not the known unit: the mark is not needed
  ifu->decode_buf[11].used = 1;
  EXPECT_EQ(visited(*ifu), (std::vector<int>{3, 9, 11}));
  // A mark of a buffer outside the ring forgets the set.
  Group stray{};
  UsedBuffers::mark(*ifu, stray);
  ifu->decode_buf[1].used = 1;
  EXPECT_EQ(visited(*ifu), (std::vector<int>{1, 3, 9, 11}));
}

}  // namespace
