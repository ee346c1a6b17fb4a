// Cost of the kernel's basic steps, each beside a plain indirect call.
//
// Every benchmark reports "heap_bytes_per_iter": the growth of the heap over
// the timed loop divided by its iterations. It is 0 in the steady state: agent
// records, frames, coroutine frames and structures all come from free lists.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "kernel/callbacks.hpp"
#include "kernel/method.hpp"
#include "kernel/types.hpp"

namespace {

using namespace kernel;

constexpr int kAgents = 10000;

struct Data {
  std::int64_t x[4];
};
void zero_data(int, std::int64_t, Header* h) { *static_cast<Data*>(user_part(h)) = {}; }
void no_pointers(int, std::int64_t, Header*, Header*) {}
void copy_data(Header* to, Header* from) { *static_cast<Data*>(user_part(to)) = *static_cast<Data*>(user_part(from)); }

void fresh_kernel() {
  static const TypeCatalog catalog = [] {
    TypeCatalog c{{}, zero_data, no_pointers, copy_data};
    for (std::size_t& size : c.user_size) size = sizeof(Data);
    return c;
  }();
  reset();
  install_type_catalog(&catalog);
  init_types();
  T_initialize_execution();
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

// Runs `step` once per iteration and reports the heap growth per iteration.
template <class Step>
void measure(benchmark::State& state, Step step, std::int64_t items_per_step) {
  step();  // warm the free lists
  std::size_t before = heap_in_use();
  for (auto _ : state) step();
  state.counters["heap_bytes_per_iter"] =
      static_cast<double>(heap_in_use() - before) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations() * items_per_step);
}

void start(MethodFn fn, Header* object) {
  Header* data = new_agent_data(type_id::ctrl);
  T_inject(user_part(data), user_part(object), fn, 1.0);
  deallocate_data_structure(data);
}

Task<> ticks(Ctx) {
  for (;;) co_await wait_for(1);
}

Task<> child(Ctx) { co_return; }

Task<> spawns(Ctx c) {
  for (;;) {
    spawn<&child>(type_id::inst, c.object);
    co_await wait_for(1);
  }
}

Task<std::int64_t> answer(Ctx) { co_return 1; }

Task<> calls(Ctx c) {
  for (;;) {
    benchmark::DoNotOptimize(co_await call<&answer>(c.object));
    co_await wait_for(1);
  }
}

const bool registered = register_method<&ticks>(type_id::ifetch_unit, "ticks", type_id::ctrl, 1) &&
                        register_method<&spawns>(type_id::ifetch_unit, "spawns", type_id::ctrl, 2) &&
                        register_method<&calls>(type_id::ifetch_unit, "calls", type_id::ctrl, 3);

// A pass over 10,000 agents that each wait one cycle.
void BM_AgentActivation(benchmark::State& state) {
  fresh_kernel();
  Header* object = new_agent_data(type_id::ifetch_unit);
  for (int i = 0; i < kAgents; ++i) start(&MethodOf<&ticks>::entry, object);
  measure(state, [] { T_execute_until(kernel_time() + 1.0); }, kAgents);
}
BENCHMARK(BM_AgentActivation);

// One agent spawns an agent that ends at once, every cycle.
void BM_SpawnAndEnd(benchmark::State& state) {
  fresh_kernel();
  start(&MethodOf<&spawns>::entry, new_agent_data(type_id::ifetch_unit));
  measure(state, [] { T_execute_until(kernel_time() + 1.0); }, 1);
}
BENCHMARK(BM_SpawnAndEnd);

// One agent calls a method and uses its result, every cycle.
void BM_CallAndReturn(benchmark::State& state) {
  fresh_kernel();
  start(&MethodOf<&calls>::entry, new_agent_data(type_id::ifetch_unit));
  measure(state, [] { T_execute_until(kernel_time() + 1.0); }, 1);
}
BENCHMARK(BM_CallAndReturn);

// The yardstick: a plain indirect call through a function pointer.
int plain(int x) { return x + 1; }
void BM_IndirectCall(benchmark::State& state) {
  int (*volatile fn)(int) = &plain;
  int x = 0;
  measure(state, [&] { benchmark::DoNotOptimize(x = fn(x)); }, 1);
}
BENCHMARK(BM_IndirectCall);

}  // namespace

BENCHMARK_MAIN();
