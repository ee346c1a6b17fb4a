// The fetch agent of a thread (the driver's root agent "fetch"). With more
// than one thread, thread 0's agent hands itself over to the master fetch
// agent, which calls this method once per thread per cycle; the other
// threads' agents end. With one thread the agent does the per-cycle work
// itself, once a cycle.
#include "kernel/method.hpp"
#include "model/front/fetch/clb_update.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/fetch_callees.hpp"
#include "model/front/fetch/handlers.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

constexpr std::int32_t kBadMasterState = 127315;
constexpr std::int32_t kBadFetchState = 127358;

Task<> fetch(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ctrl& d = *c.data<ctrl>();
  if (u.map->init_interface == 0) {
    u.map->init_interface = 1;
    u.st->the_real_number_of_traces = kBuild.threads;
    co_await call(methods::ifetch_unit::print_cache_config_ctrl, c.object);
  }
  if (u.st->model_start_t != 0 && now() < u.st->model_start_t) co_await wait_for(u.st->model_start_t);
  d.dummy1 = kBuild.threads;
  d.dummy = (std::int64_t{1} << kBuild.threads) - 1;
  u.ic->all_threads = kBuild.all_threads;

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

    // The cycle's work: the buffer and EAT accounting (the fetch unit's
    // Bren_ifu_update and Bren_eat_update), then the state dispatch, whose
    // handlers run until one ends the cycle's work.
    if (!co_await kernel::call<&apply_clb_traffic>(c.object)) co_await kernel::call<&stop_after_underflow>(c.object);
    co_await call_built<methods::ifetch_unit::Bren_eat_update_ctrl, &Bren_eat_update>(c, c.object);
    for (bool again = true; again;) {
      switch (ifu.fetch_state) {
        case 0:
          again = co_await kernel::call<&fetch_group>(c.object);
          break;
        case 1:
          again = false;
          break;
        case 2:
          again = co_await kernel::call<&btac_redirect>(c.object);
          break;
        case 3:
          again = co_await kernel::call<&mispredict_redirect>(c.object);
          break;
        case 4:
          again = co_await kernel::call<&bht_redirect>(c.object);
          break;
        case 5:
          co_await call(methods::ifetch_unit::initialize_ifu_ctrl, c.object);
          again = false;
          break;
        case 6:
          again = co_await kernel::call<&flush_refetch>(c.object);
          break;
        case 7:
        case 12:
          again = co_await kernel::call<&nest_wait>(c.object);
          break;
        case 8:
          again = co_await kernel::call<&translation_wait>(c.object);
          break;
        case 9:
        case 11:
          again = co_await kernel::call<&spin_wait>(c.object);
          break;
        default:
          co_await fail(15, Line{kBadFetchState});
      }
    }

    if constexpr (kBuild.threads == 1) {
      co_await call_built<methods::ifetch_unit::update_clb_stat_ctrl, &update_clb_stat>(c, c.object);
      co_await wait_for(1);
    }
  }
}

const bool defined = define_method<&fetch>(methods::ifetch_unit::fetch_ctrl);

}  // namespace
}  // namespace model
