// Fetch-unit tests on the shipped parameter file's instances: a harness agent
// on thread 0's unit runs one method of the unit every cycle from cycle kStart
// on, as a sub-call, with hooks before and after, and marks the thread's fetch
// turn; the trace ring holds one single-piece instruction per slot.
#pragma once

#include <functional>
#include <string>

#include "kernel/driver/run_state.hpp"
#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/fetch_stamps.hpp"
#include "model/front/fetch/fetch_step.hpp"
#include "model/front/fetch_stats/statistics_step.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/inventory/steps.hpp"
#include "support/fetch_groups/lookup_writes.hpp"
#include "tests/fixture/model_unit.hpp"

namespace fetch_test {

namespace m = model::methods;
using model::fetch::Group;
using model::fetch::kBuild;
using model::kDecodeBufs;

// The first cycle of the harness: stamps of cycle 0 are the fields' defaults.
inline constexpr std::int64_t kStart = 10;

struct Harness {
  const model::MethodId* target = nullptr;  // none: the harness only marks the fetch turn
  std::function<void(model::ctrl&)> before;
  std::function<void(model::ctrl&)> after;
  bool fetch_turn = true;
  bool as_master = false;  // the target is the fetch work, called through the master's own step
  bool as_stage = false;   // the target is the statistics step, called through the stage agent's own step
};
inline Harness harness;

inline kernel::Task<> harness_body(kernel::Ctx c) {
  auto* ifu = c.self<model::ifetch_unit>();
  auto* st = model::deref<model::stat_>(ifu->stat_);
  auto* d = c.data<model::ctrl>();
  co_await kernel::wait_for(kStart - static_cast<std::int64_t>(model::cycle()));
  for (;;) {
    if (harness.fetch_turn) st->trace_ifetch_time[ifu->trace_if].xt = static_cast<std::int64_t>(model::cycle());
    if (harness.before) harness.before(*d);
    if (harness.as_master)
      co_await model::fetch::run_fetch_step(c.object);
    else if (harness.as_stage)
      co_await model::fetch_stats::run_statistics_step(c.object);
    else if (harness.target)
      co_await model::call(*harness.target, c.object);
    if (harness.after) harness.after(*d);
    co_await kernel::wait_for(1);
  }
}
inline const bool harness_registered = model::replace_method_for_test<&harness_body>(m::ifetch_unit::stage_ctrl);

class FetchTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    harness = Harness{};
    ifu = instance<model::ifetch_unit>("IFU");
    st = instance<model::stat_>("OUT");
    map = instance<model::mapper>("MAP");
    bru = instance<model::br_unit>("BRU");
    tr = instance<model::trace_read>("TR");
    ic = instance<model::L1Icache>("L1I");
    nest = instance<model::gps>("NEWG");
    for (int t = 0; t < CORVANE_THREADS; ++t) {
      const std::string name = t == 0 ? "TR" : "TR" + std::to_string(t);
      driver::trace_readers[t] = instance<model::trace_read>(name.c_str());
    }
    for (std::int64_t k = 0; k < model::kTraceRing; ++k) {
      tr->I[k].id = k;
      tr->I[k].expand_seq = 1;
    }
    map->init_interface = 1;
    map->initialied_centralized_ifetcher = 1;
    // A fresh model may stand where another test's stood, with another ring.
    for (int t = 0; t < driver::kReaderSlots; ++t) fetch_group::lookup_inputs_written(t);
  }

  // The driver fills every group fetched in the cycle before.
  void driver_cycle_start() override {
    for (int t = 0; t < CORVANE_THREADS; ++t) driver::trace_readers[t]->do_ifetch = 0;
  }

  // Runs `method` on thread 0's unit once a cycle from cycle kStart on.
  model::ctrl& run(const model::MethodId& method) {
    harness.target = &method;
    return *start<model::ctrl>(m::ifetch_unit::stage_ctrl, ifu);
  }

  // Starts thread 0's fetch agent in cycle kStart: with one thread its own
  // agent, else the harness calling it as the master fetch agent does.
  model::ctrl& start_fetch() {
    if constexpr (kBuild.threads == 1) {
      run_until(kStart - 1);
      return *start<model::ctrl>(m::ifetch_unit::fetch_ctrl, ifu);
    } else {
      harness.before = [](model::ctrl& d) { d.stage = 0; };
      harness.as_master = true;
      return run(m::ifetch_unit::fetch_ctrl);
    }
  }

  // The buffer of group n, made the current one at `addr`.
  Group& current_at(std::int64_t n, std::int64_t addr) {
    ifu->ifetch_count = n;
    return model::fetch::prepare_current(*ifu, addr);
  }

  // A group fetched earlier: used, with its quartets and fetch cycle.
  Group& fetched(std::int64_t n, std::int64_t quartets, std::int64_t at) {
    Group& g = ifu->decode_buf[n % kDecodeBufs];
    g.fetch_count = n;
    g.used = 1;
    g.quartets_used = quartets;
    model::fetch::FetchStamps::stamp(*ifu, g, at);
    return g;
  }

  std::int64_t if_count(int k) const { return st->IF[0][0][k].count; }
  std::int64_t hold_count(int k) const { return st->IFU_HOLD[0][k].cnt; }

  model::ifetch_unit* ifu = nullptr;
  model::stat_* st = nullptr;
  model::mapper* map = nullptr;
  model::br_unit* bru = nullptr;
  model::trace_read* tr = nullptr;
  model::L1Icache* ic = nullptr;
  model::gps* nest = nullptr;
};

}  // namespace fetch_test
