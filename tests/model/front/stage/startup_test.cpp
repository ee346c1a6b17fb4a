// The core start-up as each thread's first fetch pass runs it: the agents it
// starts (stand-ins that end at once), in order, with the caller's period and
// ordering; the thread's fetch state and tables; the references it needs.
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// The agents of the start-up, numbered as they start.
const model::MethodId* const kAgents[] = {
    &m::gps::setup_gpsctrlx,
    &m::mapper::route_fx_ops_inst,
    &m::mapper::route_fp_ops_inst,
    &m::mapper::route_brcr_ops_inst,
    &m::L1Dcache::tlb_lookup_scheduler_ref,
    &m::L1Dcache::gps_receive_data_ref,
    &m::mapper::schedule_vmx_ops_inst,
    &m::mapper::vmx_dispatch_shared_ops_inst,
    &m::mapper::vmx_dispatch_private_ops_inst,
    &m::mapper::prefetch_scheduler_inst,
    &m::br_unit::initialize_pattern_cache_ctrl,
    &m::mapper::initialize_renames_bb,
    &m::ifetch_unit::empty_gct_cpi_stack_inst,
};

// A stand-in for agent N that ends at once (one body per method).
template <std::size_t N>
kernel::Task<> ends_at_once(kernel::Ctx) {
  co_return;
}

// An agent of the start-up found in the schedule list right after the call.
struct Started {
  int number;  // 1 to 13
  double period;
  void* order_class;
  std::uint64_t priority;
  // Stays -1 for the other agents, whose data is not read.
  std::int64_t thread;  // agent 11: its dummy; agent 12: its trace_if
};

// The caller's period, ordering and data, and what the call started.
struct Pass {
  double period = 0;
  void* order_class = nullptr;
  std::uint64_t priority = 0;
  std::vector<Started> started;
};
std::vector<Pass> passes;

// Only its address is used, as the ordering class of the fetch pass; the value is never read here.
int fetch_order;

// Walks schedule list 0 up to its end marker and keeps the agents whose top method is one of
// kAgents. The result follows the order of the list, not that of kAgents, so a test that compares
// the numbers also checks the starting order.
std::vector<Started> startup_agents() {
  std::vector<Started> found;
  for (Agent* a = kernel::schedule_list(0).head; a != &kernel::list_end; a = a->next)
    for (int k = 0; k < 13; ++k)
      if (a->top && a->top->method == model::method_fn(*kAgents[k])) {
        // The data may be cast only for an agent known to carry that type, so each cast is tied to
        // its index. k counts from 0: index 10 is agent 11.
        std::int64_t thread = -1;
        if (k == 10) thread = static_cast<model::ctrl*>(user_part(a->data))->dummy;
        if (k == 11) thread = static_cast<model::bb*>(user_part(a->data))->trace_if;
        found.push_back({k + 1, a->cycle_time, a->order_class, a->order_priority, thread});
      }
  return found;
}

// The first fetch pass: orders itself, runs the start-up and notes the list.
kernel::Task<> first_fetch_pass(kernel::Ctx c) {
  // The pass takes an ordering of its own before the start-up runs, so that the agents can be seen
  // to take over the caller's ordering rather than a default one.
  co_await kernel::order(&fetch_order, 7);
  co_await model::call(m::ifetch_unit::initialize_ifu_ctrl, c.object);
  Pass p;
  // The pass finds its own entry by its data record and reads from it the period and ordering that
  // the started agents are compared with.
  for (Agent* a = kernel::schedule_list(0).head; a != &kernel::list_end; a = a->next)
    if (a->data == c.agent_data) p = {a->cycle_time, a->order_class, a->order_priority, {}};
  // Must follow the loop, since the assignment there replaces the whole Pass and would empty this
  // list.
  p.started = startup_agents();
  passes.push_back(p);
}

template <std::size_t... N>
bool replace_all(std::index_sequence<N...>) {
  return (model::replace_method_for_test<&ends_at_once<N>>(*kAgents[N]) && ...) &&
         model::replace_method_for_test<&first_fetch_pass>(m::ifetch_unit::fetch_ctrl);
}
// Initialised at namespace scope, so the replacements are in place before any test body runs.
const bool replaced = replace_all(std::make_index_sequence<std::size(kAgents)>{});

