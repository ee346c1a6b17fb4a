// Cost of the kernel's steps, each alone and as a multiple of a plain indirect
// call measured in the same run.
//
// Each benchmark repeats one step many times per pass, so that the pass and
// the wait that ends it weigh little in the figure. Right after each timed
// loop the indirect call is timed again, and the step is set against that
// figure: the machine's speed drifts over a run. After the runs a summary gives
// every step's cost in thread CPU time, its multiple of the indirect call and,
// where one is set, the target multiple; with --benchmark_repetitions=N it
// shows the repetition with the median multiple, which steadies it on a busy
// machine.
//
// Every benchmark also reports "heap_bytes_per_iter": the growth of the heap
// over the timed loop divided by its iterations. It is 0 in the steady state:
// agent records, frames, coroutine frames and structures all come from free
// lists.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <optional>
#include <vector>

#include "kernel/callbacks.hpp"
#include "kernel/method.hpp"
#include "kernel/types.hpp"

namespace {

using namespace kernel;

constexpr int kAgents = 10000;  // agents of the pass-wide benchmarks
constexpr int kSteps = 100;     // steps per pass (or agents per pass) elsewhere

struct Data {
  std::int64_t x[4];
};
void zero_data(int, std::int64_t, Header* h) { *static_cast<Data*>(user_part(h)) = {}; }
void release_nothing(int, std::int64_t, Header*, Header*) {}
void copy_all(Header* to, Header* from) { *static_cast<Data*>(user_part(to)) = *static_cast<Data*>(user_part(from)); }

void fresh_kernel() {
  static const TypeCatalog catalog = [] {
    TypeCatalog c{{}, zero_data, release_nothing, copy_all};
    for (std::size_t& size : c.user_size) size = sizeof(Data);
    return c;
  }();
  reset();
  install_type_catalog(&catalog);
  init_types();
  T_initialize_execution();
}

std::size_t heap_in_use() { return mallinfo2().uordblks; }

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// --- The summary ------------------------------------------------------------

// One timed loop of a step, and the indirect call timed right after it.
struct Run {
  double iterations;
  double ns;       // per step
  double call_ns;  // per indirect call
  double heap;     // heap growth per iteration
  double multiple() const { return ns / call_ns; }
};

struct Step {
  const char* name;
  double target;  // multiple of the indirect call not to exceed; 0: none
  std::vector<Run> runs = {};

