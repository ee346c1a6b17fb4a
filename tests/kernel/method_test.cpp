// The method protocol, exercised by methods written as coroutines.
#include "kernel/method.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "kernel/hold.hpp"
#include "kernel/list_end.hpp"
#include "kernel/pool.hpp"
#include "kernel/registry.hpp"
#include "kernel/resumption.hpp"
#include "kernel/types.hpp"
#include "tests/kernel/kernel_fixture.hpp"

namespace kernel_test {
namespace {

using namespace kernel;
using type_id::ctrl;
using type_id::ifetch_unit;
using type_id::inst;
using type_id::mapper;

std::vector<std::string> events;

// Logs "<what><agent id>@<pass time>".
void note(const Ctx& c, const char* what) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%lld@%g", what, static_cast<long long>(c.data<Node>()->x[0]),
                static_cast<double>(get_clock()));
  events.emplace_back(text);
}

std::int64_t& id_of(Header* data) { return node(data)->x[0]; }

// --- Methods ----------------------------------------------------------------

Task<> ticker(Ctx c) {
  for (;;) {
    note(c, "tick");
    co_await wait_for(1);
  }
}

Task<> child(Ctx c) {
  note(c, "child");
  co_return;
}

Task<> spawner(Ctx c) {
  note(c, "spawn");
  id_of(spawn<&child>(inst, c.object)) = 9;
  note(c, "after");
  co_await wait_for(1);
}

Task<> child_by_function(Ctx c) {
  note(c, "child");
  co_return;
}

// Spawns by method function alone, one child a cycle: the child's body is
// made when it first runs, by its entry the first time (the kernel does not
// know the method yet), by the pass itself after that.
Task<> spawns_by_function(Ctx c) {
  for (int i = 0; i < 3; ++i) {
    Header* data = spawn_data(inst);
    id_of(data) = 9;
    start_agent(data, {}, &MethodOf<&child_by_function>::entry, Target{c.object});
    note(c, "spawn");
    co_await wait_for(1);
  }
}

Header* elsewhere;  // a second object

Task<> child_elsewhere(Ctx c) {
  note(c, c.object == elsewhere && current_context().locals == elsewhere ? "child" : "astray");
  co_return;
}

// Spawns on the second object as the model's inventory steps do, by the slot
// of the method standing for a name, one child a cycle, and notes whether the
// child's body stands made at once. Mode (x[1]) 0: a slot that starts the
// method's body; 1: a slot without a start, whose body its first run makes.
Task<> spawns_by_slot(Ctx c) {
  static const MethodSlot slots[] = {
      {&MethodOf<&child_elsewhere>::entry, nullptr, MethodOf<&child_elsewhere>::info.start},
      {&MethodOf<&child_elsewhere>::entry, nullptr, nullptr}};
  for (int i = 0; i < 2; ++i) {
    Header* data = spawn_data(inst);
    id_of(data) = 9;
    start_slot_agent(data, slots[c.data<Node>()->x[1]], Target{elsewhere});
    note(c, schedule_list(0).tail->bottom.body.coro ? "made" : "unmade");
    co_await wait_for(1);
  }
}

Task<std::int64_t> seven(Ctx c) {
  note(c, "callee");
  co_return 7;
}

Task<> caller(Ctx c) {
  std::int64_t v = co_await call<&seven>(c.object);
  note(c, v == 7 ? "got7-" : "wrong-");
  co_await wait_for(1);
}

Task<> uses_number_as_condition(Ctx c) {
  if (co_await test<&seven>(c.object)) note(c, "true");
  co_await wait_for(1);
}

Task<> repeats_at_same_time(Ctx c) {
  note(c, "a");
  co_await wait_for(0);
  note(c, "b");
  co_await wait_for(1);
}

std::int64_t gate;

Task<> waits_for_gate(Ctx c) {
  co_await wait_until([] { return gate != 0; });
  note(c, "open");
  co_await wait_for(1);
}

std::int64_t resource;

Task<> orders_on_resource(Ctx c) {
  co_await order(&resource, static_cast<std::uint64_t>(c.data<Node>()->x[1]));
  note(c, "ordered");
  co_await wait_for(1);
  note(c, "unordered");
  co_await wait_for(1);
}

// Waits for the gate in its ordered place; the place's order holds on the
// cycle the gate opens, and a set wait afterwards drops it.
Task<> holds_for_gate(Ctx c) {
  co_await order(&resource, static_cast<std::uint64_t>(c.data<Node>()->x[1]));
  co_await hold_until([] { return gate != 0; });
  note(c, "open");
  co_await wait_for(1);
  note(c, "unordered");
  co_await wait_for(1);
}

Task<> orders_twice(Ctx) {
  co_await order(&resource, 1);
  co_await order(&resource, 1, Line{4242});
}

Task<> orders_on_null(Ctx) { co_await order(nullptr, 1, Line{77}); }

Task<> target_of_transfer(Ctx c) {
  note(c, "target");
  co_await wait_for(1);
}

Task<> transfers(Ctx c) {
  note(c, "before");
  co_await transfer<&target_of_transfer>(c.object);
  note(c, "never");
}

std::int64_t cells[3];
std::vector<void*> seen_locals;

Task<> walks_cells(Ctx c) {
  for (std::int64_t& cell : loop_over(cells, 3)) {
    seen_locals.push_back(current_context().locals);
    cell += 1;
    note(c, "cell");
    co_await wait_for(1);
  }
  seen_locals.push_back(current_context().locals);
  note(c, "done");
  co_await wait_for(1);
}

Task<> ends_in_callee(Ctx c) {
  note(c, "dying");
  co_await end_agent();
}

Task<> calls_ender(Ctx c) {
  co_await call<&ends_in_callee>(c.object);
  note(c, "never");
}

// Calls as the model's inventory steps make them: by the callee's method
// function, its body started by its entry.
template <class R>
Call<R> call_by_function(MethodFn fn, Target target, Expect expect) {
  return {{}, {}, fn, target, expect};
}

Task<std::int64_t> seven_elsewhere(Ctx c) {
  note(c, current_context().object == elsewhere && current_context().locals == elsewhere ? "callee" : "astray");
  co_return 7;
}

Task<> calls_by_function(Ctx c) {
  for (std::int64_t& cell : loop_over(cells, 2)) {
    cell = co_await call_by_function<std::int64_t>(&MethodOf<&seven_elsewhere>::entry, Target{elsewhere},
                                                   Expect::Value);
    seen_locals.push_back(current_context().locals);
    note(c, current_context().object == c.object ? "back" : "lost");
  }
  co_await wait_for(1);
}

Task<> tests_by_function(Ctx c) {
  co_await call_by_function<std::int64_t>(&MethodOf<&seven>::entry, Target{c.object}, Expect::Value);
  if (co_await call_by_function<bool>(&MethodOf<&seven>::entry, Target{c.object, Line{321}}, Expect::Truth))
    note(c, "true");
  note(c, "never");
}

// A callee whose result the test sets (or a void one), called twice by method
// function (at line 77) by a caller that expects the kind the test sets.
std::int64_t result_given;
Expect result_expected;
bool void_callee;

Task<std::int64_t> gives_result(Ctx) { co_return result_given; }
Task<> gives_nothing(Ctx) { co_return; }

Task<> expects_result(Ctx c) {
  const MethodFn callee = void_callee ? &MethodOf<&gives_nothing>::entry : &MethodOf<&gives_result>::entry;
  for (int i = 0; i < 2; ++i) {
    co_await call_by_function<std::int64_t>(callee, Target{c.object, Line{77}}, result_expected);
    note(c, "on");
  }
}

Task<> ends_at_its_end(Ctx c) {
  note(c, "end");
  co_return;
}

Task<> ends_by_step(Ctx c) {
  note(c, "end");
  co_await end_agent();
}

Task<> waits_in_callee(Ctx c) {
  note(c, "callee");
  co_await wait_for(1);
  note(c, "callee-back");
}

Task<> calls_after_transfer(Ctx c) {
  note(c, "target");
  co_await call<&waits_in_callee>(c.object);
  note(c, "returned");
  co_await wait_for(1);
}

Task<> transfers_from_loop(Ctx c) {
  for (std::int64_t& cell : loop_over(cells, 3)) {
    cell = 1;
    co_await transfer<&calls_after_transfer>(c.object);
  }
}

// The coroutine frames of the bodies that noted theirs, and the count of
// retired bodies at the steps that noted it.
std::vector<void*> frames_seen;
std::vector<std::size_t> retired_seen;

void note_frame() { frames_seen.push_back(running.agent->top->body.coro.address()); }

Task<std::int64_t> seven_noting_frame(Ctx) {
  note_frame();
  co_return 7;
}

