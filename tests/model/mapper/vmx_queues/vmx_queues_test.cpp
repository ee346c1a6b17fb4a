// The VMX issue queues: empty for a whole run with their three agents, the
// placement, move, selection and compaction rules on operations placed by
// hand, the hand-back of a rejected operation and the release a vector pipe
// starts.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;
using kernel::Ctx;
using kernel::Task;

std::set<std::int64_t> taken_by_unit;  // ids the vector unit's issue test accepts
std::vector<std::int64_t> tested;      // ids offered to it, in order
std::vector<std::string> fp_loop;      // "id go" as each operation enters the FP/VSX wait loop
std::vector<std::string> released;     // "dealloc id" and "clear id on <unit>"

Task<bool> test_vmx_issue(Ctx c) {
  tested.push_back(c.data<model::inst>()->id);
  co_return taken_by_unit.count(c.data<model::inst>()->id) != 0;
}
Task<> await_fp_issue(Ctx c) {
  const model::inst& op = *c.data<model::inst>();
  const auto* mail = static_cast<const model::Mail_tag*>(op.mailbox.addr);
  fp_loop.push_back(std::to_string(op.id) + " " + std::to_string(mail->go));
  co_await kernel::wait_for(100000);
}
Task<> set_uq_dealloc(Ctx c) {
  released.push_back("dealloc " + std::to_string(c.data<model::inst>()->id));
  co_return;
}
Task<> clear_fp_issue(Ctx c) {
  const bool first = c.self<model::fp_unit>() == static_cast<model::fp_unit*>(lookup_Tvar("FPU0"));
  released.push_back("clear " + std::to_string(c.data<model::inst>()->id) + (first ? " on FPU0" : " elsewhere"));
  co_return;
}
const bool replaced = model::replace_method_for_test<&test_vmx_issue>(m::vmx_unit::test_vmx_issue_inst) &&
                      model::replace_method_for_test<&await_fp_issue>(m::mapper::await_fp_issue_inst) &&
                      model::replace_method_for_test<&set_uq_dealloc>(m::mapper::set_uq_dealloc_inst) &&
                      model::replace_method_for_test<&clear_fp_issue>(m::fp_unit::clear_fp_issue_inst);

class VmxQueuesTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    taken_by_unit.clear();
    tested.clear();
    fp_loop.clear();
    released.clear();
    map = instance<model::mapper>("MAP");
    st = instance<model::stat_>("OUT");
  }
  // The three agents, in the start-up's order, on queues whose slots are
  // numbered as the start-up numbers them.
  void start_agents() {
    for (std::size_t i = 0; i < std::size(map->vmx_shared_slot); ++i) map->vmx_shared_slot[i].number = i;
    for (std::size_t i = 0; i < std::size(map->vmx_private_slot); ++i) map->vmx_private_slot[i].number = i;
    for (model::MethodId id : {m::mapper::schedule_vmx_ops_inst, m::mapper::vmx_dispatch_shared_ops_inst,
                               m::mapper::vmx_dispatch_private_ops_inst})
      start<model::inst>(id, map);
  }
  // An operation with its mailbox, starting in `method` next cycle.
  model::inst& op(model::MethodId method, std::int64_t id, std::int64_t vmx_type, std::int64_t groop_slot) {
    model::inst& o = *start<model::inst>(method, map);
    o.id = id;
    o.trace = 0;
    o.vmx_type = vmx_type;
    o.groop_slot = groop_slot;
    model::Mail_tag& mail = st->mail[id % 2048];
    mail.go = 2;
    ptr_assign(&o.mailbox, header_of(&o), &mail, header_of(st));
    return o;
  }
  std::vector<std::int64_t> shared_iids() const {
    std::vector<std::int64_t> v;
    for (const auto& s : map->vmx_shared_slot) v.push_back(s.iid);
    return v;
  }

  model::mapper* map = nullptr;
  model::stat_* st = nullptr;
};

// The queue words of the mapper, slot numbers aside.
std::vector<unsigned char> queue_words(const model::mapper& m) {
  std::vector<unsigned char> w;
  const auto add = [&w](const auto& x) {
    const auto* p = reinterpret_cast<const unsigned char*>(&x);
    w.insert(w.end(), p, p + sizeof x);
  };
  add(m.vmx_shared_slot);
  add(m.vmx_private_slot);
  add(m.vmx_shared_issue_q);
  add(m.vmx_private_issue_q);
  for (std::int64_t v : {m.vmx_shared_stores, m.vmx_shared_non_stores, m.vmx_private_permutes,
                         m.vmx_issue_store_used, m.vmx_issue_permute_used, m.vmx_issue_simple_used,
                         m.vmx_issue_complex_used, m.vmx_issue_float_used, m.slot0_goes_to, m.slot1_goes_to,
                         m.slot2_goes_to, m.slot3_goes_to})
    add(v);
  return w;
}

TEST_F(VmxQueuesTest, OverARunTheQueuesKeepTheirValuesAndTheirAgentsStay) {
  start_agents();
  const std::vector<unsigned char> before = queue_words(*map);
  run_cycles(500);
  EXPECT_EQ(queue_words(*map), before);
  EXPECT_EQ(agents_with_data(kernel::type_id::inst), 3);
  EXPECT_TRUE(tested.empty());
}