class Startup : public fixture::ModelUnitTest {
 protected:
  // The base set-up comes first, as the instances are looked up by name after it.
  void SetUp() override {
    ModelUnitTest::SetUp();
    passes.clear();
    st = instance<model::stat_>("OUT");
  }
  // Thread 0's unit is plain "IFU", thread 1's is "IFU1" and so on. The temporary string lives
  // until the return expression ends, so c_str() holds during the lookup.
  model::ifetch_unit* unit(int t) {
    return instance<model::ifetch_unit>(t == 0 ? "IFU" : ("IFU" + std::to_string(t)).c_str());
  }
  // Thread t's first fetch pass in the next cycle; answers what it started.
  const Pass& first_pass(int t) {
    // The reference answered points into passes, so a later call may leave it dangling when the
    // vector grows. Copy what is needed before starting another pass.
    start<model::ctrl>(m::ifetch_unit::fetch_ctrl, unit(t));
    run_cycles(1);
    EXPECT_FALSE(passes.empty());
    return passes.back();
  }
  static std::vector<int> numbers(const Pass& p) {
    std::vector<int> n;
    for (const Started& s : p.started) n.push_back(s.number);
    return n;
  }
  model::stat_* st = nullptr;
};

TEST_F(Startup, ThreadZeroStartsTheCoreAgentsInOrderWithItsOwnPeriodAndOrdering) {
  // This pair of settings is the one that also starts agent 13, so the full list can be expected.
  st->cosk_pmu_cpi_stackx = 1;
  st->cosk_pmu_cpi_beginx = 0;
  const Pass& p = first_pass(0);
  EXPECT_EQ(numbers(p), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
  // Without this check, agents left with a null ordering class would match a caller that had none
  // either.
  ASSERT_NE(p.order_class, nullptr);
  for (const Started& s : p.started) {
    SCOPED_TRACE(s.number);
    EXPECT_EQ(s.period, p.period);
    EXPECT_EQ(s.order_class, p.order_class);
    EXPECT_EQ(s.priority, p.priority);
  }
  // The thread's own agents carry the thread.
  EXPECT_EQ(p.started[10].thread, 0);
  EXPECT_EQ(p.started[11].thread, 0);
  EXPECT_EQ(unit(0)->start_cosk_pmu_cpi_stack, 1);
}

TEST_F(Startup, TheCpiStackAgentStartsOnlyWhenTheStackCountsFromTheStart) {
  const struct {
    std::int64_t stack, begin;
    bool agent;
    // The flag expected after the pass; 5 means it was not written.
    std::int64_t flag;
  } cases[] = {{0, 0, false, 5}, {0, 1, false, 5}, {1, 1, false, 0}, {1, 0, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stack << " " << c.begin);
    st->cosk_pmu_cpi_stackx = c.stack;
    st->cosk_pmu_cpi_beginx = c.begin;
    // 5 is a value the start-up does not write, which tells a flag left alone (stack 0) from one
    // set to 0 (stack 1, begin 1).
    unit(0)->start_cosk_pmu_cpi_stack = 5;
    const std::vector<int> n = numbers(first_pass(0));
    EXPECT_EQ(std::count(n.begin(), n.end(), 13), c.agent ? 1 : 0);
    EXPECT_EQ(unit(0)->start_cosk_pmu_cpi_stack, c.flag);
  }
}

TEST_F(Startup, OtherThreadsStartOnlyTheirOwnAgents) {
  if (CORVANE_THREADS == 1) GTEST_SKIP() << "one thread";
  // Thread 0 goes first, and its agents 1 to 10 must not be started again by thread 1's pass.
  first_pass(0);
  st->cosk_pmu_cpi_stackx = 1;
  const Pass& p = first_pass(1);
  EXPECT_EQ(numbers(p), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(p.started[0].thread, 1);
  EXPECT_EQ(p.started[1].thread, 1);
}

TEST_F(Startup, EveryThreadFetchesFromItsTracesStartAndNumbersItsTables) {
  struct Row {
    int threads;
    std::int64_t store_q, icache_sets_2, bht_sets_2, lmq;
  };
  // Only the four-thread row differs: half the store queue, BHT sets and LMQ, and twice the
  // I-cache sets.
  constexpr Row kRows[] = {{1, 32, 16, 8192, 16}, {2, 32, 16, 8192, 16}, {4, 16, 32, 4096, 8}, {8, 32, 16, 8192, 16}};
  // The result is dereferenced without a test for the end, so a build with another thread count
  // needs its own row.
  const Row& row = *std::find_if(std::begin(kRows), std::end(kRows),
                                 [](const Row& r) { return r.threads == CORVANE_THREADS; });
  auto* map = instance<model::mapper>("MAP");
  auto* ic = instance<model::L1Icache>("L1I");
  auto* dc = instance<model::L1Dcache>("L1D");
  auto* nest = instance<model::gps>("NEWG");
  for (int t = 0; t < CORVANE_THREADS; ++t) {
    SCOPED_TRACE(t);
    model::ifetch_unit* ifu = unit(t);
    // Each thread gets its own address (thread 2 starts at 0x4200), so a unit that read another
    // thread's trace would show.
    model::deref<model::trace_read>(ifu->trace_read)->starting_addr = 0x4000 + 0x100 * t;
    CaptureStderr();
    first_pass(t);
    // rfind with position 0 answers 0 only when the text begins with the string.
    EXPECT_EQ(GetCapturedStderr().rfind(" tr " + std::to_string(t) + " tr_grup_num ", 0), 0u);
    EXPECT_EQ(ifu->fetch_state, 3);
    EXPECT_EQ(ifu->resolve_addr, 0x4000 + 0x100 * t);
    EXPECT_EQ(map->complete[t].current_trace, t);
    EXPECT_EQ(ifu->btac_random_count, 8);
    EXPECT_EQ(ifu->icache_sets_2, row.icache_sets_2);
    EXPECT_EQ(ifu->BHT_sets_2, row.bht_sets_2);
    EXPECT_EQ(ifu->ierat_dir[0][1].number, 1);
    EXPECT_EQ(dc->erat_dir[t][0][47].number, 47);
  }
  EXPECT_EQ(nest->L1_5_store_q_avail, row.store_q);
  // The queue is split evenly in two: 32 entries give 16 and 16.
  EXPECT_EQ(nest->L1_5_store_q_avail_o, row.store_q / 2);
  EXPECT_EQ(nest->L1_5_store_q_avail_e, row.store_q / 2);
  EXPECT_EQ(instance<model::L2>("L2S")->stat_.addr, st);
  EXPECT_EQ(ic->dir[3][2].number, 2);
  EXPECT_EQ(ic->ierat2_dir[5][23].number, 23);
  EXPECT_EQ(dc->erat2_dir[0][0][100].number, 100);
  for (std::int64_t i = 0; i < row.lmq; ++i) {
    EXPECT_EQ(dc->LMQ[i].number, i);
    // The first entries, one per thread, are pinned: with two threads, entries 0 and 1.
    EXPECT_EQ(dc->LMQ[i].pinned, i < CORVANE_THREADS ? 1 : 0) << i;
  }
  EXPECT_EQ(st->pmu_start_time, 1);
  EXPECT_EQ(map->mux_hold, CORVANE_THREADS > 1 ? 1 : 0);
  EXPECT_EQ(map->ifetch_number_of_traces, CORVANE_THREADS);
}

using StartupDeathTest = Startup;

TEST_F(StartupDeathTest, AMissingReferenceIsNamed) {
  const struct {
    FatPtr model::ifetch_unit::*field;
    const char* name;
  } links[] = {{&model::ifetch_unit::newgps, "newgps"}, {&model::ifetch_unit::cmpl, "cmpl"},
               {&model::ifetch_unit::dcache, "dcache"}, {&model::ifetch_unit::bru, "bru"},
               {&model::ifetch_unit::gpsctrl, "gpsctrl"}, {&model::ifetch_unit::icache, "icache"},
               {&model::ifetch_unit::trace_read, "trace_read"}};
  // EXPECT_EXIT runs its statement in a child process, so a link cleared there is still set in the
  // parent and each turn misses just one. The child sends stdout to stderr because only stderr is
  // matched.
  for (const auto& l : links) {
    EXPECT_EXIT(
        {
          dup2(2, 1);
          unit(0)->*l.field = {};
          first_pass(0);
        },
        ::testing::ExitedWithCode(1),
        std::string("Parm file .*: IFU\\.") + l.name + " is not set \\(an? [A-Za-z0-9_]+ instance is needed\\)");
  }
  // A missing statistics link is not named like the others; it ends in a runtime error.
  EXPECT_EXIT(
      {
        dup2(2, 1);
        unit(0)->stat_ = {};
        first_pass(0);
      },
      ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 127610");
}

}  // namespace
