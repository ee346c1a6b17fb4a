// Stage 3 of the L1.5: the stage-2 entries are checked once more against the
// interleave array slots two cycles ahead; those that would collide go back
// by command and mark core-request dispatch as blocked. With the
// store-conditional fast path a waiting store-conditional pre-empts the stage
// when its interleave is free.
#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/interface/driver_callees.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr std::int64_t kPartialLoadBlocker = 33;  // a command 3 with sub_cmd 1 in the slot
inline constexpr std::int64_t kStwcxBlocker = 6;
inline constexpr std::int64_t kStwcxReply = 2;    // reply bit of a store-conditional that may pre-empt
inline constexpr std::int64_t kPreemptReply = 4;  // reply bit of the pre-empting copy

// The commands a held stage-3 entry can go back with.
bool goes_back(std::int64_t cmd) { return cmd == 4 || cmd == 8 || cmd == 9 || cmd == 10 || cmd == 14; }

void name_blocker(gps& g, const L1_5_cache_t_tag& read_slot) {
  g.ciu_blocker = read_slot.cmdx == 3 && read_slot.seq3.sub_cmd == 1 ? kPartialLoadBlocker : read_slot.cmdx;
  g.ciu_blocker_id = read_slot.seq3.request_id;
}

// Runs the method standing for Id, which answers 1: another answer is runtime
// error 15 at `line`. False when the run stops.
template <MethodId Id>
bool run_to_one(Ctx c, std::int32_t line) {
  const std::int64_t answer = run_now<Id>(c.object);
  if (kernel::failed()) return false;
  if (answer != 1) kernel::fail_body(15, line);
  return answer == 1;
}

// The first waiting store-conditional pre-empts the stage when its interleave
// is free at t + 2 (`free_mask`); otherwise it waits for a later cycle. The
// sequencer steps only the first busy array slot of an interleave, so a copy
// in the read slot beside a reload or store write in the write slot would take
// that operation's steps, and its RC machine would never free.
void preempt_for_stwcx(gps& g, Cycle now, std::int64_t free_mask) {
  for (Request_tag& e : g.L1_5_store_q) {
    if (e.state != 4 || e.master != 2 || e.cmd != 4 || (e.reply & kStwcxReply) == 0) continue;
    if (!mask_has(free_mask, interleave(e.addr))) return;
    copy_shared(g.stage3_L1_5[0], e);
    e.reply -= kStwcxReply;
    g.stage3_L1_5[0].reply |= kPreemptReply;
    // The copy skips stage 0, which counts a line's sectors for every other
    // store read; a store-conditional writes its one sector, and its store
    // write takes that count (the queue entry's own count is never set).
    g.stage3_L1_5[0].op_count = g.stage3_L1_5[0].sector_count = 1;
    g.stwcx_preemp_t = s(now);
    return;
  }
}

}  // namespace

void select_stage3(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  const Cycle t2 = now + 2;
  g->stage3_L1_5[0].cmd = 0;
  g->stage3_L1_5[1].cmd = 0;
  d->a = (interleave_free_at(*g, 0, t2) ? 1 : 0) + (interleave_free_at(*g, 1, t2) ? 2 : 0);
  g->stwcx_preemp_t = 0;
  if (g->stwcx_fast_path != 0) preempt_for_stwcx(*g, now, d->a);

  for (d->i = 0; d->i < 2; ++d->i) {
    Request_tag& e = g->stage2_L1_5[d->i];
    if (e.cmd == 0) continue;
    d->o = e.request_id;
    if (e.cmd == 4 && e.master == 2) {
      d->g = e.thread_id;
      spawn(methods::gps::decrement_stwcx_level_gpsctrlx, c.object);
    }
    d->cc = 1;
    d->e = interleave(e.addr);
    d->c = 1 - d->e;
    const L1_5_cache_t_tag& own = g->L1_5_cache_t[d->e][0];
    if (!mask_has(d->a, d->e)) {
      d->cc = 0;
      name_blocker(*g, own);
      // Only the write slot can hold the interleave here; a writer never
      // blocks a stage-3 entry.
      if (u(own.ready_time) <= t2 && u(own.ready_time_disp) <= u(d->e))
        nest::stop(d->e == 1 ? " stage 3 id %d reader blocked by writer ?  t %f \n"
                            : " stage 3 id %d blocked by writer ?  t %f \n",
                  static_cast<int>(d->o), pass_time());
    }
    if (d->i == 1) {
      if (t2 < u(g->L1_5_cache_t[d->c][1].ready_time))
        nest::stop(" stage 3 id %d writer blocked by writer ?  t %f \n", static_cast<int>(d->o), pass_time());
    } else {
      const L1_5_cache_t_tag& other = g->L1_5_cache_t[d->c][0];
      if (t2 < u(other.ready_time_disp) || t2 < u(other.ready_time)) {
        d->cc = 0;
        name_blocker(*g, other);
      }
    }
    if (u(g->stwcx_preemp_t) == now) {
      g->ciu_blocker = kStwcxBlocker;
      d->cc = 0;
    }
    if (d->cc == 1) {
      copy_shared(g->stage3_L1_5[d->i], e);
      continue;
    }
    if (!goes_back(e.cmd)) {
      kernel::fail_body(15, here().value);
      return;
    }
    ++stat_of(*g).L1_5_interrupt[e.cmd].count;
    switch (e.cmd) {
      case 4: {
        Request_tag& r = append_rejected_store(*g, e);
        r.location = 2;
        r.ready_time = s(now);
        if (r.master == 2) r.state = 4;
        break;
      }
      case 9:
      case 10: {
        int k = 0;
        while (k < kRcQueue && !(g->rc_queue[k].request_id == e.request_id && g->rc_queue[k].cmd == e.cmd)) ++k;
        if (k == kRcQueue)
          nest::stop(e.cmd == 9 ? " stg3 line rld id %d not in rc_queue %d t %f \n"
                               : " stg3 str write id %d not in rc_queue %d t %f \n",
                    static_cast<int>(e.request_id), static_cast<int>(g->rc_request_num), pass_time());
        g->rc_queue[k].ready_time = s(now);
        break;
      }
      case 8:
        g->ciu_block_location = 0;
        if (!run_to_one<methods::gps::reject_co_read_gpsctrlx>(c, here().value)) return;
        break;
      case 14: {
        Request_tag& finish = g->stage1_L1_5[3];
        if (finish.cmd != 14 || finish.request_id != e.request_id)
          nest::stop(" stg3 rej str id %d not in stg1[3] id %d t %f \n", static_cast<int>(e.request_id),
                    static_cast<int>(finish.request_id), pass_time());
        finish.ready_time = s(now);
        break;
      }
    }
    g->ciu_block_location = 0;
    g->ciu_block_victim = e.cmd;
    g->ciu_block_op_count = e.op_count;
    g->ciu_victim_master = e.master;
    if (!run_to_one<methods::gps::check_block_ciu_gpsctrlx>(c, here().value)) return;
  }
}

namespace {

const bool defined = define_method<&select_stage3>(methods::gps::L1_5_select_stage3_gpsctrlx);

}  // namespace
}  // namespace model::l15
