// The sums of the threads' completion rings that the decode selection reads:
// the ring's writers keep them equal to the rings' sums, for every mapper.
#include "model/mapper/completion/completion_ring.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace ring = model::completion_ring;

std::int64_t added_up(const model::mapper& m, std::int64_t t) {
  std::int64_t n = 0;
  for (const model::Num_tag& s : m.gct_compl[t]) n += s.num;
  return n;
}

class CompletionRing : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    map = instance<model::mapper>("MAP");
  }
  void expect_sums(const model::mapper& m) const {
    for (std::int64_t t = 0; t < ring::kThreads; ++t) EXPECT_EQ(ring::completed(m, t), added_up(m, t)) << t;
  }
  model::mapper* map = nullptr;
};

TEST_F(CompletionRing, TheCountsAndClearsKeepEveryThreadsSum) {
  const std::int64_t last = ring::kThreads - 1;
  // Written before the first read: the read adds the rings up.
  map->gct_compl[0][3].num = 2;
  map->gct_compl[last][ring::kSlots - 1].num = 1;
  expect_sums(*map);
  const struct {
    const char* write;
    void (*apply)(model::mapper&);
  } steps[] = {
      {"a completion in a slot holding one", [](model::mapper& m) { ring::count(m, 0, 3); }},
      {"a completion of the last thread in the last slot",
       [](model::mapper& m) { ring::count(m, ring::kThreads - 1, ring::kSlots - 1); }},
      {"a clear of a slot holding three", [](model::mapper& m) { ring::clear(m, 0, 3); }},
      {"a clear of an empty slot", [](model::mapper& m) { ring::clear(m, 0, 3); }},
      {"a clear of another thread's slot", [](model::mapper& m) { ring::clear(m, ring::kThreads - 1, ring::kSlots - 1); }},
      {"two completions in slot 0", [](model::mapper& m) { ring::count(m, 0, 0), ring::count(m, 0, 0); }},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.write);
    s.apply(*map);
    expect_sums(*map);
  }
  EXPECT_EQ(ring::completed(*map, 0), 2);
}

TEST_F(CompletionRing, AnotherMapperHasItsOwnSums) {
  ring::count(*map, 0, 1);
  expect_sums(*map);
  auto* other = kept_record<model::mapper>();
  other->gct_compl[0][4].num = 5;
  expect_sums(*other);
  ring::count(*other, 0, 4);
  // The first mapper's ring, written while the other's sums were kept.
  map->gct_compl[0][2].num = 7;
  expect_sums(*map);
  expect_sums(*other);
}

}  // namespace
