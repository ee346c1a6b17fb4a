// The fetch agent of a thread (the driver's root agent "fetch"). With more
// than one thread, thread 0's agent hands itself over to the master fetch
// agent, which calls this method once per thread per cycle (as a function
// where it would not wait, fetch_step.hpp); the other threads' agents end.
// With one thread the agent does the per-cycle work itself, once a cycle.
#include "kernel/method.hpp"
#include "model/front/fetch/clb_update.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/fetch_callees.hpp"
#include "model/front/fetch/fetch_step.hpp"
#include "model/front/fetch/handlers.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

constexpr std::int32_t kBadMasterState = 127315;
constexpr std::int32_t kBadFetchState = 127358;

// The words every call of the fetch work sets first.
void note_threads(const Unit& u, ctrl& d) {
  d.dummy1 = kBuild.threads;
  d.dummy = (std::int64_t{1} << kBuild.threads) - 1;
  u.ic->all_threads = kBuild.all_threads;
}

// The cycle's work: the buffer and EAT accounting (the fetch unit's
// Bren_ifu_update and Bren_eat_update), then the state dispatch, whose
// handlers run until one ends the cycle's work. False at once after a buffer
// underflow, whose stop the caller takes (it waits a cycle), or a failure.
bool cycle_work(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  const bool counted = apply_clb_traffic(c);
  if (kernel::failed() || !counted) return false;
  run_built_here<methods::ifetch_unit::Bren_eat_update_ctrl, &Bren_eat_update>(c);
  if (kernel::failed()) return false;
  for (bool again = true; again;) {
    switch (ifu.fetch_state) {
      case 0:
        again = fetch_group(c);
        break;
      case 1:
        again = false;
        break;
      case 2:
        again = btac_redirect(c);
        break;
      case 3:
        again = mispredict_redirect(c);
        break;
      case 4:
        again = bht_redirect(c);
        break;
      case 5:
        run_now<methods::ifetch_unit::initialize_ifu_ctrl>(c.object);
        again = false;
        break;
      case 6:
        again = flush_refetch(c);
        break;
      case 7:
      case 12:
        again = nest_wait(c);
        break;
      case 8:
        again = translation_wait(c);
        break;
      case 9:
      case 11:
        again = spin_wait(c);
        break;
      default:
        kernel::fail_body(15, kBadFetchState);
        return false;
    }
    if (kernel::failed()) return false;
  }
  return true;
}

Task<> fetch(Ctx c) {
  Unit u(c.object);
  ctrl& d = *c.data<ctrl>();
  if (u.map->init_interface == 0) {
    u.map->init_interface = 1;
    u.st->the_real_number_of_traces = kBuild.threads;
    co_await call(methods::ifetch_unit::print_cache_config_ctrl, c.object);
  }
  if (u.st->model_start_t != 0 && now() < u.st->model_start_t) co_await wait_for(u.st->model_start_t);
  note_threads(u, d);

  for (;;) {
    if constexpr (kBuild.threads > 1) {
      switch (u.map->initialied_centralized_ifetcher) {
        case 0:
          co_await wait_for(1);
          co_await call(methods::ifetch_unit::initialize_ifu_ctrl, c.object);
          if (u.t != 0) co_await end_agent();
          u.map->the_real_number_of_traces = kBuild.threads;
          co_await transfer(methods::mapper::smt_ifetcher_ctrl, u.ifu->mapper);
          co_return;
        case 1:
          if (d.stage == 1) {
            co_await call_built<methods::ifetch_unit::update_clb_stat_ctrl, &update_clb_stat>(c, c.object);
            co_return;
          }
          d.stage = 1;
          break;
        default:
          co_await fail(15, Line{kBadMasterState});
      }
    }

    if (!co_await kernel::call<&cycle_work>(c.object)) co_await kernel::call<&stop_after_underflow>(c.object);

    if constexpr (kBuild.threads == 1) {
      co_await call_built<methods::ifetch_unit::update_clb_stat_ctrl, &update_clb_stat>(c, c.object);
      co_await wait_for(1);
    }
  }
}

const bool defined = define_method<&fetch>(methods::ifetch_unit::fetch_ctrl);

// One call of the master's as the coroutine runs it there: the words, the
// cycle's work and the buffer statistics; false where the cycle's work
// stopped.
bool master_call(Ctx c) {
  ctrl& d = *c.data<ctrl>();
  note_threads(Unit(c.object), d);
  d.stage = 1;
  if (!cycle_work(c)) return false;
  run_built_here<methods::ifetch_unit::update_clb_stat_ctrl, &update_clb_stat>(c);
  return true;
}

// Whether the coroutine would take the master's call without a wait or a
// set-up: the built fetch in its slot, the model's one list, the master
// running (it cleared the stage word), the banner printed, the model started.
bool runs_as_function(const Unit& u, const ctrl& d) {
  return body_stands_built<methods::ifetch_unit::fetch_ctrl, &fetch>() && running.list == 0 &&
         u.map->initialied_centralized_ifetcher == 1 && d.stage == 0 && u.map->init_interface != 0 &&
         !(u.st->model_start_t != 0 && now() < u.st->model_start_t);
}

}  // namespace

FunctionStep fetch::run_fetch_step(const Target& unit) {
  const Unit u(unit.object);
  if (!runs_as_function(u, *static_cast<const ctrl*>(user_part(running.agent->data)))) [[unlikely]]
    return FunctionStep::by_id(methods::ifetch_unit::fetch_ctrl, unit);
  const bool done = invoke<&master_call>(unit);
  return done || kernel::failed() ? FunctionStep::ran(unit) : FunctionStep::part(&call_part<&stop_after_underflow>, unit);
}

}  // namespace model
