// BTAC redirect (fetch state 2, set by the BTAC prediction): fetch rolls back
// to the group after the predicting one and restarts at the predicted target.
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/handlers.hpp"
#include "model/front/fetch/restart.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"

namespace model::fetch {

using namespace kernel;

namespace {

constexpr std::int64_t kAfterBtacRedirect = 0;  // why_fetch

}  // namespace

bool btac_redirect(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ctrl& d = *c.data<ctrl>();
  const std::int64_t now = fetch::now();

  ifu.undo_bcp8 = 1;
  ifu.btac_redirect_record[now % 10].xt = now;
  ++u.st->IF[u.t][u.wg()][77].count;
  ifu.resolve_taken = ifu.bht_specs.resolve_taken;
  d.branch_taken = ifu.ifu_branch_cond = ifu.resolve_taken;
  ifu.resolve_addr = ifu.bht_specs.resolve_addr;

  roll_back(ifu, ifu.pending_BTAC_ifetch_count, false);
  Group& g = prepare_current(ifu, ifu.resolve_addr);
  g.path = 1;
  g.get_eat = 2;
  g.origin = 1;
  g.flush_type = 0;
  g.quartets_used = 0;
  ifu.stage_state = 0;
  ifu.fetch_state = 0;
  u.st->flush_ifetching[u.t].xtime = now;
  u.st->fetch_state = 2;

  const std::int64_t id = ifu.pending_BTAC_branch_id;
  u.tr->resolve = id;
  if (kBuild.bcp8_skip && id != 0 && id < kFirstWrongGuessId) u.tr->resolve = id + bcp8_skip(*u.tr, id - 1);
  u.tr->why_fetch = kAfterBtacRedirect;
  ++u.st->POWER_IFU[1].count;
  return ring_entry(ifu, ifu.pending_BTAC_ifetch_count).path != 2;
}

}  // namespace model::fetch
