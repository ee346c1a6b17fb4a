// The stage agent of a thread (the driver's root agent "stage"): every cycle
// it does the front end's bookkeeping and stages at most one fetched group
// into branch prediction; thread 0's agent also runs the core-wide steps. It
// never ends; at the end of the run on the statistics step's plain branch
// thread 0's agent stays in the step, clearing the load request ports.
#include <cstdio>

#include "kernel/agents.hpp"
#include "kernel/build_config.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/fetch_stats/statistics_step.hpp"
#include "model/front/stage/stage.hpp"
#include "model/front/stage/start_checks.hpp"
#include "model/front/stage/unit_links.hpp"
#include "model/inventory/steps.hpp"
#include "stats/report.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace stage;
using fetch::now;

Task<> stage_agent(Ctx c) {
  require_unit_links();
  fetch::Unit u(c.object);
  if (kScrollPrints && u.st->tolvane2 == 0) {
    std::fprintf(stderr, "Error: the version was compiled with -M but tolvane == 0, please correct.\n");
    java_exit(pass_time());
  }
  if (u.t == 0) check_core_settings(u);
  if (u.st->model_start_t != 0 && now() < u.st->model_start_t) co_await wait_for(u.st->model_start_t);
  u.cmpl->decode_rotate_sel = now() + 1;
  u.st->branch_prediction_resources_dyn = 2;
  publish_buffer_counts(u);
  co_await wait_for(1);
  for (;;) {
    empty_after_flush(u);
    check_store_queue(u);
    if (u.st->print_now != 0) {
      write_stats(1, 1, pass_time());
      u.st->print_now = 0;
    }
    clear_cycle_signals(u);
    if (u.t == 0) mark_decode_turn(u);
    count_open_branches(u);
    if (u.t == 0) {
      start_core_steps(u);
      co_await fetch_stats::run_statistics_step(c.object);
      rotate_touch_slot(u);
      if (u.cmpl->delayed_flushing != 0) co_await kernel::call<&inspect_delayed_flushes>(c.object);
      if constexpr (kLmqViewRead) delay_lmq_view(u);
    }
    count_thread_histograms(u);
    switch (u.ifu->stage_state) {
      case 0:
        co_await kernel::call<&stage_next_group>(c.object);
        break;
      case 1:
        break;
      default:
        co_await fail(15, Line{kBadStageState});
    }
    publish_buffer_counts(u);
    co_await wait_for(1);
  }
}

const bool defined = define_method<&stage_agent>(methods::ifetch_unit::stage_ctrl);

}  // namespace
}  // namespace model
