// The whole-flush sequence of an operation: the request with reason 51 and
// the repair in its first cycle, the end when an older flush covers it a
// cycle later, the reset of the flush, and the 2048-round hung-flush watch.
#include <vector>

#include "tests/model/mapper/flush/flush_fixture.hpp"

namespace flush_test {
namespace {

struct FrontEnd {
  std::int64_t flush_point = 0;  // what the request stand-in records
  std::vector<std::int64_t> requests;  // cmp_slot_match of each request
  std::vector<std::int64_t> resets;    // cycles
};
inline FrontEnd front_end;

kernel::Task<> handle_flush_stand_in(kernel::Ctx c) {
  const model::inst& op = *c.data<model::inst>();
  auto* map = model::deref<model::mapper>(c.self<model::ifetch_unit>()->mapper);
  map->flush[op.trace].on = 1;
  map->flush[op.trace].id = front_end.flush_point;
  front_end.requests.push_back(op.cmp_slot_match);
  co_return;
}

kernel::Task<> reset_flush_stand_in(kernel::Ctx) {
  front_end.resets.push_back(static_cast<std::int64_t>(model::cycle()));
  co_return;
}

const bool stand_ins = model::replace_method_for_test<&handle_flush_stand_in>(m::ifetch_unit::handle_flush_inst) &&
                       model::replace_method_for_test<&reset_flush_stand_in>(m::ifetch_unit::reset_flush_inst);

class FinishFlushTest : public FlushTest {
 protected:
  void SetUp() override {
    FlushTest::SetUp();
    front_end = FrontEnd{};
    st->flush_type[0].type = 1;
  }
};

TEST_F(FinishFlushTest, AnOlderFlushCoveringTheOperationEndsItBeforeTheReset) {
  front_end.flush_point = 499;  // op id 500
  model::Rename_entry_tag& e = map->gpr_rename[0][0];
  e.valid = 1;
  e.wid = 600;
  op_running(m::mapper::finish_flush_inst);
  run_cycles(1);
  EXPECT_EQ(front_end.requests, std::vector<std::int64_t>{51});
  EXPECT_EQ(e.valid, 0) << "the repair ran in the same cycle";
  run_cycles(3);
  EXPECT_TRUE(front_end.resets.empty());
  EXPECT_EQ(map->hung_flush_biq_on, 0);
}

TEST_F(FinishFlushTest, TheResetComesACycleLaterAndTheWatchRuns2048Rounds) {
  front_end.flush_point = 500;
  op_running(m::mapper::finish_flush_inst);
  const std::int64_t s = last_cycle() + 1;
  run_until(s + 1);
  EXPECT_EQ(front_end.resets, std::vector<std::int64_t>{s + 1});
  EXPECT_EQ(map->hung_flush_biq_on, 1);
  EXPECT_EQ(map->flush[0].decode_single_inst, 1);
  run_until(s + 2047);
  EXPECT_EQ(map->hung_flush_biq_on, 1);
  run_cycles(1);
  EXPECT_EQ(map->hung_flush_biq_on, 2);
  EXPECT_EQ(agents_with_data(kernel::type_id::inst), 0);
}

TEST_F(FinishFlushTest, AnOperationAskingNoWatchEndsAfterTheReset) {
  front_end.flush_point = 500;
  op_running(m::mapper::finish_flush_inst).u = 1;
  run_cycles(4);
  EXPECT_EQ(front_end.resets.size(), 1u);
  EXPECT_EQ(map->hung_flush_biq_on, 0);
  EXPECT_EQ(agents_with_data(kernel::type_id::inst), 0);
}

}  // namespace
}  // namespace flush_test