TEST_F(VmxQueuesTest, PlacedOperationsMoveIntoTheBodyAreSelectedOneOfEachKindAndMoveOn) {
  start_agents();
  op(m::mapper::route_vmx_ops_inst, 11, 2, 1);  // a complex op in dispatch position 2
  op(m::mapper::route_vmx_ops_inst, 12, 4, 2);  // a store in position 1
  op(m::mapper::route_vmx_ops_inst, 13, 5, 0);  // a permute: the private queue's position 3
  taken_by_unit = {11, 12, 13};
  run_until(0);
  EXPECT_EQ(fp_loop, (std::vector<std::string>{"11 2", "12 2", "13 2"}));
  EXPECT_EQ(map->vmx_shared_slot[2].iid, 11);
  EXPECT_EQ(map->vmx_shared_slot[2].tstamp, 0);
  EXPECT_EQ(map->vmx_private_slot[3].iid, 13);
  run_until(1);  // the dispatch agents move the positions into the body
  EXPECT_EQ(map->vmx_shared_slot[6].iid, 11);
  EXPECT_EQ(map->vmx_shared_slot[5].iid, 12);
  EXPECT_EQ(map->vmx_shared_slot[2].iid + map->vmx_shared_slot[1].iid, 0);
  EXPECT_EQ(map->vmx_private_slot[7].iid, 13);
  EXPECT_EQ(map->vmx_shared_slot[6].number, 6);
  EXPECT_EQ(map->vmx_shared_non_stores + map->vmx_issue_complex_used, 2);
  EXPECT_EQ(map->vmx_shared_stores + map->vmx_issue_store_used, 2);
  EXPECT_EQ(map->vmx_private_permutes + map->vmx_issue_permute_used, 2);
  EXPECT_EQ(map->vmx_shared_issue_q[2].used + map->vmx_shared_issue_q[1].used, 2);
  EXPECT_EQ(map->vmx_private_issue_q[3].used, 1);
  EXPECT_EQ(map->slot3_goes_to, 7);  // the aim of the private queue's agent, which runs last
  EXPECT_EQ(map->slot2_goes_to, 999);
  run_until(2);  // selected, then moved on by four
  EXPECT_EQ(tested, (std::vector<std::int64_t>{11, 12, 13}));
  EXPECT_EQ(map->vmx_shared_slot[10].exec + map->vmx_shared_slot[9].exec + map->vmx_private_slot[11].exec, 3);
  for (std::int64_t id : {11, 12, 13}) EXPECT_EQ(st->mail[id].go, 1) << id;
  run_until(5);
  EXPECT_EQ(map->vmx_shared_slot[18].iid, 11);
  EXPECT_EQ(map->vmx_shared_slot[17].iid, 12);
  EXPECT_EQ(map->vmx_private_slot[15].iid, 13);
  EXPECT_EQ(tested.size(), 3u);  // a selected operation is not offered again
}

// The agents look at nothing while the queues are empty; a placement after
// idle cycles moves into the body in the next cycle and is selected in the
// one after.
TEST_F(VmxQueuesTest, AnOperationPlacedAfterIdleCyclesMovesOnAsInTheFirstCycle) {
  start_agents();
  run_until(4);
  EXPECT_TRUE(tested.empty());
  op(m::mapper::route_vmx_ops_inst, 31, 2, 1);
  op(m::mapper::route_vmx_ops_inst, 33, 5, 0);
  taken_by_unit = {31, 33};
  run_until(5);
  EXPECT_EQ(map->vmx_shared_slot[2].iid, 31);
  EXPECT_EQ(map->vmx_private_slot[3].iid, 33);
  run_until(6);
  EXPECT_EQ(map->vmx_shared_slot[6].iid, 31);
  EXPECT_EQ(map->vmx_private_slot[7].iid, 33);
  run_until(7);
  EXPECT_EQ(tested, (std::vector<std::int64_t>{31, 33}));
  for (std::int64_t id : {31, 33}) EXPECT_EQ(st->mail[id].go, 1) << id;
}

TEST_F(VmxQueuesTest, TheUnitsRefusalGoesOnToTheNextWaitingOperation) {
  start_agents();
  op(m::mapper::route_vmx_ops_inst, 21, 1, 1);
  op(m::mapper::route_vmx_ops_inst, 22, 3, 3);  // position 0, body slot 4
  taken_by_unit = {22};
  run_until(2);
  EXPECT_EQ(tested, (std::vector<std::int64_t>{21, 22}));
  EXPECT_EQ(map->vmx_shared_slot[10].exec, 0);
  EXPECT_EQ(map->vmx_shared_slot[8].exec, 1);
}

TEST_F(VmxQueuesTest, APlacementNeedsAGroupSlotOfTheFourAndAMailbox) {
  op(m::mapper::route_vmx_ops_inst, 31, 1, 4);
  EXPECT_EXIT(run_until_stop(0), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
  model::inst& o = op(m::mapper::route_vmx_ops_inst, 32, 1, 1);
  ptr_assign(&o.mailbox, header_of(&o), nullptr, nullptr);
  EXPECT_EXIT(run_until_stop(0), testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(VmxQueuesTest, ARejectedOperationWaitsAgainWithItsMailboxClearedOnlyForARetry) {
  op(m::mapper::await_vmx_issue_inst, 41, 1, 0).retry_issue = 0;
  op(m::mapper::await_vmx_issue_inst, 42, 1, 0).retry_issue = 1;
  run_until(0);
  EXPECT_EQ(fp_loop, (std::vector<std::string>{"41 2", "42 0"}));
}

TEST_F(VmxQueuesTest, TheReleaseAlwaysStartsOnTheFirstFloatingPointUnit) {
  op(m::mapper::clear_vmx_issue_slot_inst, 51, 1, 0).myside = 1;
  run_until(0);
  EXPECT_EQ(released, (std::vector<std::string>{"dealloc 51", "clear 51 on FPU0"}));
}

}  // namespace