  // Of the longest runs (the repetitions; the shorter ones only sized the
  // loop), the one with the median multiple.
  std::optional<Run> shown() const {
    if (runs.empty()) return std::nullopt;
    double longest = 0;
    for (const Run& r : runs) longest = std::max(longest, r.iterations);
    std::vector<Run> kept;
    for (const Run& r : runs)
      if (r.iterations == longest) kept.push_back(r);
    std::sort(kept.begin(), kept.end(), [](const Run& a, const Run& b) { return a.multiple() < b.multiple(); });
    return kept[kept.size() / 2];
  }
};

// The steps in the summary's order.
enum StepId {
  kYardstick,
  kSubCall,
  kSubCallWithBody,
  kOneCycleWait,
  kFailingWaitUntil,
  kNotDue,
  kSpawnAndEnd,
  kTransfer,
  kLonePass,
  kOrderPass,
  kOrdering,
  kActivation,
};

Step steps[] = {
    {"indirect call", 0},
    {"sub-call and return, by method function", 8},
    {"sub-call and return, with its body", 8},
    {"wait of one cycle", 5},
    {"wait_until whose condition fails", 0},
    {"visit of an agent not due", 2},
    {"spawn plus end", 20},
    {"transfer", 0},
    {"pass of one agent that waits a cycle", 0},
    {"pass of one agent that orders, then waits", 0},
    {"ordering step (the difference)", 0},
    {"activation in a pass of 10,000 agents", 0},
};
static_assert(std::size(steps) == kActivation + 1);

void print_summary() {
  std::optional<Run> lone = steps[kLonePass].shown(), ordered = steps[kOrderPass].shown();
  if (lone && ordered)
    steps[kOrdering].runs = {{ordered->iterations, ordered->ns - lone->ns, (ordered->call_ns + lone->call_ns) / 2,
                              ordered->heap}};
  std::printf("\n%-44s %10s %10s %8s %6s\n", "step", "ns", "x call", "target", "heap");
  for (const Step& s : steps) {
    std::optional<Run> r = s.shown();
    if (!r) continue;  // not run
    std::printf("%-44s %10.2f %10.2f", s.name, r->ns, r->multiple());
    if (s.target > 0)
      std::printf(" %7.0fx", s.target);
    else
      std::printf(" %8s", "-");
    std::printf(" %6.2f%s\n", r->heap, s.target > 0 && r->multiple() > s.target ? "  MISSED" : "");
  }
}

// --- Measuring --------------------------------------------------------------

// The yardstick: a plain indirect call through a function pointer. The callee
// and the timing loop start cache lines of their own, so that the figure does
// not move with where the rest of the program's code happens to fall (it
// moved by a sixth between builds of unrelated changes).
[[gnu::aligned(64), gnu::noinline]] int plain(int x) { return x + 1; }
int (*volatile indirect)(int) = &plain;
void call_indirect(int& x) { benchmark::DoNotOptimize(x = indirect(x)); }

// The indirect call's cost now: the median of three loops of 2^20 calls.
[[gnu::aligned(64), gnu::noinline]] double indirect_call_ns() {
  constexpr int kCalls = 1 << 20;
  double ns[3];
  int x = 0;
  for (double& round : ns) {
    double start = thread_seconds();
    for (int i = 0; i < kCalls; ++i) call_indirect(x);
    round = 1e9 * (thread_seconds() - start) / kCalls;
  }
  std::sort(std::begin(ns), std::end(ns));
  return ns[1];
}

// Runs `body` once per iteration, `steps_per_iteration` steps each, and
// records the cost per step and the heap growth per iteration.
template <class Body>
void measure(benchmark::State& state, Step& into, Body body, std::int64_t steps_per_iteration) {
  body();  // warm the free lists; agents take their first wait
  std::size_t before = heap_in_use();
  double start = thread_seconds();
  for (auto _ : state) body();
  double seconds = thread_seconds() - start;
  auto iterations = static_cast<double>(state.iterations());
  double heap = static_cast<double>(static_cast<std::int64_t>(heap_in_use() - before)) / iterations;
  double ns = 1e9 * seconds / (iterations * static_cast<double>(steps_per_iteration));
  into.runs.push_back({iterations, ns, indirect_call_ns(), heap});
  state.counters["heap_bytes_per_iter"] = heap;
  state.SetItemsProcessed(state.iterations() * steps_per_iteration);
}

void pass() { T_execute_until(kernel_time() + 1.0); }

void start(MethodFn fn, Header* object) {
  Header* data = new_agent_data(type_id::ctrl);
  T_inject(user_part(data), user_part(object), fn, 1.0);
  deallocate_data_structure(data);
}

// --- Methods ----------------------------------------------------------------

Task<> ticks(Ctx) {
  for (;;) co_await wait_for(1);
}

Task<> sleeps(Ctx) {
  co_await wait_for(1'000'000'000);
}

bool never() { return false; }

Task<> waits_in_vain(Ctx) { co_await wait_until(&never); }

Task<std::int64_t> answer(Ctx) { co_return 1; }

// A call as the model's inventory steps make it: the callee's body is started
// through its method function.
Task<> calls_by_function(Ctx c) {
  for (;;) {
    for (int i = 0; i < kSteps; ++i)
      benchmark::DoNotOptimize(
          co_await Call<std::int64_t>{{}, {}, &MethodOf<&answer>::entry, Target{c.object}, Expect::Value});
    co_await wait_for(1);
  }
}

// A call of a unit's helper: the callee's body is made at the call.
Task<> calls_with_body(Ctx c) {
  for (;;) {
    for (int i = 0; i < kSteps; ++i) benchmark::DoNotOptimize(co_await call<&answer>(c.object));
    co_await wait_for(1);
  }
}

Task<> child(Ctx) { co_return; }

// Spawns as the model's inventory steps do: the child's body is started by
// its method function when it first runs.
Task<> spawns(Ctx c) {
  for (;;) {
    for (int i = 0; i < kSteps; ++i)
      start_agent(spawn_data(type_id::inst), {}, &MethodOf<&child>::entry, Target{c.object});
    co_await wait_for(1);
  }
}

int hops;

Task<> hop(Ctx c) {
  if (++hops % kSteps == 0) co_await wait_for(1);
  co_await transfer<&hop>(c.object);
}

std::int64_t port;

// Alone in its list, the agent keeps its place: the step goes on at once, and
// the wait that drops the class puts it back where it was.
Task<> orders(Ctx) {
  for (;;) {
    co_await order(&port, 1);
    co_await wait_for(1);
  }
}

// Agents started by injection are type-checked on entry, so their methods are
// registered.
const bool registered = register_method<&ticks>(type_id::ifetch_unit, "ticks", type_id::ctrl, 1) &&
                        register_method<&sleeps>(type_id::ifetch_unit, "sleeps", type_id::ctrl, 2) &&
                        register_method<&waits_in_vain>(type_id::ifetch_unit, "waits", type_id::ctrl, 3) &&
                        register_method<&calls_by_function>(type_id::ifetch_unit, "calls", type_id::ctrl, 4) &&
                        register_method<&calls_with_body>(type_id::ifetch_unit, "helps", type_id::ctrl, 5) &&
                        register_method<&spawns>(type_id::ifetch_unit, "spawns", type_id::ctrl, 6) &&
                        register_method<&hop>(type_id::ifetch_unit, "hop", type_id::ctrl, 7) &&
                        register_method<&orders>(type_id::ifetch_unit, "orders", type_id::ctrl, 8);

// --- Benchmarks ---------------------------------------------------------------

void BM_IndirectCall(benchmark::State& state) {
  int x = 0;
  measure(state, steps[kYardstick], [&] { call_indirect(x); }, 1);
}
BENCHMARK(BM_IndirectCall);

// A benchmark of passes: a fresh kernel with `agents` agents of `method` (and
// one of `companion`, when given) on one object, `steps` steps per pass.
struct Passes {
  const char* name;
  StepId step;
  MethodFn method;
  int agents;
  int steps;
  MethodFn companion = nullptr;
};

const Passes kPasses[] = {
    // One agent makes 100 calls a pass, each by the callee's method function.
    {"BM_SubCall", kSubCall, &MethodOf<&calls_by_function>::entry, 1, kSteps},
    // One agent makes 100 calls a pass, each with the callee's body.
    {"BM_SubCallWithBody", kSubCallWithBody, &MethodOf<&calls_with_body>::entry, 1, kSteps},
    // 100 agents that each wait one cycle.
    {"BM_WaitOneCycle", kOneCycleWait, &MethodOf<&ticks>::entry, kSteps, kSteps},
    // 100 agents whose wait_until condition fails.
    {"BM_WaitUntilFails", kFailingWaitUntil, &MethodOf<&waits_in_vain>::entry, kSteps, kSteps},
    // 10,000 agents that wait far ahead (from the warming pass on), and one
    // that waits a cycle.
    {"BM_VisitNotDue", kNotDue, &MethodOf<&sleeps>::entry, kAgents, kAgents, &MethodOf<&ticks>::entry},
    // One agent spawns 100 agents a pass that end at once.
    {"BM_SpawnAndEnd", kSpawnAndEnd, &MethodOf<&spawns>::entry, 1, kSteps},
    // One agent transfers 100 times a pass.
    {"BM_Transfer", kTransfer, &MethodOf<&hop>::entry, 1, kSteps},
    // One agent that waits one cycle: the ordering step's baseline.
    {"BM_LonePass", kLonePass, &MethodOf<&ticks>::entry, 1, 1},
    // One agent that takes an ordering step, then waits one cycle.
    {"BM_OrderAndWait", kOrderPass, &MethodOf<&orders>::entry, 1, 1},
    // 10,000 agents that each wait one cycle.
    {"BM_AgentActivation", kActivation, &MethodOf<&ticks>::entry, kAgents, kAgents},
};

void run_passes(benchmark::State& state, const Passes& p) {
  fresh_kernel();
  Header* object = new_agent_data(type_id::ifetch_unit);
  for (int i = 0; i < p.agents; ++i) start(p.method, object);
  if (p.companion) start(p.companion, object);
  measure(state, steps[p.step], pass, p.steps);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Passes& p : kPasses) benchmark::RegisterBenchmark(p.name, run_passes, p);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_summary();
  return 0;
}