Task<> child_noting_frame(Ctx) {
  note_frame();
  co_return;
}

Task<> spawns_noting_children(Ctx c) {
  for (int i = 0; i < 3; ++i) {
    spawn<&child_noting_frame>(inst, c.object);
    co_await wait_for(1);
  }
}

// The coroutine frames and sizes of the bodies that noted them at their start.
struct BodyFrame {
  void* address;
  std::size_t size;
};
std::vector<BodyFrame> body_frames;

void note_body_frame(std::size_t size) { body_frames.push_back({running.agent->top->body.coro.address(), size}); }

Task<> small_callee(Ctx) {
  note_body_frame(__builtin_coro_size());
  co_return;
}

// A frame some classes larger than small_callee's: the cells live across its
// wait.
Task<> large_callee(Ctx) {
  note_body_frame(__builtin_coro_size());
  volatile std::int64_t cells[200] = {1};
  co_await wait_for(1);
  cells[199] = cells[0];
}

Task<> calls_small_callee(Ctx c) {
  co_await call<&small_callee>(c.object);
  co_await wait_for(1);
}

Task<> calls_large_callee(Ctx c) {
  co_await call<&large_callee>(c.object);
  co_await wait_for(1);
}

Task<> ends_its_agent(Ctx) {
  note_body_frame(__builtin_coro_size());
  co_await wait_for(1);
}

Task<> counts_retired(Ctx) {
  retired_seen.push_back(retired.count);
  co_await wait_for(1);
  retired_seen.push_back(retired.count);
}

// Two calls in a row, then a transfer: the target counts the retired bodies
// in the resumption of the transfer and in the next one.
// Transfers in a resumption the pass makes itself (after a wait), not the
// entry's first one.
Task<> waits_then_transfers(Ctx c) {
  co_await wait_for(1);
  co_await transfer<&counts_retired>(c.object);
}

Task<> calls_twice_then_transfers(Ctx c) {
  co_await call<&seven_noting_frame>(c.object);
  retired_seen.push_back(retired.count);
  co_await call<&seven_noting_frame>(c.object);
  co_await transfer<&counts_retired>(c.object);
}

// Transfers as the model's inventory steps make them, by the slot of the
// method standing for a name (x[1] picks the slot), after a wait: each slot
// leads to a method of its own, which no other test starts, so that the
// kernel does not know it before the first transfer to it.
template <int N>
Task<> counts_retired_at_start(Ctx) {
  retired_seen.push_back(retired.count);
  co_await wait_for(1);
}

template <auto Fn>
MethodSlot slot_with_known_mark() {
  return {&MethodOf<Fn>::entry, nullptr, MethodOf<Fn>::info.start, &MethodOf<Fn>::info.known};
}

// The registry's slot of a coroutine method, a slot without a start, and a
// start without the record's known mark.
const MethodSlot& transfer_slot(std::int64_t form) {
  static const MethodSlot slots[] = {
      slot_with_known_mark<&counts_retired_at_start<0>>(),
      {&MethodOf<&counts_retired_at_start<1>>::entry, nullptr, nullptr},
      {&MethodOf<&counts_retired_at_start<2>>::entry, nullptr, MethodOf<&counts_retired_at_start<2>>::info.start}};
  return slots[form];
}

Task<> transfers_by_slot(Ctx c) {
  co_await wait_for(1);
  co_await SlotTransfer{{}, &transfer_slot(c.data<Node>()->x[1]), Target{c.object}};
}

Task<> transfers_by_slot_from_loop(Ctx c) {
  for (std::int64_t& cell : loop_over(cells, 1)) {
    cell = 1;
    co_await SlotTransfer{{}, &transfer_slot(0), Target{c.object}};
  }
}

// A callee that waits for the gate and one that waits a cycle at the same
// label, each called by a child of one spawner: when the first child is
// destroyed in its wait, the second takes its agent record and its callee's
// frame again.
Task<> gated_at_77(Ctx) { co_await wait_until(1, [] { return gate != 0; }, Line{77}); }
Task<> waits_at_77(Ctx c) {
  co_await wait_for(1, Line{77});
  note(c, "woke");
}
Task<> calls_gated(Ctx c) { co_await call<&gated_at_77>(c.object); }
Task<> calls_waiting(Ctx c) {
  co_await call<&waits_at_77>(c.object);
  note(c, "back");
}
Task<> spawns_gated_then_waiting(Ctx c) {
  id_of(spawn<&calls_gated>(inst, c.object)) = 9;
  co_await wait_for(2);
  id_of(spawn<&calls_waiting>(inst, c.object)) = 9;
  co_await wait_for(5);
}

// Each waits plainly, then takes a step after which its agent's noted body is
// not the one to resume straight: a hold, a wait-until, an ordering step, a
// transfer, and a call by method function to a method no other test starts,
// whose first call goes back to the pass; the last two then wait in a callee.
Task<std::int64_t> eight_started_here(Ctx) { co_return 8; }
Task<> waits_then_holds(Ctx c) {
  co_await wait_for(1);
  co_await hold_until([] { return gate != 0; });
  note(c, "held");
  co_await wait_for(1);
}
Task<> waits_then_waits_until(Ctx c) {
  co_await wait_for(1);
  co_await wait_until([] { return gate != 0; });
  note(c, "until");
  co_await wait_for(1);
}
Task<> waits_then_orders(Ctx c) {
  co_await wait_for(1);
  co_await order(&resource, 3);
  note(c, "ordered");
  co_await wait_for(1);
}
Task<> waits_then_calls_unstarted(Ctx c) {
  co_await wait_for(1);
  const std::int64_t r = co_await call_by_function<std::int64_t>(&MethodOf<&eight_started_here>::entry,
                                                                 Target{c.object}, Expect::Value);
  note(c, r == 8 ? "eight" : "astray");
  co_await call<&waits_in_callee>(c.object);
  co_await wait_for(1);
}
Task<> waits_then_transfers_to_caller(Ctx c) {
  co_await wait_for(1);
  co_await transfer<&calls_after_transfer>(c.object);
}

// --- Plain methods and their coroutine twins --------------------------------

std::int64_t seven_plain(Ctx c) {
  note(c, current_context().object == elsewhere && current_context().locals == elsewhere ? "callee" : "astray");
  return 7;
}
std::int64_t fails_plain(Ctx c) {
  note(c, "failing");
  fail_body(31, 555);
  return 0;
}
void child_plain(Ctx c) { note(c, "child"); }

Task<std::int64_t> fails(Ctx c) {
  note(c, "failing");
  co_await fail(31, Line{555});
  co_return 0;
}

Task<> waits_a_cycle(Ctx c) {
  note(c, "wait");
  co_await wait_for(1);
}

// How a caller names its callee: by the method (a template argument) or by the
// slot of the method that stands for a name, as calls by inventory id do.
enum class Naming { Method, Slot };

template <auto Fn, Naming N, class R>
auto call_named(Target target, Expect expect) {
  static const MethodSlot slot{&MethodOf<Fn>::entry, MethodOf<Fn>::info.plain, MethodOf<Fn>::info.start};
  if constexpr (N == Naming::Slot)
    return SlotCall<R>{{}, &slot, target, expect};
  else if constexpr (std::is_same_v<R, bool>)
    return test<Fn>(target);
  else
    return call<Fn>(target);
}

Task<> fails_at_once(Ctx) { co_await fail(31, Line{555}); }

// A plain call by slot each cycle, whose step reads failed() right after the
// callee.
Task<> calls_plain_by_slot(Ctx c) {
  for (;;) {
    const std::int64_t v =
        co_await call_named<&seven_plain, Naming::Slot, std::int64_t>(Target{elsewhere}, Expect::Value);
    note(c, v == 7 ? "back" : "lost");
    co_await wait_for(1);
  }
}

Task<> calls_by_slot(Ctx c) {
  const std::int64_t v =
      co_await call_named<&seven_elsewhere, Naming::Slot, std::int64_t>(Target{elsewhere}, Expect::Value);
  note(c, v == 7 ? "back" : "lost");
}

// The same caller over a plain callee or its coroutine twin. Mode (x[1]) 0:
// the callee's result used as a condition (runtime error 15 at line 321);
// mode 1: a callee that fails. A spawned child, then calls in a loop, a wait
// after each, before the failing step.
template <auto Seven, auto Fails, auto Child, Naming N>
Task<> plain_or_not(Ctx c) {
  id_of(spawn<Child>(inst, c.object)) = 9;
  for (std::int64_t& cell : loop_over(cells, 2)) {
    cell = co_await call_named<Seven, N, std::int64_t>(Target{elsewhere}, Expect::Value);
    note(c, current_context().locals == &cell && current_context().object == c.object ? "back" : "lost");
    co_await call<&waits_a_cycle>(c.object);
  }
  if (c.data<Node>()->x[1] == 0) {
    if (co_await call_named<Seven, N, bool>(Target{elsewhere, Line{321}}, Expect::Truth)) note(c, "true");
  } else {
    co_await call_named<Fails, N, std::int64_t>(Target{c.object}, Expect::Value);
  }
  note(c, "never");
}

