// Store reads (command 4) in the L1.5 directory stage: the conflict checks
// only stores make, the store-conditional reply rules, the directory update
// of a hit, the L2 request of a miss, the marking and release of the
// request's store-queue entries, and the failure path that makes the group
// ready again four cycles later.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/directory_stage.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

// Handles one store read, held in car34[0], whose state is 3 for a directory hit and 4 for a miss.
// The conflict checks can only clear dispatch_pass, and the reply rules read it and may clear it
// too, so the checks run first and the choice between pass and fail comes after both. The pass
// path splits into hit and miss and then marks the store-queue entries; the fail path stamps the
// same entries and rejects. Arguments to the called methods travel in the shared one-letter fields
// of the controller data, so each must be set before the call that reads it.
inline constexpr int kStwcxPassColumn = 7, kStwcxFailColumn = 8;
inline constexpr std::int64_t kReplyCounted = 4, kReplyFails = 8;

// The store read's array pipe is free at once when it still holds it.
void release_store_pipe(gps& g, const Request_tag& r, Cycle now) {
  L1_5_cache_t_tag& pipe = g.L1_5_cache_t[interleave(r.addr)][0];
  // The command and id must both match, or a booking made since by another request would be cut
  // short. The miss and fail paths call this; a hit keeps its booking.
  if (now < u(pipe.ready_time) && pipe.seq3.cmd == 4 && pipe.seq3.request_id == r.request_id)
    pipe.ready_time = s(now);
}

// The store-sector histogram of a data-cache-block-zero kind; false for a
// kind the stage does not know.
bool count_dcbz(gps& g, const Request_tag& r, int first_bucket) {
  switch (r.dcbz) {
    case 0: return true;
    case 1:
    // Kinds 1 and 2 take neighbouring buckets: a hit passes 5 and counts in 5 or 6, a miss passes
    // 7 and counts in 7 or 8.
    case 2: ++stat_of(g).L1_5_store_sectors[first_bucket + r.dcbz - 1].count; return true;
    default: return false;
  }
}

// The store line of the request (pass 1, reject 2) and its 16-byte statistics.
Task<> store_line(Ctx c, std::int64_t kind) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  d->c = kind;
  d->o = r.request_id;
  co_await call(methods::gps::build_store_line_gpsctrlx, c.object);
  if (r.state != 3 && r.state != 4) co_await fail(15, here());
  // The status is 2 for a hit and 1 for a miss, the reverse order of the states 3 and 4.
  g->store_status = r.state == 3 ? 2 : 1;
  co_await call(methods::gps::update_16b_stats_gpsctrlx, c.object);
}

// The drop is spawned, not awaited, so the caller goes on without waiting for it. Its arguments
// sit in g, h and o.
void drop_store_entries(Ctx c, std::int64_t wait_kind, std::int64_t h) {
  auto* d = c.data<gpsctrlx>();
  d->g = wait_kind;
  d->h = h;
  d->o = c.self<gps>()->car34[0].request_id;
  spawn(methods::gps::drop_L1_5_store_q_at_complete_gpsctrlx, c.object);
}

Task<> store_hit(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  const Request_tag& r = g->car34[0];
  auto& st = stat_of(*g);
  ++st.DC_GPS[r.thread_id][3][5].count;
  ++st.DC_GPS[all_threads_row()][3][5].count;
  ++st.POWER_GPS[6].count;
  ++st.OC_to_nest[r.thread_id][0][2].count;
  if (!count_dcbz(*g, r, 5)) co_await fail(15, here());
  d->o = r.request_id;
  co_await call(methods::gps::record_sector_byte_maps_gpsctrlx, c.object);
  const int way = l15_way_of(*g, r.addr, r.Haddr);
  // State 3 promised a hit, so a line that is no longer in the directory stops the run.
  if (way < 0) nest::stop(" store hit/miss car34 id %d t %f \n", static_cast<int>(r.request_id), pass_time());
  const int set = set_of(r.addr);
  L1_5_dir_tag& e = g->L1_5_dir[set][way];
  e.pending = r.request_id;
  e.tstamp = s(now);
  // The side is 1 after a hit in the lower half of the ways and 0 after one in the upper half.
  g->L1_5_lru[set].side = way < kWays / 2 ? 1 : 0;
  signal_l2(*g, r, {.valid = 2, .cmd = 4, .rc_id = r.get_rc, .cancel = 1, .stq_id = 0, .PF = 0, .dcbz = 0});
  drop_store_entries(c, 4, kFourThreads ? r.op_count : 0);
  // With four threads, a store of at most two operations also goes to the RC queue here, and any
  // answer but 1 is a failure.
  if (kFourThreads && r.op_count <= 2) {
    d->c = 0;
    if (co_await call(methods::gps::L1_5_storew_to_rcq_gpsctrlx, c.object) != 1) co_await fail(15, here());
  }
}

