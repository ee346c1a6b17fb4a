// Stage 0 of the L1.5: one slot per store-queue group number takes a closed
// store group (a returned rejected store first, then a store-conditional, then
// a random pick inside the group, then a store's prefetch request), younger
// stores wait behind a queued sync, and the sync is handed on once every
// older store has left.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/any_set.hpp"
#include "model/nest/interface/driver_callees.hpp"
#include "model/nest/l15/store_groups.hpp"
#include "support/random/random_streams.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr int kSectorHistogram = static_cast<int>(std::extent_v<decltype(stat_::L1_5_store_sectors)>);

// A store-queue entry that slot `slot` may take now, whatever its state.
bool selectable(const Request_tag& e, int slot, Cycle now, std::int64_t comp_id) {
  return e.cmd != 0 && e.elig != 0 && u(e.ready_time) <= now && e.number == slot && u(e.request_id) < u(comp_id);
}

// An entry's group number is its index over the entries of a group, from
// set-up on (a prefetch copy is made at its entry's index): the entries a
// slot may take lie in its group's range.
int group_begin(int slot) { return slot * kGroupEntries; }

// The entries of slot `slot`'s group, a bit each as in busy_store_entries.
static_assert(kGroupEntries < 32);
std::uint32_t group_entries(int slot) { return ((std::uint32_t{1} << kGroupEntries) - 1) << group_begin(slot); }

// The first selectable entry in `state` whose master passes `master_ok`,
// among the busy entries (an entry without a command is never selectable).
template <class MasterOk>
int first_selectable(const gps& g, int slot, Cycle now, std::int64_t state, MasterOk master_ok, std::uint32_t busy) {
  for (std::uint32_t m = busy & group_entries(slot); m != 0; m &= m - 1) {
    const int k = std::countr_zero(m);
    const Request_tag& e = g.L1_5_store_q[k];
    if (selectable(e, slot, now, g.comp_id) && e.state == state && master_ok(e.master)) return k;
  }
  return -1;
}

// A closed group of slot `slot` that the random pick may take.
bool group_candidate(const gps& g, const Request_tag& e, int slot, Cycle now) {
  return selectable(e, slot, now, g.comp_id) && e.state == 5 && e.master == 1;
}

// Among `entries` (all of them by default), which must hold every busy one
// of the group.
bool any_group_candidate(const gps& g, int slot, Cycle now, std::uint32_t entries = ~std::uint32_t{0}) {
  for (std::uint32_t m = entries & group_entries(slot); m != 0; m &= m - 1)
    if (group_candidate(g, g.L1_5_store_q[std::countr_zero(m)], slot, now)) return true;
  return false;
}

bool stwcx_in_progress(const gps& g) {
  for (const In_progress_tag& p : g.stage0_stwcx)
    if (p.in_progress != 0) return true;
  return false;
}

// The random pick is barred while a store-conditional is in progress, but for
// a thread-wise sync with more than one trace. Of what it reads, the visit of
// the slots changes only the in-progress counts.
bool pick_barred(const gps& g) {
  return stwcx_in_progress(g) && !(g.in_sync != 0 && g.sync_optimize == 1 && stat_of(g).the_real_number_of_traces >= 2);
}

// Stores that must still leave before the queued sync may finish.
bool older_stores_pending(const gps& g) {
  for (const Request_tag& e : g.L1_5_store_q)
    if (e.cmd != 0 && e.elig != 0 && e.get_rc == 0 && u(e.request_id) < u(g.in_sync)) return true;
  for (int m = 0; m < kRcMachines; ++m) {
    const Request_tag& r = g.rc_L1_5[m];
    if (r.cmd == 4 && u(r.request_id) < u(g.in_sync) && (g.sync_optimize != 1 || r.thread_id == g.thread_sync))
      return true;
  }
  return false;
}

// Step 1, over the busy entries: an entry whose prefetch copy is still in
// stage 0 waits a cycle; a copy that is ready again is dropped.
void fix_up_companions(gps& g, std::uint32_t busy, Cycle now) {
  each_entry(busy, [&](int k) {
    Request_tag& e = g.L1_5_store_q[k];
    if (u(e.ready_time) > now || e.state <= 3 || e.master == 0) return;
    Request_tag& pre = g.L1_5_store_q_pre[k];
    if (pre.state == 3 && pre.cmd != 0) e.ready_time = s(now + 1);
    if (pre.cmd != 0 && pre.state > 3) pre.cmd = 0;
  });
}