constexpr auto kPlainByMethod = &plain_or_not<&seven_plain, &fails_plain, &child_plain, Naming::Method>;
constexpr auto kPlainBySlot = &plain_or_not<&seven_plain, &fails_plain, &child_plain, Naming::Slot>;
constexpr auto kCoroutineByMethod = &plain_or_not<&seven_elsewhere, &fails, &child, Naming::Method>;
constexpr auto kCoroutineBySlot = &plain_or_not<&seven_elsewhere, &fails, &child, Naming::Slot>;

Task<> fetch_ctrl(Ctx c) { co_await call<&ticker>(c.object); }
Task<> mapper_tick(Ctx c) { co_await call<&ticker>(c.object); }
Task<> stat_dump_core(Ctx c) { co_await call<&ticker>(c.object); }
Task<> stat_dump_slice(Ctx c) { co_await call<&ticker>(c.object); }

// Root methods are entered with type checks, so each is registered.
const bool registered = register_method<&fetch_ctrl>(ifetch_unit, "fetch", ctrl, 11877) &&
                        register_method<&ticker>(ifetch_unit, "tick", ctrl, 1) &&
                        register_method<&spawner>(ifetch_unit, "spawner", ctrl, 2) &&
                        register_method<&spawns_by_function>(ifetch_unit, "spawn_by_fn", ctrl, 20) &&
                        register_method<&spawns_by_slot>(ifetch_unit, "spawn_by_slot", ctrl, 31) &&
                        register_method<&caller>(ifetch_unit, "caller", ctrl, 3) &&
                        register_method<&uses_number_as_condition>(ifetch_unit, "cond", ctrl, 4) &&
                        register_method<&repeats_at_same_time>(ifetch_unit, "repeat", ctrl, 5) &&
                        register_method<&waits_for_gate>(ifetch_unit, "gate", ctrl, 6) &&
                        register_method<&orders_on_resource>(ifetch_unit, "order", ctrl, 7) &&
                        register_method<&orders_twice>(ifetch_unit, "order2", ctrl, 8) &&
                        register_method<&orders_on_null>(ifetch_unit, "order_null", ctrl, 9) &&
                        register_method<&holds_for_gate>(ifetch_unit, "hold_gate", ctrl, 19) &&
                        register_method<&transfers>(ifetch_unit, "transfer", ctrl, 10) &&
                        register_method<&walks_cells>(ifetch_unit, "walk", ctrl, 11) &&
                        register_method<&calls_ender>(ifetch_unit, "ender", ctrl, 12) &&
                        register_method<&calls_by_function>(ifetch_unit, "by_fn", ctrl, 16) &&
                        register_method<&tests_by_function>(ifetch_unit, "test_by_fn", ctrl, 17) &&
                        register_method<&transfers_from_loop>(ifetch_unit, "loop_transfer", ctrl, 18) &&
                        register_method<&calls_twice_then_transfers>(ifetch_unit, "call_twice", ctrl, 21) &&
                        register_method<&spawns_noting_children>(ifetch_unit, "spawn_noting", ctrl, 22) &&
                        register_method<&spawns_gated_then_waiting>(ifetch_unit, "spawn_gated", ctrl, 23) &&
                        register_method<&calls_small_callee>(ifetch_unit, "call_small", ctrl, 24) &&
                        register_method<&calls_large_callee>(ifetch_unit, "call_large", ctrl, 25) &&
                        register_method<&ends_its_agent>(ifetch_unit, "end_noting", ctrl, 26) &&
                        register_method<&expects_result>(ifetch_unit, "expects", ctrl, 27) &&
                        register_method<&ends_at_its_end>(ifetch_unit, "ends", ctrl, 28) &&
                        register_method<&ends_by_step>(ifetch_unit, "ends_by_step", ctrl, 29) &&
                        register_method<&calls_by_slot>(ifetch_unit, "by_slot", ctrl, 30) &&
                        register_method<&calls_plain_by_slot>(ifetch_unit, "plain_by_slot", ctrl, 35) &&
                        register_method<&fails_at_once>(ifetch_unit, "fail_now", ctrl, 36) &&
                        register_method<&waits_then_transfers>(ifetch_unit, "wait_transfer", ctrl, 32) &&
                        register_method<&transfers_by_slot>(ifetch_unit, "slot_transfer", ctrl, 33) &&
                        register_method<&transfers_by_slot_from_loop>(ifetch_unit, "loop_slot_transfer", ctrl, 34) &&
                        register_method<&waits_then_holds>(ifetch_unit, "wait_hold", ctrl, 37) &&
                        register_method<&waits_then_waits_until>(ifetch_unit, "wait_until", ctrl, 38) &&
                        register_method<&waits_then_orders>(ifetch_unit, "wait_order", ctrl, 39) &&
                        register_method<&waits_then_calls_unstarted>(ifetch_unit, "wait_call", ctrl, 40) &&
                        register_method<&waits_then_transfers_to_caller>(ifetch_unit, "wait_transfer_call", ctrl, 41) &&
                        register_method<&mapper_tick>(mapper, "tick", inst, 13) &&
                        register_method<&stat_dump_core>(type_id::core, "stat_dump", type_id::L2ctrl, 14) &&
                        register_method<&stat_dump_slice>(type_id::slice, "stat_dump", type_id::L2ctrl, 15);

// --- Harness ----------------------------------------------------------------

class MethodTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    events.clear();
    object = make(ifetch_unit);
  }

  // Starts Fn as a root agent with a new data structure of the given type and id.
  template <auto Fn>
  Header* start(std::int64_t id, std::int64_t data_type = ctrl, std::int64_t x1 = 0) {
    return start_entry(&MethodOf<Fn>::entry, id, data_type, x1);
  }
  Header* start_entry(MethodFn entry, std::int64_t id, std::int64_t data_type = ctrl, std::int64_t x1 = 0) {
    Header* data = allocate_data_structure(static_cast<int>(data_type), 0);
    initialize_data_structure(data);
    id_of(data) = id;
    node(data)->x[1] = x1;
    T_inject(user_part(data), user_part(object), entry, 1.0);
    deallocate_data_structure(data);  // the agent holds the only reference
    return data;
  }

  Header* object = nullptr;
};

using Events = std::vector<std::string>;

