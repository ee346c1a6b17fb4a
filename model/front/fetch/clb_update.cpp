// The cache-line-buffer count of a thread: quartets charged some cycles after
// a fetch and released some cycles after decode takes them or a redirect, a
// miss or a reject discards them. Every charge and release is written into
// the 10-entry ring entry of the cycle in which it takes effect; the update
// of that cycle applies it.
#include <cstdio>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/front/fetch/clb_update.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

// The power-gated timing applies while every recent branch was predicted
// correctly and the global history table is powered off.
bool check_clb_power_gating(Ctx c) {
  const ifetch_unit& ifu = *c.self<ifetch_unit>();
  for (const Correct_tag& o : ifu.branch_outcome)
    if (o.correct == 0) return false;
  for (const Correct_tag& o : ifu.branch_outcome_recent)
    if (o.correct == 0) return false;
  return deref<br_unit>(ifu.bru)->cosk_ght_powered_off != 0;
}

// A value the update does not handle: runtime error 15 at the line.
bool fails_here(std::int32_t line) {
  kernel::fail_body(15, line);
  return true;
}

std::int64_t fetch_time_of(const FatPtr& buffer) { return buffer.addr ? group(buffer)->fetch_time : 0; }

void clear_traffic(Ifu_clb_tag& e) {
  e.ifu = e.idu = e.bht_corr = e.miss_corr = e.br_corr = e.rjt_corr = 0;
}

}  // namespace

bool fetch::apply_clb_traffic(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  const br_unit& bru = *u.bru;
  const std::int64_t now = fetch::now();

  const bool flush = ifu.fetch_state == 3 || ifu.fetch_state == 6;
  if (!flush) {
    if (ifu.decode_cache_hold_ifar == 1) return true;
    if (ifu.decode_cache_hold_ifar != 0) return fails_here(__LINE__);
  }
  ifu.clb_power_gating = 0;
  if (kBuild.power_gating) {
    const bool gated =
        test_built_here<methods::ifetch_unit::check_clb_power_gating_ctrl, &check_clb_power_gating>(c, c.object);
    if (kernel::failed()) return true;
    if (gated) ifu.clb_power_gating = 1;
  }

  // A flush drops all pending traffic.
  if (flush) {
    for (Ifu_clb_tag& e : ifu.ifu_clb) clear_traffic(e);
    ifu.ifu_clb_count = 0;
    ifu.eat_full_reset_t = 0;
    ifu.flush_clb_reset_t = 0;
    return true;
  }

  // The reset point drops the releases and the charges still in flight.
  if (now == ifu.flush_clb_reset_t) {
    for (Ifu_clb_tag& e : ifu.ifu_clb) e.idu = e.bht_corr = e.miss_corr = e.br_corr = 0;
    for (std::int64_t j = bru.ifu_fetch; j >= 1; --j) ifu.ifu_clb[ring_index(now + j - 1, kClbRing)].ifu = 0;
    for (std::int64_t j = bru.ifu_fetch + bru.rjt_fetch; j >= 1; --j)
      ifu.ifu_clb[ring_index(now + j - 1, kClbRing)].rjt_corr = 0;
    ifu.ifu_clb_count = 0;
    ifu.flush_clb_reset_t = 0;
  }

  // A wait or a BHT redirect discards the groups fetched after the waiting or
  // predicting group.
  if (ifu.fetch_state == 7 || ifu.fetch_state == 8 || ifu.fetch_state == 12) {
    const FatPtr& waiting = ifu.fetch_state == 8 ? ifu.trans_decode_buf : ifu.gps_decode_buf;
    if (waiting.addr == nullptr) return fails_here(__LINE__);
    const std::int64_t s = unstamp_younger(ifu, group(waiting)->fetch_time);
    ifu.ifu_clb[ring_index(now + bru.missed_icache, kClbRing)].miss_corr += s;
  } else if (ifu.fetch_state == 4) {
    ifu.try_spec_t = 0;
    ifu.eat_full_reset_t = 0;
    const std::int64_t s = unstamp_younger(ifu, ring_entry(ifu, ifu.pending_BHT_ifetch_count).fetch_time);
    if (ifu.clb_power_gating != 0 && ifu.clb_power_gating != 1) return fails_here(__LINE__);
    const std::int64_t gate = bru.ifu_fetch == 1 && ifu.clb_power_gating == 1 ? bru.ifu_bht_red_gate : 0;
    Ifu_clb_tag& later = ifu.ifu_clb[ring_index(now + bru.ifu_bht_red + gate, kClbRing)];
    if (kBuild.split_bht_release && bru.ifu_fetch == 1) {
      // A small release takes effect at once; a larger one keeps two now.
      Ifu_clb_tag& current = ifu.ifu_clb[cycle_slot(now, kClbRing)];
      current.bht_corr += s < 3 ? s : 2;
      if (s >= 3) later.bht_corr += s - 2;
    } else {
      later.bht_corr += s;
    }
    ifu.ifu_clb[cycle_slot(now, kClbRing)].bht_red_t = now;
  }

  // Apply this cycle's entry.
  Ifu_clb_tag& e = ifu.ifu_clb[cycle_slot(now, kClbRing)];
  ifu.ifu_clb_count += e.ifu;
  const std::int64_t r = e.idu + e.bht_corr + e.miss_corr + e.br_corr + e.rjt_corr;
  if (static_cast<std::uint64_t>(ifu.ifu_clb_count) < static_cast<std::uint64_t>(r)) {
    std::fprintf(stderr, " ifu_clb_count negative count %d subtract %d trace %d t %f ", as_int(ifu.ifu_clb_count),
                 as_int(r), u.t, pass_time());
    std::fprintf(stderr, " state %d tran_t %d gps_t %d ", as_int(ifu.fetch_state),
                 as_int(fetch_time_of(ifu.trans_decode_buf)), as_int(fetch_time_of(ifu.gps_decode_buf)));
    std::fprintf(stderr, " idu %d bht %d miss %d br %d rjt %d \n", as_int(e.idu), as_int(e.bht_corr),
                 as_int(e.miss_corr), as_int(e.br_corr), as_int(e.rjt_corr));
    return false;
  }
  ifu.ifu_clb_count -= r;
  e.ifu_clb_count = ifu.ifu_clb_count;
  const std::int64_t bht_release = e.bht_corr;
  clear_traffic(e);

  // Four threads: a BHT release that still leaves room is deferred.
  if (kBuild.split_bht_release && ifu.fetch_state == 4 && bru.ifu_fetch == 1 && bht_release != 0) {
    const std::int64_t d = bht_release + ifu.ifu_clb_count;
    const std::int64_t g = ifu.ifu_clb[cycle_slot(now + 1, kClbRing)].idu == 0 ? 2 : 1;
    if (d + g < kBuild.clb_limit + 1) {
      ifu.ifu_clb_count = d;
      ifu.ifu_clb[ring_index(now + bru.ifu_bht_red, kClbRing)].bht_corr += bht_release;
    }
  }
  return true;
}

Task<> fetch::stop_after_underflow(Ctx) {
  co_await wait_for(1);
  java_exit(pass_time());
}

namespace {

Task<> Bren_ifu_update(Ctx c) {
  if (!co_await kernel::call<&apply_clb_traffic>(c.object)) co_await kernel::call<&stop_after_underflow>(c.object);
}

const bool defined =
    define_method<&check_clb_power_gating>(methods::ifetch_unit::check_clb_power_gating_ctrl) &&
    define_method<&Bren_ifu_update>(methods::ifetch_unit::Bren_ifu_update_ctrl);

}  // namespace
}  // namespace model