// The first store-conditional in progress that is ready, among the busy
// entries, decides the slot the visit starts at.
int start_slot(const gps& g, std::uint32_t busy, Cycle now) {
  for (; busy != 0; busy &= busy - 1) {
    const Request_tag& e = g.L1_5_store_q[std::countr_zero(busy)];
    if (u(e.ready_time) <= now && e.state >= 4 && e.master == 2) return static_cast<int>(e.number);
  }
  return 0;
}

// The group numbers that have a busy entry or a prefetch copy in the store
// queue, a bit each: a slot whose bit is clear has nothing to take. And the
// prefetch copies that hold a command, a bit each, which the copy mark then
// keeps.
struct Queued {
  unsigned groups = 0;
  std::uint32_t copies = 0;
};
Queued queued_groups(const gps& g, std::uint32_t busy) {
  static_assert(kStoreGroups <= 32 && std::extent_v<decltype(gps::L1_5_store_q_pre)> == kStoreQueue);
  Queued q;
  const auto add = [&q](const Request_tag& e) {
    if (u(e.number) < u(kStoreGroups)) q.groups |= 1u << e.number;
  };
  each_entry(busy, [&](int k) { add(g.L1_5_store_q[k]); });
  // Copies are few: most cycles the mark, or without it the union, finds none.
  const bool kept = StoreCopyMark::kept_for(g);
  std::uint32_t maybe = kept ? StoreCopyMark::entries() : 0;
  if (!kept && any_set(g.L1_5_store_q_pre, &Request_tag::cmd)) maybe = kAllStoreEntries;
  each_entry(maybe, [&](int k) {
    if (const Request_tag& p = g.L1_5_store_q_pre[k]; p.cmd != 0) {
      add(p);
      q.copies |= std::uint32_t{1} << k;
    }
  });
  if (kept) StoreCopyMark::keep(g, q.copies);
  return q;
}

// Among the copies with a command, which the visit does not change.
int ready_prefetch_copy(const gps& g, int slot, Cycle now, std::uint32_t copies) {
  for (std::uint32_t m = copies & group_entries(slot); m != 0; m &= m - 1) {
    const int k = std::countr_zero(m);
    const Request_tag& p = g.L1_5_store_q_pre[k];
    if (p.state == 5 && u(p.ready_time) <= now && p.number == slot && p.master == 3) return k;
  }
  return -1;
}

}  // namespace

void select_stage0(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  // Only a busy entry can be fixed up, be a sync or a store-conditional, or
  // give its group: an empty queue starts the visit at slot 0. Nothing before
  // the visit changes an entry's command.
  const std::uint32_t busy = busy_store_entries(*g);
  fix_up_companions(*g, busy, now);

  g->in_sync = 0;
  if (const int sync = oldest_sync(*g, busy); sync >= 0) {
    d->x = sync;
    g->in_sync = g->L1_5_store_q[sync].request_id;
    g->thread_sync = g->L1_5_store_q[sync].thread_id;
    switch (g->sync_optimize) {
      case 0: break;
      case 1:
        for (Request_tag& e : g->L1_5_store_q) e.elig = e.thread_id == g->thread_sync ? 1 : 0;
        break;
      default: return fail_unhandled();
    }
  }
  d->i = start_slot(*g, busy, now);
  g->comp_id = g->in_sync != 0 ? g->in_sync : g->gps_scroll_id + 10;

  const int first = static_cast<int>(d->i);
  // The visit changes no entry's command or group number.
  const Queued queue = queued_groups(*g, busy);
  bool barred = pick_barred(*g);
  for (int n = 0; n < kStoreGroups; ++n) {
    const int slot = (first + n) % kStoreGroups;
    d->i = slot;
    Request_tag& held = g->stage0_L1_5[slot];
    if (now < u(g->stage0_select[slot].xt) + 2 || held.cmd != 0) continue;
    const bool queued = ((queue.groups >> slot) & 1) != 0;
    int k = -1;
    if (queued) {
      k = first_selectable(*g, slot, now, 4, [](std::int64_t m) { return m != 0; }, busy);
      if (k < 0) k = first_selectable(*g, slot, now, 5, [](std::int64_t m) { return m == 2; }, busy);
    }
    if (k >= 0) {
      d->x = k;
      held = g->L1_5_store_q[k];
      run_now<methods::gps::count_store_sectors_gpsctrlx>(c.object);
      if (kernel::failed()) return;
    } else {
      d->a = barred ? 1 : 0;
      // The pick is entered only when it has a group to take: otherwise it
      // would answer no at once.
      bool picked = false;
      if (d->a != 1 && queued && any_group_candidate(*g, slot, now, busy)) {
        picked = test_now<methods::gps::select_store_from_grup_i_gpsctrlx>(c.object);
        if (kernel::failed()) return;
      }
      if (!picked && queued) {
        if (const int p = ready_prefetch_copy(*g, slot, now, queue.copies); p >= 0) {
          g->L1_5_store_q_pre[p].state = 3;
          held = g->L1_5_store_q_pre[p];
          g->stage0_select[slot].xt = s(now);
        }
      }
    }
    if (held.state == 4 && held.master == 2 && held.cmd != 0) {
      ++g->stage0_stwcx[held.thread_id].in_progress;
      barred = pick_barred(*g);
    }
  }

  if (g->in_sync == 0) return;
  g->condition_block_ciu |= 1;
  if (older_stores_pending(*g)) return;
  g->condition_block_ciu &= 2;
  const int sync = oldest_sync(*g, busy_store_entries(*g));
  if (sync < 0) return fail_unhandled();
  d->x = sync;
  run_now<methods::gps::sync_finish_gpsctrlx>(c.object);
}