TEST_F(MethodTest, ExecuteUntilTheCurrentTimeRunsNothingAndAnEarlierTimeFails) {
  start<&ticker>(1);
  EXPECT_EQ(T_execute_until(0.0), 1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(T_execute_until(2.0), 1);
  EXPECT_EQ(events, (Events{"tick1@0", "tick1@1"}));  // due at exactly 2: runs in the next call
  EXPECT_EQ(T_execute_until(1.0), 0);
  EXPECT_EQ(reports, (Reports{{25, 0}}));
}

TEST_F(MethodTest, EmptyListsAdvanceStraightToTheLimitAfterOnePass) {
  static std::vector<double> passes;
  passes.clear();
  T_add_runtime_callback(kCbElapse, +[](void*, double t) { passes.push_back(t); }, nullptr);
  EXPECT_EQ(T_execute_until(5.0), 1);
  EXPECT_EQ(passes, (std::vector<double>{5.0}));
  EXPECT_EQ(kernel_time(), 5.0);
}

TEST_F(MethodTest, AgentsStartAtTheFirstMultipleOfTheirPeriod) {
  T_execute_until(3.5);
  start<&ticker>(1);
  T_execute_until(4.5);
  EXPECT_EQ(events, (Events{"tick1@4"}));

  // Agents started together share the computation: a repeat, or a new
  // period at the same start, must still give each its own first cycle.
  struct Case {
    double period, start;
    std::uint64_t count;
    double time;
  };
  const Case cases[] = {{1.0, 4.0, 4, 4.0}, {0.5, 4.2, 9, 4.5}, {0.5, 4.2, 9, 4.5},
                        {1.0, 4.2, 5, 5.0}, {0.1, 0.3, 3, 0.1 * 3}, {0.3, 0.3, 1, 0.3}};
  for (const Case& c : cases) {
    Agent* a = create_agent_g(object, object, object, c.period, c.start);
    EXPECT_EQ(a->cycle_count, c.count) << c.period << " " << c.start;
    EXPECT_EQ(a->execute_at_time, c.time) << c.period << " " << c.start;
  }
}

// A pass runs an agent whose time equals its own, whatever the time's bits
// (-0 in the pass at 0), and leaves one a least step later to a later pass.
TEST_F(MethodTest, AnAgentIsDueWhenItsTimeEqualsThePassTime) {
  const double least = std::numeric_limits<double>::denorm_min();
  struct Case {
    double time;
    Events first_pass;
  };
  const Case cases[] = {{0.0, {"tick1@0"}}, {-0.0, {"tick1@0"}}, {least, {}}};
  for (const Case& c : cases) {
    kernel::reset();
    SetUp();
    start<&ticker>(1);
    schedule_list(0).head->execute_at_time = c.time;
    T_execute_until(least);  // the pass at 0 alone
    EXPECT_EQ(events, c.first_pass) << c.time;
  }
}

// The next pass is at the least time of the agents a pass leaves, whether an
// agent not due stands before or behind the one that waits (whose wait sets
// the next time to 1), and whether its time is before, at or past that time.
TEST_F(MethodTest, TheNextPassIsAtTheLeastTimeOfTheAgentsNotDue) {
  static std::vector<double> passes;
  struct Case {
    double first, second;  // the times of the two tickers, in list order
    std::vector<double> passes;
    Events events;
  };
  const Case cases[] = {
      {0.0, 0.5, {0.5, 1.0, 2.0}, {"tick1@0", "tick2@0.5", "tick1@1", "tick2@1"}},
      {0.0, 1.0, {1.0, 2.0}, {"tick1@0", "tick1@1", "tick2@1"}},
      {0.0, 2.5, {1.0, 2.0}, {"tick1@0", "tick1@1"}},
      {0.5, 0.0, {0.5, 1.0, 2.0}, {"tick2@0", "tick1@0.5", "tick1@1", "tick2@1"}},
      {2.5, 0.0, {1.0, 2.0}, {"tick2@0", "tick2@1"}},
  };
  for (const Case& c : cases) {
    kernel::reset();
    SetUp();
    passes.clear();
    T_add_runtime_callback(kCbElapse, +[](void*, double t) { passes.push_back(t); }, nullptr);
    start<&ticker>(1);
    start<&ticker>(2);
    for (Agent* a : {schedule_list(0).head, schedule_list(0).tail}) {
      a->execute_at_time = a == schedule_list(0).head ? c.first : c.second;
      a->cycle_count = static_cast<std::uint64_t>(a->execute_at_time);  // its wait goes on to the next whole time
    }
    EXPECT_EQ(T_execute_until(2.0), 1);
    EXPECT_EQ(passes, c.passes) << c.first << " " << c.second;
    EXPECT_EQ(events, c.events) << c.first << " " << c.second;
  }
}

TEST_F(MethodTest, UnorderedAgentsRunInInjectionOrder) {
  start<&ticker>(1);
  start<&ticker>(2);
  T_execute_until(2.0);
  EXPECT_EQ(events, (Events{"tick1@0", "tick2@0", "tick1@1", "tick2@1"}));
}

TEST_F(MethodTest, OrderedAgentsRunAfterUnorderedOnesByDescendingPriority) {
  start<&orders_on_resource>(1, ctrl, 5);
  start<&orders_on_resource>(2, ctrl, 9);
  start<&ticker>(3);
  start<&orders_on_resource>(4, ctrl, 9);
  T_execute_until(3.0);
  EXPECT_EQ(events, (Events{"tick3@0", "ordered2@0", "ordered4@0", "ordered1@0",  //
                            "tick3@1", "unordered2@1", "unordered4@1", "unordered1@1",  //
                            "tick3@2"}));
  EXPECT_TRUE(reports.empty());
}

TEST_F(MethodTest, InsertionRuleOfTheScheduleList) {
  Agent* a[5];
  int classes[5] = {0, 1, 0, 1, 1};
  std::uint64_t priorities[5] = {0, 3, 0, 3, 7};
  for (int i = 0; i < 5; ++i) {
    a[i] = create_agent_g(object, object, object, 1.0, 0.0);
    a[i]->order_class = classes[i] ? &resource : nullptr;
    a[i]->order_priority = priorities[i];
    agent_list_add_g(a[i], 0);
  }
  std::vector<Agent*> order;
  for (Agent* p = schedule_list(0).head; p != &kernel::list_end; p = p->next) order.push_back(p);
  EXPECT_EQ(order, (std::vector<Agent*>{a[0], a[2], a[4], a[1], a[3]}));
  EXPECT_EQ(schedule_list(0).tail, a[3]);
  agent_list_remove_g(a[4], 0);
  EXPECT_EQ(a[2]->next, a[1]);
  EXPECT_EQ(a[4]->next, nullptr);
}

// A spawn takes the place the insertion rule gives an agent of the spawner's
// order: appended behind the last agent where it stands there, else found by
// the walk.
TEST_F(MethodTest, ASpawnStandsWhereTheInsertionRuleOfItsSpawnersOrderPutsIt) {
  std::int64_t other = 0;
  struct Row {
    const char* what;
    std::vector<void*> classes;  // of the agents on the list, in list order
    std::vector<std::uint64_t> priorities;
    void* spawner_class;
    std::uint64_t spawner_priority;
  };
  const Row rows[] = {
      {"empty list", {}, {}, nullptr, 0},
      {"unordered behind unordered", {nullptr, nullptr}, {0, 0}, nullptr, 0},
      {"unordered before ordered", {nullptr, &resource}, {0, 3}, nullptr, 0},
      {"ordered behind an equal priority", {nullptr, &resource}, {0, 3}, &resource, 3},
      {"ordered before a lower priority", {nullptr, &resource, &resource}, {0, 7, 3}, &resource, 5},
      {"ordered behind another class", {nullptr, &other}, {0, 3}, &resource, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The same list twice: one takes the spawn, the other the rule's insertion.
    std::size_t place[2];
    for (int k = 0; k < 2; ++k) {
      kernel::reset();
      KernelTest::SetUp();
      for (std::size_t i = 0; i < row.classes.size(); ++i) {
        Agent* a = create_agent_g(object, object, object, 1.0, 0.0);
        a->order_class = row.classes[i];
        a->order_priority = row.priorities[i];
        agent_list_add_g(a, 0);
      }
      Agent spawner{};
      spawner.cycle_time = 1.0;
      spawner.order_class = row.spawner_class;
      spawner.order_priority = row.spawner_priority;
      Agent* added = nullptr;
      if (k == 0) {
        added = kernel::add_spawned_agent(object, nullptr, {}, object, object, spawner);
      } else {
        added = create_agent_g(object, object, object, 1.0, 0.0);
        added->order_class = row.spawner_class;
        added->order_priority = row.spawner_priority;
        agent_list_add_g(added, 0);
      }
      // Its place, and links that agree both ways.
      const ScheduleList& l = schedule_list(0);
      std::vector<Agent*> forward, backward;
      for (Agent* p = l.head; p != &kernel::list_end; p = p->next) forward.push_back(p);
      for (Agent* p = l.tail; p; p = p->prev) backward.insert(backward.begin(), p);
      EXPECT_EQ(forward, backward);
      ASSERT_EQ(forward.size(), row.classes.size() + 1);
      place[k] = static_cast<std::size_t>(std::find(forward.begin(), forward.end(), added) - forward.begin());
    }
    EXPECT_EQ(place[0], place[1]);
  }
}

TEST_F(MethodTest, SpawnedAgentRunsInTheSamePassRightBehindItsSpawnerWhenItStandsThere) {
  start<&ticker>(2);
  start<&spawner>(1);
  T_execute_until(1.0);
  EXPECT_EQ(events, (Events{"tick2@0", "spawn1@0", "after1@0", "child9@0"}));

  kernel::reset();
  SetUp();
  start<&spawner>(1);
  start<&ticker>(2);
  T_execute_until(1.0);
  EXPECT_EQ(events, (Events{"spawn1@0", "after1@0", "tick2@0", "child9@0"}));
}

TEST_F(MethodTest, SpawnedBodiesMadeAtTheirFirstRunStartTheSameWayEveryTime) {
  start<&spawns_by_function>(1);
  start<&ticker>(2);
  T_execute_until(3.0);
  EXPECT_EQ(events, (Events{"spawn1@0", "tick2@0", "child9@0", "spawn1@1", "tick2@1", "child9@1",  //
                            "spawn1@2", "tick2@2", "child9@2"}));
  EXPECT_TRUE(reports.empty());
}

// A slot that can start the method's body has it made at the spawn, on the
// spawn's target and data; one that cannot leaves it to the first run. Either
// way the children run the same, in the pass of their spawn.
TEST_F(MethodTest, SpawnsBySlotRunTheirChildOnItsTargetWhetherTheBodyIsMadeAtTheSpawnOrAtItsFirstRun) {
  struct Case {
    std::int64_t mode;
    const char* made;
  };
  for (const Case& row : {Case{0, "made1@"}, Case{1, "unmade1@"}}) {
    kernel::reset();
    SetUp();
    elsewhere = make(mapper);
    start<&spawns_by_slot>(1, ctrl, row.mode);
    start<&ticker>(2);
    T_execute_until(2.0);
    const std::string made = row.made;
    EXPECT_EQ(events, (Events{made + "0", "tick2@0", "child9@0", made + "1", "tick2@1", "child9@1"}))
        << "mode " << row.mode;
    EXPECT_TRUE(reports.empty());
  }
}

TEST_F(MethodTest, SpawnedAgentEndsAndItsDataIsCollected) {
  start<&spawner>(1);
  T_execute_until(1.0);
  for (Header* h : structure_list()) EXPECT_NE(id_of(h), 9);
}

TEST_F(MethodTest, CallAndReturnHappenInOnePass) {
  start<&caller>(1);
  start<&ticker>(2);
  T_execute_until(1.0);
  EXPECT_EQ(events, (Events{"callee1@0", "got7-1@0", "tick2@0"}));
}

TEST_F(MethodTest, NonTruthResultUsedAsConditionIsRuntimeError15) {
  start<&uses_number_as_condition>(1);
  EXPECT_EQ(T_execute_until(1.0), 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, 15);
  EXPECT_GT(reports[0].second, 0);
  EXPECT_EQ(events, (Events{"callee1@0"}));
}

// The pass does not clear the code before each resumption: neither the abort
// that ended an earlier execution nor the codes of the pass's earlier
// resumptions stop a body whose step reads failed(). The agents of the second
// execution are made as the model's spawns are, so that the pass itself
// starts their bodies (the method is known from the first execution).
TEST_F(MethodTest, NoCodeLeftFromBeforeStopsABodyAtItsFailedTest) {
  elsewhere = make(mapper);
  start<&calls_plain_by_slot>(1);
  start<&fails_at_once>(2);
  ASSERT_EQ(T_execute_until(1.0), 0);
  ASSERT_TRUE(failed());
  kernel::reset();
  SetUp();
  elsewhere = make(mapper);
  for (std::int64_t id : {1, 2}) {
    Header* data = make(ctrl);
    id_of(data) = id;
    Agent* a = create_agent_g(data, object, object, 1.0, 0.0);
    a->top->method = &MethodOf<&calls_plain_by_slot>::entry;
    agent_list_add_g(a, 0);
  }
  EXPECT_EQ(T_execute_until(2.0), 1);
  EXPECT_EQ(events, (Events{"callee1@0", "back1@0", "callee2@0", "back2@0", "callee1@1", "back1@1", "callee2@1",
                            "back2@1"}));
  EXPECT_TRUE(reports.empty());
}

TEST_F(MethodTest, WaitWithoutMovingTimeRunsAgainInANewPassAtTheSameTime) {
  static int passes;
  passes = 0;
  T_add_runtime_callback(kCbElapse, +[](void*, double) { ++passes; }, nullptr);
  start<&repeats_at_same_time>(1);
  T_execute_until(1.0);
  EXPECT_EQ(events, (Events{"a1@0", "b1@0"}));
  EXPECT_EQ(passes, 2);
}

TEST_F(MethodTest, WaitUntilRetriesEveryCycleUntilTheConditionHolds) {
  gate = 0;
  start<&waits_for_gate>(1);
  T_execute_until(3.0);
  EXPECT_TRUE(events.empty());
  gate = 1;
  T_execute_until(5.0);
  EXPECT_EQ(events, (Events{"open1@3"}));
}

// A spawn and a call write every field of the record and the frame that a
// visit reads: taken again, they keep nothing of the wait-until they were
// given back in (whose test, at the same resume point, would keep the new
// callee waiting for the gate).
TEST_F(MethodTest, ARecordAndAFrameTakenAgainKeepNothingOfTheWaitTheyWereGivenBackIn) {
  gate = 0;
  start<&spawns_gated_then_waiting>(1);
  T_execute_until(2.0);
  Agent* gated = schedule_list(0).tail;
  Frame* callee = gated->top;
  ASSERT_NE(callee->body.test, nullptr);
  agent_list_remove_g(gated, 0);
  destroy_agent_g(gated);
  T_execute_until(3.0);
  ASSERT_EQ(schedule_list(0).tail, gated);
  ASSERT_EQ(gated->top, callee);
  T_execute_until(5.0);
  EXPECT_EQ(events, (Events{"woke9@3", "back9@3"}));
  EXPECT_TRUE(reports.empty());
}

TEST_F(MethodTest, AHoldKeepsTheOrderedPlaceThroughItsRetests) {
  gate = 0;
  start<&holds_for_gate>(1, ctrl, 5);
  start<&holds_for_gate>(2, ctrl, 9);
  start<&ticker>(3);
  T_execute_until(3.0);
  EXPECT_TRUE(std::none_of(events.begin(), events.end(), [](const std::string& e) { return e[0] == 'o'; }));
  events.clear();
  gate = 1;
  T_execute_until(5.0);
  EXPECT_EQ(events, (Events{"tick3@3", "open2@3", "open1@3", "tick3@4", "unordered2@4", "unordered1@4"}));
}

TEST_F(MethodTest, AHoldWhoseConditionHoldsGoesOnAtOnce) {
  gate = 1;
  start<&holds_for_gate>(1, ctrl, 5);
  T_execute_until(1.0);
  EXPECT_EQ(events, (Events{"open1@0"}));
}

// The pass resumes a frame straight when its resume word is above 0: every
// step that writes a frame keeps the word so exactly where the full test
// (a resume point above 0, a body, no wait-until condition) would resume it.
// Checked on every frame of every agent between passes, through waits, a
// wait-until and a hold before and after their gate opens, calls pending
// below a waiting callee, a transfer, loop frames, an ordering step, spawns
// whose frames and records are taken again, an injected agent before its
// first visit and a frame given a resume point by hand.
TEST_F(MethodTest, AFrameReadsAsAPlainWaitExactlyWhereTheFullTestWouldResumeIt) {
  gate = 0;
  start<&ticker>(1);
  start<&waits_for_gate>(2);
  start<&holds_for_gate>(3, ctrl, 5);
  start<&transfers>(4);
  start<&calls_large_callee>(5);
  start<&walks_cells>(6);
  start<&orders_on_resource>(7, ctrl, 2);
  start<&spawns_gated_then_waiting>(8);
  Agent* by_hand = create_agent_g(object, object, object, 1.0, 100.0);
  by_hand->top->method = &MethodOf<&ticker>::entry;
  by_hand->top->resume_point = 12;
  agent_list_add_g(by_hand, 0);
  int plain = 0;
  const auto check_frames = [&](double t) {
    for (Agent* a = schedule_list(0).head; a != &kernel::list_end; a = a->next) {
      for (const Frame* f = a->top; f; f = f->caller) {
        const bool full_test = f->resume_point > 0 && f->body.coro && !f->body.test;
        EXPECT_EQ(resume_word(*f) > 0, full_test) << "at " << t << ", resume point " << f->resume_point;
        plain += full_test;
      }
    }
  };
  check_frames(0.0);
  for (double t = 1.0; t <= 8.0; t += 1.0) {
    if (t == 4.0) {
      gate = 1;
      start<&ticker>(9);
      check_frames(t);
    }
    T_execute_until(t);
    check_frames(t);
  }
  EXPECT_GT(plain, 0);
  EXPECT_TRUE(reports.empty());
}

// The pass resumes the body an agent notes without reading its top frame: the
// note stands only where that frame reads as a plain wait of that body, after
// every step, and agents waiting in a callee have it.
TEST_F(MethodTest, AnAgentNotesItsWaitingBodyOnlyAtItsTopFramesPlainWait) {
  gate = 0;
  start<&waits_then_holds>(1, ctrl, 5);
  start<&waits_then_waits_until>(2);
  start<&waits_then_orders>(3);
  start<&waits_then_calls_unstarted>(4);
  start<&waits_then_transfers_to_caller>(5);
  start<&calls_large_callee>(6);
  int noted_in_callee = 0;
  for (double t = 1.0; t <= 6.0; t += 1.0) {
    if (t == 3.0) gate = 1;
    T_execute_until(t);
    for (Agent* a = schedule_list(0).head; a != &kernel::list_end; a = a->next) {
      if (!a->waiting_body) continue;
      EXPECT_GT(resume_word(*a->top), 0) << "at " << t << ", agent " << id_of(a->data);
      EXPECT_EQ(a->waiting_body, a->top->body.coro) << "at " << t << ", agent " << id_of(a->data);
      noted_in_callee += a->top != &a->bottom;
    }
  }
  EXPECT_GT(noted_in_callee, 0);
  for (const char* e : {"held1@2", "until2@2", "ordered3@1", "eight4@1", "callee4@1", "target5@1", "callee5@1"})
    EXPECT_NE(std::find(events.begin(), events.end(), e), events.end()) << e;
  EXPECT_TRUE(reports.empty());
}

TEST_F(MethodTest, OrderingTwiceIsError26AndOnANullVariableError8) {
  start<&orders_twice>(1);
  EXPECT_EQ(T_execute_until(1.0), 0);
  EXPECT_EQ(reports, (Reports{{26, 4242}}));
  EXPECT_EQ(T_execute_until(1.0), 0);  // a failed method keeps failing
  EXPECT_EQ(reports.size(), 2u);

  kernel::reset();
  SetUp();
  start<&orders_on_null>(1);
  EXPECT_EQ(T_execute_until(1.0), 0);
  EXPECT_EQ(reports, (Reports{{8, 77}}));
}

TEST_F(MethodTest, TransferReplacesTheMethodInItsFrame) {
  start<&transfers>(1);
  T_execute_until(2.0);
  EXPECT_EQ(events, (Events{"before1@0", "target1@0"}));
  EXPECT_EQ(schedule_list(0).head, &list_end);  // the target ended the agent at 1
}

// The first call of a method goes through the kernel, later ones straight to
// the callee: both run in the same pass with the callee's object current and
// give the caller back its own (here, a loop's element).
TEST_F(MethodTest, CallsByMethodFunctionRunAtOnceAndRestoreTheCallersContext) {
  elsewhere = make(mapper);
  cells[0] = cells[1] = 0;
  seen_locals.clear();
  start<&calls_by_function>(1);
  start<&ticker>(2);
  T_execute_until(2.0);
  EXPECT_EQ(events, (Events{"callee1@0", "back1@0", "callee1@0", "back1@0", "tick2@0",  //
                            "tick2@1"}));
  EXPECT_EQ(seen_locals, (std::vector<void*>{&cells[0], &cells[1]}));
  EXPECT_EQ(cells[0] + cells[1], 14);
  EXPECT_TRUE(reports.empty());
}

TEST_F(MethodTest, NonTruthResultOfACallByMethodFunctionIsError15EveryTime) {
  start<&tests_by_function>(1);
  EXPECT_EQ(T_execute_until(1.0), 0);
  EXPECT_EQ(T_execute_until(1.0), 0);
  EXPECT_EQ(reports, (Reports{{15, 321}, {15, 321}}));
  EXPECT_EQ(events, (Events{"callee1@0", "callee1@0"}));
}

// A transfer from inside a loop gives the loop's frame back; the next body
// takes it for a call that waits, and the loop's record, destroyed with the
// old body, must leave that frame alone.
TEST_F(MethodTest, TransferFromALoopLeavesTheNextBodysFramesAlone) {
  start<&transfers_from_loop>(1);
  T_execute_until(3.0);
  EXPECT_EQ(events, (Events{"target1@0", "callee1@0", "callee-back1@1", "returned1@1"}));
  EXPECT_EQ(cells[0], 1);
}

// A callee's result against the kind its call expects: 1 of a void callee,
// 0 or 1 of a condition, any value else. Where it fits, the caller goes on;
// where not, runtime error 15 at the call's line stops it. A void body's end
// leaves 1, which fits every kind.
TEST_F(MethodTest, AResultGoesOnWhereItFitsTheKindItsCallExpects) {
  struct Case {
    Expect expect;
    std::int64_t value;  // the callee's result (none of a void callee)
    bool fits;
    bool void_callee = false;
  };
  const Case cases[] = {
      {Expect::Void, 1, true},   {Expect::Void, 0, false},  {Expect::Void, 2, false},
      {Expect::Truth, 0, true},  {Expect::Truth, 1, true},  {Expect::Truth, 2, false},
      {Expect::Truth, -1, false}, {Expect::Value, -1, true}, {Expect::Value, 7, true},
      {Expect::Void, 0, true, true}, {Expect::Truth, 0, true, true}, {Expect::Value, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.expect) << ", value " << c.value
                                    << (c.void_callee ? ", void callee" : ""));
    kernel::reset();
    SetUp();
    result_expected = c.expect;
    result_given = c.value;
    void_callee = c.void_callee;
    start<&expects_result>(1);
    EXPECT_EQ(T_execute_until(1.0), c.fits ? 1 : 0);
    EXPECT_EQ(events, c.fits ? (Events{"on1@0", "on1@0"}) : Events{});
    EXPECT_EQ(reports, c.fits ? Reports{} : (Reports{{15, 77}}));
  }
}

TEST_F(MethodTest, LoopFramesCarryTheCurrentElementAcrossWaits) {
  cells[0] = cells[1] = cells[2] = 0;
  seen_locals.clear();
  start<&walks_cells>(1);
  T_execute_until(5.0);
  EXPECT_EQ(events, (Events{"cell1@0", "cell1@1", "cell1@2", "done1@3"}));
  EXPECT_EQ(seen_locals, (std::vector<void*>{&cells[0], &cells[1], &cells[2], object}));
  EXPECT_EQ(cells[0] + cells[1] + cells[2], 3);
}

TEST_F(MethodTest, EndingTheAgentInsideACallEndsItWhole) {
  Header* data = start<&calls_ender>(1);
  start<&ticker>(2);
  T_execute_until(2.0);
  EXPECT_EQ(events, (Events{"dying1@0", "tick2@0", "tick2@1"}));
  for (Header* h : structure_list()) EXPECT_NE(h, data);
}

// A body that reaches its end is destroyed by its final step: a returned
// callee's coroutine frame is the next call's, and an ended agent's is the
// next spawn's. A body replaced by a transfer stays retired until its
// resumption returns.
TEST_F(MethodTest, ABodyAtItsEndIsDestroyedAtOnceAReplacedOneWhenItsResumptionReturns) {
  frames_seen.clear();
  retired_seen.clear();
  start<&calls_twice_then_transfers>(1);
  T_execute_until(3.0);
  ASSERT_EQ(frames_seen.size(), 2u);
  EXPECT_EQ(frames_seen[0], frames_seen[1]);
  EXPECT_EQ(retired_seen, (std::vector<std::size_t>{0, 1, 0}));

  frames_seen.clear();
  start<&spawns_noting_children>(2);
  T_execute_until(6.0);
  ASSERT_EQ(frames_seen.size(), 3u);
  EXPECT_EQ(frames_seen[1], frames_seen[0]);
  EXPECT_EQ(frames_seen[2], frames_seen[0]);

  // A replaced body is destroyed as well when the pass resumed the body that
  // transfers and the resumption ends in a wait.
  retired_seen.clear();
  start<&waits_then_transfers>(3);
  T_execute_until(9.0);
  EXPECT_EQ(retired_seen, (std::vector<std::size_t>{1, 0}));
  EXPECT_TRUE(reports.empty());
}

// A transfer by slot starts its target in the same resumption, the replaced
// body still retired, once the kernel knows the target; before that, and from
// inside a loop, it takes the kernel's way, which destroys the replaced body
// first: with every form of slot, as a transfer by method function does.
TEST_F(MethodTest, ATransferBySlotStartsItsTargetItselfOnceTheKernelKnowsIt) {
  struct Case {
    const char* name;
    std::int64_t form;
  };
  const Case cases[] = {{"the registry's slot", 0}, {"a slot without a start", 1}, {"a start without a known mark", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel::reset();
    SetUp();
    retired_seen.clear();
    start<&transfers_by_slot>(1, ctrl, c.form);  // the target not known yet
    start<&transfers_by_slot>(2, ctrl, c.form);  // known by then
    T_execute_until(3.0);
    EXPECT_EQ(retired_seen, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(schedule_list(0).head, &list_end);
  }
  ASSERT_TRUE(MethodOf<&counts_retired_at_start<0>>::info.known);
  retired_seen.clear();
  cells[0] = 0;
  start<&transfers_by_slot_from_loop>(3);
  T_execute_until(5.0);
  EXPECT_EQ(retired_seen, (std::vector<std::size_t>{0}));
  EXPECT_EQ(cells[0], 1);
  EXPECT_TRUE(reports.empty());
}

// A body at its end gives its coroutine frame back to the free list of the
// frame's own class, from a return and from the end of its agent, for frames
// of different classes: the frame heads that list once the pass that ended
// the body is over.
TEST_F(MethodTest, ABodyAtItsEndGivesItsFrameToItsOwnClass) {
  struct Case {
    const char* name;
    MethodFn entry;
    double until;  // just after the pass that ends the body
  };
  const Case cases[] = {
      {"small callee's return", &MethodOf<&calls_small_callee>::entry, 0.5},
      {"large callee's return", &MethodOf<&calls_large_callee>::entry, 1.5},
      {"end of the agent", &MethodOf<&ends_its_agent>::entry, 1.5},
  };
  std::vector<int> classes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel::reset();
    SetUp();
    body_frames.clear();
    start_entry(c.entry, 1);
    T_execute_until(c.until);
    ASSERT_EQ(body_frames.size(), 1u);
    classes.push_back(pool::size_class(static_cast<std::uint32_t>(body_frames[0].size)));
    EXPECT_EQ(pool::free_lists[classes.back()], body_frames[0].address);
  }
  EXPECT_LT(classes[0], classes[1]);
}

// Returns, agent ends by a final step and by a step inside a callee, and a
// transfer: no block is given back to the pool twice.
TEST_F(MethodTest, EveryStoppedBodyGoesBackToThePoolOnce) {
  start<&caller>(1);
  start<&spawner>(2);
  start<&calls_ender>(3);
  start<&calls_twice_then_transfers>(4);
  start<&spawns_noting_children>(5);
  T_execute_until(5.0);
  EXPECT_EQ(schedule_list(0).head, &list_end);
  std::vector<void*> blocks;
  for (void* head : pool::free_lists)
    for (void* b = head; b && blocks.size() < 100000; b = *static_cast<void**>(b)) blocks.push_back(b);
  ASSERT_LT(blocks.size(), 100000u);
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end());
}

// A pass keeps bodies from being destroyed while they may run, and hands
// over with nothing retired and nothing held back, whether it ends or aborts,
// and so does an entry called outside a pass: a waiting agent given back
// after either has its body destroyed at once.
TEST_F(MethodTest, OutsideAPassOrAResumptionBodiesAreDestroyedAtOnce) {
  enum class Way { PassEnds, PassAborts, EntryOutsideAPass };
  for (Way way : {Way::PassEnds, Way::PassAborts, Way::EntryOutsideAPass}) {
    kernel::reset();
    SetUp();
    start<&ticker>(1);
    if (way == Way::PassAborts) start<&orders_twice>(2);
    EXPECT_EQ(T_execute_until(1.0), way == Way::PassAborts ? 0 : 1);
    if (way == Way::EntryOutsideAPass) {
      Agent* ender = create_agent_g(make(ctrl), object, object, 1.0, 1.0);
      agent_list_add_g(ender, 0);
      Agent* successor = nullptr;
      EXPECT_EQ(MethodOf<&calls_ender>::entry(ender, &successor, 0), kEnded);
    }
    EXPECT_FALSE(resuming);
    EXPECT_EQ(retired.count, 0u);
    Agent* waiting = schedule_list(0).head;
    ASSERT_NE(waiting->top->body.coro, nullptr);
    agent_list_remove_g(waiting, 0);
    destroy_agent_g(waiting);
    EXPECT_EQ(retired.count, 0u);
  }
}

TEST_F(MethodTest, InjectionChecksItsArguments) {
  void* data = T_attach(ctrl, 1);
  void* obj = user_part(object);
  MethodFn fn = &MethodOf<&ticker>::entry;
  EXPECT_EQ(T_inject(nullptr, obj, fn, 1.0), 0);
  EXPECT_EQ(T_inject(data, nullptr, fn, 1.0), 0);
  EXPECT_EQ(T_inject(data, obj, nullptr, 1.0), 0);
  EXPECT_EQ(T_inject(data, obj, fn, 0.0), 0);
  EXPECT_EQ(reports, (Reports{{13, 0}, {24, 0}, {14, 0}, {22, 0}}));
  EXPECT_EQ(schedule_list(0).head, &list_end);

  kernel::set_schedule_list_count(0);
  EXPECT_EQ(T_initialize_execution(), 0);
  EXPECT_EQ(reports.back(), std::make_pair(23, 0));
}

TEST_F(MethodTest, InjectedMethodChecksItsTypesOnFirstCall) {
  MethodFn fetch = T_get_method(user_part(object), "ctrl", "fetch");
  ASSERT_NE(fetch, nullptr);
  void* wrong_data = T_attach(inst, 7);
  T_inject(wrong_data, user_part(object), fetch, 1.0);
  EXPECT_EQ(T_execute_until(1.0), 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, 16);

  kernel::reset();
  SetUp();
  void* on_mapper = user_part(make(mapper));
  T_inject(T_attach(ctrl, 7), on_mapper, fetch, 1.0);
  EXPECT_EQ(T_execute_until(1.0), 0);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].first, 17);
}

