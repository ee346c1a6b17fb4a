// Fetch-selection tests on the shipped parameter file's instances: a test
// agent on the mapper runs a list of sub-calls in one cycle with the test's
// ctrl record (the selection, then a thread's go check, say), on hand-set
// decoder records. Include it from one source of a test program.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "kernel/method.hpp"
#include "kernel/structures.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/fetch_select/selection_rules.hpp"
#include "tests/fixture/model_unit.hpp"

namespace fetch_select_test {

namespace m = model::methods;
using model::fetch_select::kThreads;

inline constexpr std::int64_t kNotRunning = 100;

struct Step {
  model::MethodId id;
  kernel::Target target;
};
inline std::vector<Step> steps;
inline std::vector<std::int64_t> results;

// The test agent: the listed sub-calls, in order, in one cycle.
inline kernel::Task<> run_steps(kernel::Ctx) {
  const std::vector<Step> mine = steps;
  for (const Step& s : mine) results.push_back(co_await model::call(s.id, s.target));
}
inline const bool steps_carrier = model::replace_method_for_test<&run_steps>(m::mapper::look_at_gcts_ctrl);

class FetchSelectTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    ASSERT_TRUE(steps_carrier);
    map = instance<model::mapper>("MAP");
    st = instance<model::stat_>("OUT");
    d = kept_record<model::ctrl>();
    // As the rename start-up leaves them: no thread runs yet, and the bonus
    // by place from the pattern thread.
    for (auto& r : st->decoder) r.fetch_state = kNotRunning;
    const std::int64_t position_bonus[] = {4, 1, 3, 2};
    for (int k = 0; k < 4; ++k) map->decoder_cyc_pri[k].value = position_bonus[k];
    run_cycles(kFirstCycle);  // cycle stamps of 0 mean "never"
  }

  // The cycle of the next kernel pass, where run() runs its sub-calls.
  std::int64_t next_cycle() const { return static_cast<std::int64_t>(now()); }

  // Runs the sub-calls in the next cycle; their results.
  std::vector<std::int64_t> run(std::initializer_list<Step> calls) {
    steps = calls;
    results.clear();
    T_inject(d, map, model::method_fn(m::mapper::look_at_gcts_ctrl), 1.0);
    run_cycles(1);
    return results;
  }

  // One cycle's selection as the master runs it: the stage agent's mark on
  // thread `marked` (none: -1), all threads enabled, the sub-call.
  void select(int marked) {
    if (marked >= 0) st->trace_ifetch_time[marked].xt = next_cycle();
    map->all_threads_enabled = 1;
    run({{m::mapper::select_centralized_ifetcher_ctrl, header_of(map)}});
  }

  // The threads that hold the slot of the last cycle run.
  std::vector<int> holders() const {
    std::vector<int> h;
    for (int t = 0; t < 8; ++t)
      if (st->trace_ifetch_time[t].xt == last_cycle()) h.push_back(t);
    return h;
  }

  void states(std::initializer_list<std::int64_t> of_thread) {
    int t = 0;
    for (const std::int64_t s : of_thread) st->decoder[t++].fetch_state = s;
  }

  model::ifetch_unit* unit(int t) const { return static_cast<model::ifetch_unit*>(map->traces[t].ifu.addr); }

  static constexpr int kFirstCycle = 20;

  model::mapper* map = nullptr;
  model::stat_* st = nullptr;
  model::ctrl* d = nullptr;
};

}  // namespace fetch_select_test