namespace {

// A random pick among the closed groups of one group number, scanning only
// that group's entries from a random place.
bool select_store_from_grup(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  if (d->a == 1) return false;
  const int slot = static_cast<int>(d->i);
  if (slot < 0 || slot >= kStoreGroups) {
    fail_unhandled();
    return false;
  }
  if (!any_group_candidate(*g, slot, now)) return false;
  d->c = kGroupEntries;
  d->b = static_cast<std::int64_t>(select_random(kGroupEntries));
  g->stage0_start = group_begin(slot);
  for (int n = 0; n < kGroupEntries; ++n) {
    const int k = static_cast<int>(g->stage0_start + (n + d->b) % kGroupEntries);
    if (!group_candidate(*g, g->L1_5_store_q[k], slot, now)) continue;
    d->x = k;
    copy_shared(g->stage0_L1_5[slot], g->L1_5_store_q[k]);
    run_now<methods::gps::count_store_sectors_gpsctrlx>(c.object);
    return !kernel::failed();
  }
  return false;
}

// The operation count of the group in slot `i`: its set sector flags, 3 for
// two sectors in the middle of the line; the group's entries leave gathering.
void count_store_sectors(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const int slot = static_cast<int>(d->i);
  if (slot < 0 || slot >= kStoreGroups) {
    kernel::fail_body(15, here().value);
    return;
  }
  g->stage0_select[slot].xt = s(cycle());
  for (Ok_tag& p : g->sector_position) p.ok = 0;
  Request_tag& held = g->stage0_L1_5[slot];
  d->y = 0;
  if (held.cmd == 4) {
    for (Request_tag& e : g->L1_5_store_q) {
      if (e.cmd == 0 || e.request_id != held.request_id) continue;
      e.state = 3;
      for (const Ok_tag& sector : e.sector) d->y += sector.ok != 0 ? 1 : 0;
      g->sector_position[(e.addr >> 5) & 3].ok = 1;
    }
  }
  held.op_count = d->y;
  if (d->y == 2 && g->sector_position[1].ok != 0 && g->sector_position[2].ok != 0) held.op_count = 3;
  held.sector_count = held.op_count;
  if (held.state == 5 || held.state < 3) {
    if (d->y >= kSectorHistogram)
      nest::stop("ERROR: store group id %lld sets %lld sector flags; L1_5_store_sectors counts 0 to %d t %f\n",
                static_cast<long long>(held.request_id), static_cast<long long>(d->y), kSectorHistogram - 1,
                pass_time());
    ++stat_of(*g).L1_5_store_sectors[d->y].count;
  }
}

void store_L2_prefetch_clear(Ctx) {}

const bool defined = define_method<&select_stage0>(methods::gps::L1_5_select_stage0_gpsctrlx) &&
                     define_method<&select_store_from_grup>(methods::gps::select_store_from_grup_i_gpsctrlx) &&
                     define_method<&count_store_sectors>(methods::gps::count_store_sectors_gpsctrlx) &&
                     define_method<&store_L2_prefetch_clear>(methods::gps::store_L2_prefetch_clear_gpsctrlx);

}  // namespace
}  // namespace model::l15
