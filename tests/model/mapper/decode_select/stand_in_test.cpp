// The master decoder runs its decode selections as functions only while
// their built bodies stand in their slots: selections a test puts in their
// place run by id, once a cycle (the dual selection's group choice once a
// group).
#include <vector>

#include "model/common/common.hpp"
#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

std::vector<std::int64_t> priority_cycles, group_choices;

kernel::Task<bool> decode_step(kernel::Ctx) { co_return true; }

// A coroutine in the priorities' place: the call by id must start it.
kernel::Task<> priorities(kernel::Ctx) {
  priority_cycles.push_back(static_cast<std::int64_t>(model::cycle()));
  co_return;
}

// A plain stand-in for one group's choice.
void choose_in_group(kernel::Ctx c) {
  auto* map = c.self<model::mapper>();
  group_choices.push_back(map->trx);
  c.data<model::ctrl>()->x = map->trx;
}

const bool replaced = model::replace_method_for_test<&decode_step>(m::ifetch_unit::decode_ctrl) &&
                      model::replace_method_for_test<&priorities>(m::mapper::select_centralized_decoder_ctrl) &&
                      model::replace_method_for_test<&choose_in_group>(m::mapper::select_one_ctrl);

class StandIn : public DecodeTest {};

TEST_F(StandIn, TheMasterDecoderRunsSelectionsATestPutInTheirSlots) {
  ASSERT_TRUE(replaced);
  priority_cycles.clear();
  group_choices.clear();
  st->trace_decode_time = 0;  // the four-thread step rotation starts at the decode-first thread
  start<model::ctrl>(m::mapper::smt_decoder_ctrl, map);
  const std::int64_t first = pass_cycle() + 1;  // the master waits a cycle after taking over
  run_cycles(4);
  EXPECT_EQ(priority_cycles, (std::vector<std::int64_t>{first, first + 1, first + 2}));
  const bool dual = CORVANE_THREADS == 2 || CORVANE_THREADS == 8;
  const std::vector<std::int64_t> two_groups_a_cycle{0, 1, 0, 1, 0, 1};
  EXPECT_EQ(group_choices, dual ? two_groups_a_cycle : std::vector<std::int64_t>{});
}

}  // namespace
}  // namespace decode_test
