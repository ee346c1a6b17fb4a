// The four-thread update sequence: no collision marks; the write step repeats
// while the branch's stage allows (two tries in all for a right guess, three
// for a wrong one, from stage 4) unless a planned write meets it.
#include "tests/model/front/branch/direction_fixture.hpp"

namespace branch_test {
namespace {

int writes = 0;

kernel::Task<> counted_write(kernel::Ctx) {
  ++writes;
  co_return;
}

const bool replaced = model::replace_method_for_test<&executed_branch>(m::br_unit::br_inst) &&
                      model::replace_method_for_test<&counted_write>(m::br_unit::update_BHT_GHT_inst);

struct RepeatCase {
  std::int64_t stage;
  bool right;
  bool planned;
  int writes;
};

void PrintTo(const RepeatCase& k, std::ostream* os) {
  *os << "stage " << k.stage << (k.right ? " right" : " wrong") << (k.planned ? " planned" : "");
}

class Repeat : public DirectionTest, public testing::WithParamInterface<RepeatCase> {};

TEST_P(Repeat, TheWriteStepRepeatsAsTheStageAllows) {
  const RepeatCase& k = GetParam();
  writes = 0;
  // Executed in cycle 0: the first write in cycle 3, the first repeat test in 4.
  model::inst* b = execute(10, 0x1000, 1, k.right ? 1 : 0, 1);
  b->stage = k.stage;
  if (k.planned) bru->BHT_update_t[4].xt = 4;
  run_cycles(8);
  EXPECT_EQ(writes, k.writes);
  const std::int64_t wrong = k.right ? 0 : 1;
  EXPECT_EQ(st->BHTW[wrong][1][7].count, 1);
  EXPECT_EQ(st->BHTW[wrong][1][2].count, k.planned ? 1 : 0);
  EXPECT_EQ(bru->last_br_bht[0].collision, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Repeat,
                         testing::Values(RepeatCase{0, true, false, 1}, RepeatCase{4, true, false, 2},
                                         RepeatCase{4, false, false, 3}, RepeatCase{4, false, true, 1}));

}  // namespace
}  // namespace branch_test
