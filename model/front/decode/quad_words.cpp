// Quad words of the fetch-group buffers: whether the rest of a partly used
// quad word is a ghost quad, and the release of a decoded quad word's
// cache-line-buffer entry.
#include "kernel/method.hpp"
#include "model/front/decode/decode_support.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

// True when the rest of the quad word after the group's last instruction
// could not have joined a group: the thread decodes single instructions, the
// core's decode limit is or would be reached, or an instruction there starts
// a group or follows one that ends it.
bool look_for_ghost_quad(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  const auto* map = deref<mapper>(u->mapper);
  const std::int64_t q = u->formed_grup_this_t_slot % 4;
  if (q == 3) return false;
  if (map->flush[u->trace_if].decode_single_inst != 0) return true;
  if (map->decodes_this_cycle >= kRules.cycle_limit) return true;
  d->dummy = 2 - q;
  if (d->dummy + map->decodes_this_cycle >= kRules.cycle_limit) return true;
  Decode_buf_save0_tag& b = buffer(*u, u->decode_count - 1);
  for (std::int64_t s = u->formed_grup_this_t_slot + 1;; ++s) {
    point(d->inst_1, *d, b.inst[s - 1], c.object);
    point(d->inst_2, *d, b.inst[s], c.object);
    if (b.inst[s].single_member_grup != 0 || b.inst[s].slot_0_op != 0 || bit(b.inst[s - 1].flags, 27))
      return true;
    if (s % 4 == 3) return false;
  }
}

// A redirect, flush refetch or spin wait, or the clearing of the thread's
// cache-line buffers this cycle, cancels a pending release.
bool release_cancelled(const ifetch_unit& u) {
  const std::int64_t s = u.fetch_state;
  return s == 3 || s == 6 || s == 9 || cycle() == static_cast<std::uint64_t>(u.clear_clb_time);
}

// One decoded quad word: claims a cycle of its own (one per cycle while a
// release is deferred), books the release in the fetch unit's cache-line
// accounting and, a cycle later, frees the entry.
Task<> count_quad_word_done(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(u->stat_);
  const auto* bru = deref<br_unit>(u->bru);
  const std::int64_t t = u->trace_if;
  if constexpr (kRules.quad_done_bubble) {
    const auto now = static_cast<std::int64_t>(cycle());
    switch (u->quad_word_done) {
      case 0:
      case 1:
        break;
      case 2:
        u->decode_bubble[(now + 1) % 10].xt = now + 1;
        break;
      case 3:
      case 4:
        u->decode_bubble[(now + 1) % 10].xt = now + 1;
        u->decode_bubble[(now + 2) % 10].xt = now + 2;
        break;
      default:
        co_await fail(15, here());
    }
  }
  for (;;) {
    if (release_cancelled(*u)) co_return;
    const auto now = static_cast<std::int64_t>(cycle());
    if (now != u->quad_word_done_this_cycle) break;
    if (!kRules.quad_done_bubble && u->defer_clb_release_t != now + 1) break;
    co_await wait_for(1);
  }
  const auto now = static_cast<std::int64_t>(cycle());
  u->quad_word_done_this_cycle = now;
  u->ifu_clb[(now + 1) % 10].quad_done_t = now + 1;
  d->dummy = 1;
  d->dummy1 = bru->idu_clb_done;
  if constexpr (kRules.clb_gating_delay) {
    if (u->clb_power_gating != 0 && u->clb_power_gating != 1) co_await fail(15, here());
    if (u->clb_power_gating == 1) d->dummy1 += bru->idu_clb_done_gate;
  }
  u->ifu_clb[ring_index(now + d->dummy1 + 1, 10)].idu += 1;
  if (release_cancelled(*u)) co_return;
  co_await wait_for(1);
  d->dummy -= 1;
  if (release_cancelled(*u)) co_return;
  st->clb_entries_free[t].count += 1;
  auto trickle = static_cast<std::uint64_t>(u->ifu_clb_count - 1 - st->clb_entries_alloc[t].count);
  if (trickle > 15) trickle = 0;
  st->POWER_CLB_TRICKLE[t][trickle].count += 1;
  u->dec_clb_count -= 1;
}

const bool defined = define_method<&look_for_ghost_quad>(methods::ifetch_unit::look_for_ghost_quad_ctrl) &&
                     define_method<&count_quad_word_done>(methods::ifetch_unit::count_quad_word_done_ctrl);

}  // namespace
}  // namespace model