TEST_F(MethodTest, RootMethodFoundByNameRunsAsAnAgent) {
  void* data = T_attach(ctrl, 1000000000);
  id_of(header_of(data)) = 4;
  EXPECT_EQ(T_inject(data, user_part(object), T_get_method(user_part(object), "ctrl", "fetch"), 1.0), 1);
  T_detach(data);
  T_execute_until(2.0);
  EXPECT_EQ(events, (Events{"tick4@0", "tick4@1"}));
  EXPECT_EQ(header_of(data)->instance, 0);
}

TEST_F(MethodTest, ScheduleDumpMarksTheCurrentAndTheNextAgent) {
  Agent* a = create_agent_g(object, object, object, 1.0, 0.0);
  Agent* b = create_agent_g(object, object, object, 2.0, 3.0);
  b->order_class = &resource;
  b->order_priority = 7;
  agent_list_add_g(a, 0);
  agent_list_add_g(b, 0);
  testing::internal::CaptureStderr();
  T_dump_sched_list(0, a, b);
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "Sched list (agent,order_class,order_priority,execute_at_time) at time 0.000000\n"
                "---------------------------------------------\n"
                " C (%p,(nil),0,0.000000)\n"
                " N (%p,%p,7,4.000000)\n",
                static_cast<void*>(object), static_cast<void*>(object), static_cast<void*>(&resource));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);
}

