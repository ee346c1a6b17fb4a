// The waits of the fetch agent: for the nest (states 7 and 12), for a
// translation (state 8) and the spin wait after a flush refetch (states 9 and
// 11). A waiting thread still runs the go check for its bookkeeping.
#include "model/front/fetch/fetch_callees.hpp"
#include "model/front/fetch/handlers.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"

namespace model::fetch {

using namespace kernel;

namespace {

constexpr std::int64_t kAfterTranslationWait = 1;  // why_fetch

// The go check of a waiting cycle, which only books its holds.
void waiting_go_check(Ctx c, ifetch_unit& ifu) {
  ifu.ifu_can_go = 0;
  run_built_here<methods::ifetch_unit::check_ifu_go_ctrl, &check_ifu_go>(c);
}

// A cycle spent waiting for group g: the go check for its bookkeeping and
// the wait's counts (the power and hold counts only where `counted`).
void wait_cycle(Ctx c, const Group* g, int slot_row, int hold_row, bool counted) {
  Unit u(c.object);
  if (counted) {
    auto& power = u.st->POWER_ICACHE_STATS[u.t];
    ++power[13].count;
    if (g->inst[(g->fetch_addr >> 2) & 7].arch_id == u.st->print_trace[u.t].number + 1) ++power[11].count;
  }
  waiting_go_check(c, *u.ifu);
  if (kernel::failed()) return;
  ++u.st->IF[u.t][g->wg][slot_row].count;
  if (counted) {
    ++u.st->IFU_HOLD[u.t][hold_row].cnt;
    ++u.st->IFU_HOLD[u.t][19].cnt;
  }
}

}  // namespace

bool nest_wait(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  ifu.bht_fetch_time = 0;
  const Group* g = group(ifu.gps_decode_buf);
  if (g == nullptr) return stop_here();
  if (g->stager_valid_time != 0) {
    run_now<methods::ifetch_unit::restart_gps_wait_ctrl>(Target{c.object});
    return !kernel::failed();
  }
  wait_cycle(c, g, 0, 1, ifu.fetch_state == 7);
  return false;
}

bool translation_wait(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ifu.bht_fetch_time = 0;
  Group* g = group(ifu.trans_decode_buf);
  if (g == nullptr) return stop_here();
  if (g->trans_valid_time != 0) {
    restart_behind(ifu, *u.tr, *g, kAfterTranslationWait);
    return true;
  }
  wait_cycle(c, g, 1, 0, true);
  return false;
}

bool spin_wait(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  const bool long_form = ifu.fetch_state == 9;
  if (long_form) ifu.bht_fetch_time = 0;
  ++u.st->IF[u.t][u.wg()][30].count;
  if (ifu.spin_wait_time != 0) {
    waiting_go_check(c, ifu);
    if (kernel::failed()) return false;
    --ifu.spin_wait_time;
    return false;
  }
  ifu.fetch_state = 0;
  ifu.stage_state = 0;
  if (long_form) ifu.bru_fetch_time = now() + 1;
  u.st->decoder[u.t].flx_redirect_time = now();
  return false;
}

}  // namespace model::fetch
