/*
 * Runs model methods in a chosen cycle and hands their results back to the test. A run advances
 * the kernel to that cycle, stores the method list in a variable shared by the whole file, injects
 * one agent per record on the mapper and lets one cycle pass. Each agent awaits the listed methods
 * in turn and appends their results to a second shared list, so one run has to end before the next
 * replaces both. SetUp must have found the mapper before an entry is linked or a method called.
 */
#include "tests/model/mapper/operands/operands_fixture.hpp"

#include <unistd.h>

#include <cstdio>
#include <utility>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"

namespace operands_test {
namespace {

std::vector<model::MethodId> pending;
std::vector<std::int64_t> results;

// The test's caller: a sub-call of each pending method in turn, then the end;
// one for operations' agents, one for references'.
constexpr int kOperation = 0, kReference = 1;
// The unnamed parameter makes two distinct functions, one for each registration.
template <int>
kernel::Task<> caller(kernel::Ctx c) {
  for (std::size_t i = 0; i < pending.size(); ++i) results.push_back(co_await model::call(pending[i], c.object));
}

const bool registered =
    kernel::register_method<&caller<kOperation>>(kernel::type_id::mapper, "operands_test_caller",
                                                 kernel::type_id::inst, 990001) &&
    kernel::register_method<&caller<kReference>>(kernel::type_id::mapper, "operands_test_ref_caller",
                                                 kernel::type_id::ref, 990002);
// Not reset between tests, so records keep distinct instance numbers within the process.
int next_instance = 2000000;

}  // namespace

void OperandsTest::SetUp() {
  fixture::ModelUnitTest::SetUp();
  map = instance<model::mapper>("MAP");
  out = instance<model::stat_>("OUT");
}

void OperandsTest::reach(std::int64_t cycle) {
  // A run uses up its cycle: after a call at 40 the next can be at 41 at the earliest. A target
  // equal to the present cycle runs nothing here.
  const auto behind = cycle - static_cast<std::int64_t>(now());
  ASSERT_GE(behind, 0) << "cycle " << cycle << " has passed";
  run_cycles(static_cast<int>(behind));
}

model::inst* OperandsTest::new_op() {
  auto* op = static_cast<model::inst*>(T_attach(static_cast<int>(kernel::type_id::inst), next_instance++));
  op->id = 100;
  op->trace = 0;
  return op;
}

model::ref* OperandsTest::new_ref() {
  auto* r = static_cast<model::ref*>(T_attach(static_cast<int>(kernel::type_id::ref), next_instance++));
  r->trace = 0;
  return r;
}

void OperandsTest::link_source(model::inst* op, int k, model::Rename_entry_tag* e, std::int64_t wid) {
  ptr_assign(&op->read[k].rename, header_of(op), e, header_of(map));
  // A `wid` other than the entry's own models an entry that another writer has taken since.
  op->read[k].inst_wid = wid;
}

void OperandsTest::link_target(model::inst* op, int k, model::Rename_entry_tag* e) {
  ptr_assign(&op->write[k].rename, header_of(op), e, header_of(map));
}

void OperandsTest::all_bypass_delays(std::int64_t delay) {
  for (auto& row : map->reg_ready)
    for (auto& d : row) d.delay = delay;
}

model::Rename_entry_tag* OperandsTest::gpr(int index, std::int64_t wid) {
  // Fields not set here, such as `written` and `load_dep`, keep what the pool holds.
  model::Rename_entry_tag* e = &map->gpr_rename[0][index];
  e->wid = wid;
  e->trace_reg = 0;
  e->valid = 1;
  e->raw_reg = 2;
  return e;
}

std::int64_t OperandsTest::call_at(std::int64_t cycle, model::MethodId id, model::inst* op) {
  const std::vector<std::int64_t> r = call_each_at(cycle, id, {op});
  // No result means the method did not finish within the cycle; -1 keeps that apart from an answer
  // of 0 or 1.
  return r.empty() ? -1 : r[0];
}

std::int64_t OperandsTest::call_at(std::int64_t cycle, model::MethodId id, model::ref* r) {
  const std::vector<std::int64_t> res = run_calls<kReference>(cycle, {id}, std::vector<model::ref*>{r});
  return res.empty() ? -1 : res[0];
}

std::vector<std::int64_t> OperandsTest::call_each_at(std::int64_t cycle, model::MethodId id,
                                                     std::vector<model::inst*> ops) {
  return calls_at(cycle, {id}, std::move(ops));
}

std::vector<std::int64_t> OperandsTest::calls_at(std::int64_t cycle, std::vector<model::MethodId> ids,
                                                 std::vector<model::inst*> ops) {
  return run_calls<kOperation>(cycle, std::move(ids), ops);
}

template <int Kind, class Record>
std::vector<std::int64_t> OperandsTest::run_calls(std::int64_t cycle, std::vector<model::MethodId> ids,
                                                  const std::vector<Record*>& records) {
  reach(cycle);
  pending = std::move(ids);
  results.clear();
  for (Record* r : records) T_inject(r, map, &kernel::MethodOf<&caller<Kind>>::entry, 1.0);
  run_cycles(1);
  return results;
}

void OperandsTest::start_on_op(model::MethodId id, model::inst* op) { T_inject(op, map, model::method_fn(id), 1.0); }

void stdout_to_stderr() {
  // Flushed first, or text still buffered would come out on standard error. The redirection is not
  // undone.
  std::fflush(stdout);
  dup2(2, 1);
}

}  // namespace operands_test