TEST_F(MethodTest, AgentRecordsAndFramesAreRecycled) {
  start<&spawner>(1);
  T_execute_until(1.0);
  Agent* recycled = create_agent_g(object, object, object, 1.0, 0.0);
  Frame* frame = recycled->top;
  destroy_agent_g(recycled);
  Agent* again = create_agent_g(object, object, object, 1.0, 0.0);
  EXPECT_EQ(again, recycled);
  EXPECT_EQ(again->top, frame);
  EXPECT_EQ(again->returned_value, 0);
  EXPECT_EQ(again->top->loop_count, -1);
}

// The pass visits an agent on its bottom frame, and a plain wait goes on, in
// the record's first cache line alone (agents.hpp holds the fields there):
// every record, made for a spawn or for a root, starts a line.
TEST_F(MethodTest, EveryAgentRecordStartsACacheLine) {
  start<&spawner>(1);
  start<&ticker>(2);
  T_execute_until(1.0);
  std::vector<Agent*> agents{create_agent_g(object, object, object, 1.0, 0.0)};
  for (Agent* a = schedule_list(0).head; a != &kernel::list_end; a = a->next) agents.push_back(a);
  ASSERT_GE(agents.size(), 3u);
  for (Agent* a : agents) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 64, 0u);
  destroy_agent_g(agents[0]);
}

