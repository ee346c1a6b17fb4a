// Stage 2 of the L1.5: in a random order of the four stage-1 slots, at most
// one read and one write a cycle move on, each to a free interleave whose
// stage-2 timers allow it; a refused store read goes to the rejected-store
// list, other refused work stays in stage 1.
#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/driver_callees.hpp"
#include "model/nest/l15/stage_filters.hpp"
#include "support/random/random_streams.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr int kScanOrders = static_cast<int>(std::extent_v<decltype(gps::stage2_seq)>);
// Both constants are row numbers in stage2_seq, and the digits beside them are stage-1 slots in
// visiting order, so they hold only while the table keeps those rows.
inline constexpr std::int64_t kStoreFirstOrder = 4;       // 2, 3, 1, 0
inline constexpr std::int64_t kCastoutRejectOrder = 3;    // 1, 2, 3, 0

// A store refused by the scan below enters the list with location 1, so it does not count here as
// long as it keeps that value.
bool ready_rejected_store(const gps& g, Cycle now) {
  for (int j = 0; j < kRejected; ++j) {
    const Request_tag& e = g.rejected_store[j];
    if (e.cmd != 0 && e.master <= 2 && u(e.ready_time) <= now && e.location >= 2) return true;
  }
  return false;
}

}  // namespace

// Passes the filter its arguments in agent words: `i` the stage-1 slot, `d` the stage-2 slot (0
// read, 1 write) and `a` the interleave mask.
void select_stage2(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  auto& st = stat_of(*g);
  const Cycle now = cycle();
  g->stage2_L1_5[0].cmd = 0;
  g->stage2_L1_5[1].cmd = 0;
  d->a = 0;
  // Bit 0 of `a` stands for interleave 0 and bit 1 for interleave 1, set when both its timers have
  // run out. With a timer of interleave 0 at now + 1 and interleave 1 idle, `a` is 2. Moves made
  // during the scan do not update it.
  if (u(g->stage2_t[0][0].ready_time) <= now && u(g->stage2_t[0][1].ready_time) <= now) d->a = 1;
  if (u(g->stage2_t[1][0].ready_time) <= now && u(g->stage2_t[1][1].ready_time) <= now) d->a += 2;
  if (d->a == 0) return;
  d->cc = g->L1_5_rcq_num > kRcMachines - 1 ? 0 : 1;
  d->h = static_cast<std::int64_t>(select_random(kScanOrders));
  g->stage1_start = d->h;
  const Request_tag& store = g->stage1_L1_5[2];
  // Replaces the random row after the draw is made; the castout order below, tested later, wins
  // over this one.
  if (store.cmd != 0 && u(store.ready_time) <= now && store.location > 1) g->stage1_start = kStoreFirstOrder;
  if constexpr (kFourThreads)
    if (u(g->co_reject_wins_stage2t) == now) g->stage1_start = kCastoutRejectOrder;

  for (d->j = 0; d->j < 4; ++d->j) {
    d->i = g->stage2_seq[g->stage1_start][d->j].choice;
    if (d->i < 0 || d->i > 3) {
      kernel::fail_body(15, here().value);
      return;
    }
    Request_tag& slot = g->stage1_L1_5[d->i];
    if (slot.cmd == 0 || u(slot.ready_time) > now) continue;
    // Work left in stage 1 is counted again on each later visit that finds it ready.
    ++st.L1_5_maintenance[d->i].count_ready;
    d->d = is_read(slot.cmd) ? 0 : 1;
    d->o = slot.request_id;
    const bool selected = test_now<methods::gps::check_stage2_filter_gpsctrlx>(c.object);
    if (kernel::failed()) return;
    if (selected) {
      ++st.L1_5_maintenance[d->i].count_select;
      copy_shared(g->stage2_L1_5[d->d], slot);
      d->c = interleave(slot.addr);
      d->g = kFourThreads && slot.op_count >= 3 ? 4 : 2;
      // The timer tests use <=, so a move at cycle 100 with a hold of 2 bars the interleave in 101
      // and frees it in 102.
      const std::int64_t until = s(now) + d->g;
      switch (slot.cmd) {
        case 4:
        case 8:
          slot.cmd = 0;
          g->stage2_t[d->c][0].ready_time = until;
          break;
        case 14:
          // The command stays, so stage 1 cannot refill the slot, while kNever keeps this scan
          // from taking the same request twice.
          slot.ready_time = kNever;
          g->stage2_t[d->c][0].ready_time = until;
          break;
        case 9:
        case 10:
          slot.cmd = 0;
          g->stage2_t[d->c][1].ready_time = until;
          break;
        default:
          kernel::fail_body(15, here().value);
          return;
      }
    } else {
      switch (slot.cmd) {
        case 4: {
          // The entry is copied before the slot's command is cleared, which opens the slot to
          // another store.
          Request_tag& r = append_rejected_store(*g, slot);
          r.state = 5;
          r.location = 1;
          r.ready_time = s(now) + 2;
          slot.cmd = 0;
          break;
        }
        case 8:
        case 9:
        case 10:
        // Ready time is left alone, so the request competes again next cycle.
        case 14: break;
        default:
          kernel::fail_body(15, here().value);
          return;
      }
    }
  }
}

namespace {

// May stage-1 slot i go to stage-2 slot d now?
bool check_stage2_filter(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->i < 0 || d->i > 3 || d->d < 0 || d->d > 1) {
    kernel::fail_body(15, here().value);
    return false;
  }
  const Cycle now = cycle();
  const Request_tag& slot = g->stage1_L1_5[d->i];
  const std::int64_t u_slot = interleave(slot.addr);
  if (!stage_slot_free(g->stage2_L1_5, d->d, u_slot)) return false;
  if (slot.cmd == 4 && !store_read_may_go(*g, *d, slot)) return false;
  // Such an operation would hold its interleave for 4 cycles instead of 2, so it yields to a
  // waiting rejected store.
  if (kFourThreads && slot.op_count >= 3 && ready_rejected_store(*g, now)) return false;
  if (!mask_has(d->a, u_slot)) return false;
  // Looks at the other interleave's timer of the same kind: a read waits for a read still running
  // there, but not for a write.
  return u(g->stage2_t[1 - u_slot][is_read(slot.cmd) ? 0 : 1].ready_time) <= now;
}

const bool defined = define_method<&select_stage2>(methods::gps::L1_5_select_stage2_gpsctrlx) &&
                     define_method<&check_stage2_filter>(methods::gps::check_stage2_filter_gpsctrlx);

}  // namespace
}  // namespace model::l15