Task<> store_miss(Ctx c) {
  auto* g = c.self<gps>();
  const Cycle now = cycle();
  Request_tag& r = g->car34[0];
  if (!count_dcbz(*g, r, 7)) co_await fail(15, here());
  release_store_pipe(*g, r, now);
  r.dispatched_t = s(now);
  co_await call(methods::gps::get_L1_5_lru_gpsctrlx, c.object);
  // Unlike the hit's signal, this one has cancel 0 and carries the dcbz kind.
  signal_l2(*g, r, {.valid = 3, .cmd = 4, .rc_id = r.get_rc, .cancel = 0, .stq_id = 0, .PF = 0, .dcbz = r.dcbz});
  drop_store_entries(c, 14, 0);
}

}  // namespace

Task<> store_read_checks(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  d->a = r.addr;
  d->b = r.Haddr;
  d->o = r.request_id;
  d->h = all_threads_row();
  d->f = r.thread_id;
  const bool miss = r.state == 4;
  for (int m = 0; m < kRcMachines; ++m) {
    if (g->rc_L1_5[m].cmd == 0 || set_of(g->rc_L1_5[m].addr) != set_of(r.addr)) continue;
    d->x = m;
    if (!co_await test(methods::gps::check_hit_under_miss_gpsctrlx, c.object)) {
      g->dispatch_pass = 0;
      // The refusal reason combines check and outcome: 0 and 1 are a hit and a miss refused here,
      // 2 and 3 the same for the address check below.
      d->g = miss ? 1 : 0;
      d->h = all_threads_row();
      d->f = r.thread_id;
      co_await call(methods::gps::L1_5_dispatch_fail_stats_gpsctrlx, c.object);
    }
    // Only the first busy machine working on the same set is tested, whatever the answer.
    break;
  }
  // The address goes in again because the calls above share these fields. This check runs even
  // after a refusal, so one store can be counted under two reasons.
  d->a = r.addr;
  d->b = r.Haddr;
  if (co_await test(methods::gps::check_co_full_addr_gpsctrlx, c.object)) {
    g->dispatch_pass = 0;
    d->g = miss ? 3 : 2;
    d->h = all_threads_row();
    d->f = r.thread_id;
    co_await call(methods::gps::L1_5_dispatch_fail_stats_gpsctrlx, c.object);
  }
}

void store_read_replies(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  d->a = g->dispatch_pass;
  d->o = r.request_id;
  d->g = r.thread_id;
  d->h = r.state;
  d->f = r.master;
  if ((r.reply & kReplyCounted) == 0) return;
  // The fail bit acts only together with the counted bit: reply 12 turns a pass into a fail and
  // counts in column 8, reply 4 leaves the pass and counts in column 7, and reply 8 alone has
  // already returned.
  if ((r.reply & kReplyFails) != 0 && g->dispatch_pass == 1) {
    g->dispatch_pass = 0;
    d->a = 0;
  }
  auto& pass = stat_of(*g).stwcx_pass;
  const int column = d->a == 0 ? kStwcxFailColumn : kStwcxPassColumn;
  ++pass[r.thread_id][column].count;
  ++pass[all_threads_row()][column].count;
  if (d->a != 0) return;
  // After a failed conditional, its first matching miss entry becomes ready two cycles from now;
  // later matches stay untouched.
  for (Request_tag& e : g->L1_5_store_q)
    if (e.cmd == 4 && e.state == 4 && e.master == 2 && e.request_id == r.request_id) {
      e.ready_time = s(cycle()) + 2;
      break;
    }
}

// Any state but 3 takes the miss path; store_line afterwards fails on a state that is neither 3
// nor 4.
Task<> store_read_pass(Ctx c) {
  auto* g = c.self<gps>();
  const Request_tag& r = g->car34[0];
  if (r.state == 3)
    co_await kernel::call<&store_hit>(c.object);
  else
    co_await kernel::call<&store_miss>(c.object);
  co_await kernel::call<&store_line>(c.object, std::int64_t{1});
  for (Request_tag& e : g->L1_5_store_q)
    if (e.cmd != 0 && e.request_id == r.request_id) {
      // The machine number is stored one higher, so machine 0 is kept as 1.
      e.get_rc = r.get_rc + 1;
      e.signal_t = 2;
    }
  // A passing store-conditional also queues a copy of its request, ready in the next cycle.
  if (r.master == 2 && r.sub_cmd == 2) {
    Request_tag& reply = append_request(g->stwcx_queue, g->stwcx_request_num, r, "the store-conditional queue");
    reply.ready_time = s(cycle()) + 1;
  }
}

Task<> store_read_fail(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  const Request_tag& r = g->car34[0];
  // Every live entry of the request gets the current cycle, not just the first, since a store
  // group can hold several.
  for (Request_tag& e : g->L1_5_store_q)
    if (e.cmd != 0 && e.request_id == r.request_id) e.signal_t = s(now);
  release_store_pipe(*g, r, now);
  d->g = 6;
  co_await call(methods::gps::L1_5_reject_store_read_gpsctrlx, c.object);
  co_await kernel::call<&store_line>(c.object, std::int64_t{2});
}

}  // namespace model::l15