// An agent's bottom frame lies in its record: the end of an agent stopped
// inside a callee gives the callee's frame to the frame free list and keeps
// the bottom frame with the record, and the next agent takes both back.
TEST_F(MethodTest, AnEndedAgentGivesBackItsCalleeFramesAndKeepsItsBottomFrame) {
  start<&transfers_from_loop>(1);  // its loop frame gone, the agent waits in a callee
  T_execute_until(1.0);
  Agent* a = schedule_list(0).head;
  ASSERT_NE(a, nullptr);
  Frame* callee = a->top;
  ASSERT_EQ(callee->caller, &a->bottom);
  kernel::remove_ended_agent(a);
  bool callee_free = false;
  for (Frame* f = free_frames; f; f = f->caller) {
    callee_free = callee_free || f == callee;
    const auto at = reinterpret_cast<std::uintptr_t>(f);
    const auto record = reinterpret_cast<std::uintptr_t>(a);
    EXPECT_FALSE(at >= record && at < record + sizeof(Agent)) << "a frame of the agent's record is free";
  }
  EXPECT_TRUE(callee_free);
  Agent* again = create_agent_g(object, object, object, 1.0, 0.0);
  EXPECT_EQ(again, a);
  EXPECT_EQ(again->top, &again->bottom);
  EXPECT_EQ(again->bottom.caller, nullptr);
  Frame* taken = take_frame();
  EXPECT_EQ(taken, callee);
  give_frame(taken);
  destroy_agent_g(again);
}

// However an agent ends (at the end of its bottom body, by the end step in
// that body or in a callee), its frames above the bottom one go back to the
// frame free list, its record to the agent free list and its data is
// collected.
TEST_F(MethodTest, AnAgentGivesBackItsFramesRecordAndDataHoweverItEnds) {
  struct Case {
    const char* name;
    MethodFn entry;
  };
  const Case cases[] = {
      {"end of its body", &MethodOf<&ends_at_its_end>::entry},
      {"end step", &MethodOf<&ends_by_step>::entry},
      {"end step in a callee", &MethodOf<&calls_ender>::entry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel::reset();
    SetUp();
    give_frame(take_frame());  // a callee takes the list's first frame
    Frame* first_free = free_frames;
    Header* data = start_entry(c.entry, 1);
    Agent* a = schedule_list(0).head;
    EXPECT_EQ(T_execute_until(1.0), 1);
    EXPECT_EQ(events, (Events{c.entry == &MethodOf<&calls_ender>::entry ? "dying1@0" : "end1@0"}));
    EXPECT_EQ(schedule_list(0).head, &list_end);
    EXPECT_EQ(free_frames, first_free);
    for (Header* h : structure_list()) EXPECT_NE(h, data);
    Agent* again = create_agent_g(object, object, object, 1.0, 0.0);
    EXPECT_EQ(again, a);
    destroy_agent_g(again);
  }
}

// A call that finds the frame free list empty takes a new frame, by method
// function, with its body and by slot, and gives it to the list at its return.
TEST_F(MethodTest, ACallOnAnEmptyFrameListTakesANewFrame) {
  struct Case {
    const char* name;
    MethodFn entry;
    Events events;
  };
  const Case cases[] = {
      {"by method function", &MethodOf<&calls_by_function>::entry,
       {"callee1@0", "back1@0", "callee1@0", "back1@0"}},
      {"with its body", &MethodOf<&caller>::entry, {"callee1@0", "got7-1@0"}},
      {"by slot", &MethodOf<&calls_by_slot>::entry, {"callee1@0", "back1@0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kernel::reset();
    SetUp();
    elsewhere = make(mapper);
    Frame* kept = std::exchange(free_frames, nullptr);
    start_entry(c.entry, 1);
    EXPECT_EQ(T_execute_until(1.0), 1);
    EXPECT_EQ(events, c.events);
    EXPECT_NE(free_frames, nullptr);
    Frame* last = free_frames;
    while (last->caller) last = last->caller;
    last->caller = kept;
  }
}

TEST_F(MethodTest, RegistryLookupIsExact) {
  void* ifu = user_part(object);
  void* core = user_part(make(type_id::core));
  void* slice = user_part(make(type_id::slice));
  void* map = user_part(make(mapper));
  EXPECT_EQ(T_get_method(ifu, "ctrl", "fetch"), &MethodOf<&fetch_ctrl>::entry);
  EXPECT_EQ(T_get_method(map, "ctrl", "fetch"), nullptr);
  EXPECT_EQ(T_get_method(map, "inst", "tick"), &MethodOf<&mapper_tick>::entry);
  EXPECT_NE(T_get_method(core, "L2ctrl", "stat_dump"), T_get_method(slice, "L2ctrl", "stat_dump"));
  EXPECT_NE(T_get_method(slice, "L2ctrl", "stat_dump"), nullptr);
  EXPECT_EQ(T_get_method(ifu, "Ctrl", "fetch"), nullptr);
  EXPECT_EQ(T_get_method(ifu, "ctrl", "fet"), nullptr);
  EXPECT_EQ(T_get_method(ifu, "ctrl", std::string(60, 'f').c_str()), nullptr);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(T_get_method(nullptr, "ctrl", "fetch"), nullptr);
  EXPECT_EQ(T_get_method(ifu, nullptr, "fetch"), nullptr);
  EXPECT_EQ(T_get_method(ifu, "ctrl", nullptr), nullptr);
  EXPECT_EQ(reports, (Reports{{8, 0}, {13, 0}, {14, 0}}));
  EXPECT_TRUE(registered);
}

TEST(TypeNamesTest, NamesToIds) {
  EXPECT_EQ(T_get_dfn_from_type("ifetch_unit"), 24);
  EXPECT_EQ(T_get_dfn_from_type("L2"), 6);
  EXPECT_EQ(T_get_dfn_from_type("l2"), 0);
  EXPECT_EQ(T_get_dfn_from_type("L2c"), 0);
  EXPECT_EQ(T_get_dfn_from_type(""), 0);
  EXPECT_EQ(T_get_dfn_from_type(nullptr), 0);
  for (int id = 1; id <= kTypeCount; ++id) EXPECT_EQ(T_get_dfn_from_type(type_name(id)), id);
}

// A plain method gives what its coroutine twin gives through the kernel: the
// callee's context and the caller's back, results, a wait that still
// suspends, runtime errors reported again on the next entry, and its start as
// a spawned agent. Each row runs both twins, called by method and by slot, and
// at one step (after the first wait) from an agent moved to list 1, where the
// call takes the kernel's way: the callee's start moves the agent back to
// list 0, where it runs in the next pass.
TEST_F(MethodTest, PlainMethodsRunLikeTheirCoroutineTwins) {
  struct Row {
    std::int64_t mode;
    bool on_list_1;
    Events events;
    Reports reports;
  };
  const Events calls{"callee1@0", "back1@0", "wait1@0", "child9@0", "callee1@1", "back1@1", "wait1@1"};
  auto with = [&](Events tail) {
    Events all = calls;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const Row rows[] = {
      {0, false, with({"callee1@2"}), {{15, 321}, {15, 321}}},
      {1, false, with({"failing1@2"}), {{31, 555}, {31, 555}}},
      {0, true, {"callee1@0", "back1@0", "wait1@0", "child9@0", "a2@1", "b2@1", "callee1@1", "back1@1", "wait1@1",
                 "callee1@2"},
       {{15, 321}, {15, 321}}},
  };
  using Variant = std::pair<const char*, MethodFn>;
  const Variant variants[] = {{"plain by method", &MethodOf<kPlainByMethod>::entry},
                              {"plain by slot", &MethodOf<kPlainBySlot>::entry},
                              {"coroutine by method", &MethodOf<kCoroutineByMethod>::entry},
                              {"coroutine by slot", &MethodOf<kCoroutineBySlot>::entry}};
  for (const Row& row : rows) {
    for (const auto& [name, fn] : variants) {
      kernel::reset();
      SetUp();
      if (row.on_list_1) {
        kernel::set_schedule_list_count(2);
        T_initialize_execution();
      }
      elsewhere = make(mapper);
      cells[0] = cells[1] = 0;
      Header* data = make(ctrl);
      id_of(data) = 1;
      node(data)->x[1] = row.mode;
      Agent* a = create_agent_g(data, object, object, 1.0, 0.0);
      a->top->method = fn;
      agent_list_add_g(a, 0);
      T_execute_until(1.0);
      if (row.on_list_1) {
        agent_list_remove_g(a, 0);
        agent_list_add_g(a, 1);
        start<&repeats_at_same_time>(2);  // a second pass at time 1 runs the agent moved back to list 0
      }
      EXPECT_EQ(T_execute_until(3.0), 0) << name;
      EXPECT_EQ(T_execute_until(3.0), 0) << name;
      EXPECT_EQ(events, row.events) << name << " mode " << row.mode;
      EXPECT_EQ(reports, row.reports) << name << " mode " << row.mode;
      EXPECT_EQ(cells[0] + cells[1], 14) << name;
      events.clear();
    }
  }
}

using MethodDeathTest = MethodTest;

// Alone, and behind an agent whose wait has set the pass's next time.
TEST_F(MethodDeathTest, AgentDueInThePastIsFatal) {
  for (const bool behind_a_wait : {false, true}) {
    kernel::reset();
    SetUp();
    if (behind_a_wait) start<&ticker>(1);
    T_execute_until(5.0);
    Agent* late = create_agent_g(object, object, object, 1.0, 0.0);
    late->top->method = &MethodOf<&ticker>::entry;
    agent_list_add_g(late, 0);
    EXPECT_EXIT(T_execute_until(6.0), ::testing::ExitedWithCode(1), "FATAL ERROR: Bad agent execution time")
        << behind_a_wait;
  }
}

TEST_F(MethodDeathTest, UnknownResumePointIsFatal) {
  Agent* a = create_agent_g(object, object, object, 1.0, 0.0);
  a->top->method = &MethodOf<&fetch_ctrl>::entry;
  a->top->resume_point = 12;
  agent_list_add_g(a, 0);
  EXPECT_EXIT(T_execute_until(1.0), ::testing::ExitedWithCode(1),
              "FATAL ERROR: Bad generate method \\(Tm_fetch_ctrl_11877_24\\)");
}

}  // namespace
}  // namespace kernel_test
