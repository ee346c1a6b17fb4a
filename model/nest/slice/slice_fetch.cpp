// A fetch in a slice: the load queue of its core, the core's pre-arbiter and
// the slice's L2 arbiter, the directory lookup with its address compares, the
// RCQ allocation and the speculative return of the critical sector; a
// rejected request makes a new pass.
#include <cstdint>

#include "kernel/hold.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/fetch_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

constexpr std::int64_t kLoadQueuePlaces = 9;  // requests of one core in one slice's load queue
constexpr std::int64_t kIprefetches = 2;      // instruction prefetches of a core in the load queue
constexpr std::int64_t kHoldoffFetches = 6;   // data fetches before a holdoff
constexpr std::uint64_t kHiloWindow = 28;     // cycles a pending castout/putaway grant may wait
constexpr std::int64_t kL2Read = 4;           // cycles of an L2 read
constexpr std::int64_t kRcqEntries = 6;
constexpr std::int64_t kNoDataRow = 4, kDuplicateRow = 3, kIprefetchRow = 1;
constexpr std::int64_t kBounceReloadPri = 2000;
constexpr std::int64_t kCriticalBounce = 2;

std::int64_t since(std::int64_t t) { return static_cast<std::int64_t>(now() - u(t)); }
std::int64_t at(std::uint64_t t) { return static_cast<std::int64_t>(t); }

// The L2_util index of one L2 read by the request's flags; -1 counts nothing.
std::int64_t util_index(const req& r) {
  constexpr std::int64_t kByFlags[8] = {-2, 10, 8, -1, 7, -1, 9, -1};
  const std::int64_t x = kByFlags[(2 * r.PTEG_fetch + 4 * r.no_data_to_core + r.cancelled) & 7];
  return x == -2 ? r.cmd - 1 : x;
}

// The counts of an L2 read that every leaving request adds to its row.
void count_reads(Fetch_L2_tag& t, const req& r) {
  ++t.tot_count;
  t.tot_L2_reads += r.count;
  t.tot_L2_read_prearb_Qing += r.prearb_Qing;
  t.tot_L2_read_L2arb_Qing += r.L2arb_Qing;
  t.tot_pacing_Qing += r.pacing_Qing;
  t.tot_L2_1st_pass_time += r.L2_pass[0].latency;
  t.tot_L2_nth_pass_time += r.L2_pass[1].latency;
}

// The reject counts of a new pass by the cause of the last reject; false for
// a cause outside 0 to 5.
bool count_reject(req& r) {
  std::int64_t* count = nullptr;
  std::int64_t* queued = nullptr;
  switch (r.rej_cause) {
    case 0:
      return true;
    case 1:
      count = &r.rej_rcq_full_count, queued = &r.rej_rcq_full_Qing;
      break;
    case 2:
      count = &r.rej_rcq_cmp_count, queued = &r.rej_rcq_cmp_Qing;
      break;
    case 3:
    case 4:
    case 5:
      count = &r.rej_stq_cmp_count, queued = &r.rej_stq_cmp_Qing;
      break;
    default:
      return false;
  }
  ++*count;
  *queued += since(r.try_time);
  return true;
}

// The first store entry of the table that holds the request's line.
template <class Entry, std::size_t N>
std::int64_t store_match(Entry (&table)[N], const req& r) {
  for (std::size_t k = 0; k < N; ++k)
    if (table[k].used != 0 && line_of(table[k].stq_addr) == line_of(r.addr) && table[k].tag_Haddr == r.Haddr)
      return static_cast<std::int64_t>(k);
  return -1;
}

// The address compares against the RCQ, its castouts, the store queue and
// the store address-compare table: a match rejects (dir_status 5), a later
// one overriding the cause; false for an RCQ for_store outside 0 and 1.
bool compare_addresses(slice& s, req& r) {
  for (std::int64_t k = 0; k < kRcqEntries; ++k)
    if (s.rcq[k].used != 0 && s.rcq[k].rcq_addr_set == r.addr_set) {
      if (s.rcq[k].for_store != 0 && s.rcq[k].for_store != 1) return false;
      r.rcq_slot = k;
      r.rej_cause = s.rcq[k].for_store == 1 ? 4 : 2;
      r.dir_status = 5;
      break;
    }
  for (std::int64_t k = 0; k < kRcqEntries; ++k)
    if (s.rcq[k].castout_in_progress == 1 && u(s.rcq[k].castout_line) == line_of(r.addr) &&
        s.rcq[k].castout_Haddr == r.Haddr) {
      r.rcq_slot = k;
      r.rej_cause = 2;
      r.dir_status = 5;
      break;
    }
  Core_tag& k = s.core[r.core_id];
  if (const std::int64_t q = store_match(k.stq, r); q >= 0) {
    k.stq[q].addr_cmp = 1;
    r.stq_slot = q;
    r.rej_cause = 3;
    r.dir_status = 5;
  }
  if (const std::int64_t q = store_match(k.st_addr_cmp, r); q >= 0) {
    k.st_addr_cmp[q].addr_cmp = 1;
    r.stq_slot = q;
    r.rej_cause = 5;
    r.dir_status = 5;
  }
  return true;
}

// An instruction fetch rejected by the RCQ entry of the same line that an
// instruction fetch holds and has not yet returned data for (the one-thread
// build drops it).
bool duplicate_ifetch(const slice& s, const req& r) {
  if (CORVANE_THREADS != 1 || r.cmd != 1 || r.rej_cause != 2) return false;
  const Rcq_tag& e = s.rcq[r.rcq_slot];
  return e.for_ifetch == 1 && line_of(e.rcq_addr) == line_of(r.addr) && e.tag_Haddr == r.Haddr &&
         e.first_data_returned == 0;
}

// The ranked free entry, if the fetch may take it; -1 when the allocation
// fails.
std::int64_t allocate_entry(slice& s, req& r) {
  const std::int64_t pick = ranked_free_entry(s);
  if (pick < 0) return -1;
  r.rcq_slot = pick;
  if (u(s.rcq_fetch_count) >= kRcqEntries) return -1;
  if (r.stat_L2_hit == 0 && s.rcq[pick].castout_in_progress == 1) return -1;
  return pick;
}

void take_entry(slice& s, req& r, Rcq_tag& e) {
  Fetch_L2_tag& t = s.sstat.fetch_L2[r.no_data_to_core == 1 ? kNoDataRow : r.cmd - 1][r.stat_L2_hit];
  count_reads(t, r);
  t.tot_rej_rcq_full_Qing += r.rej_rcq_full_Qing;
  t.tot_rej_rcq_cmp_Qing += r.rej_rcq_cmp_Qing;
  t.tot_rej_stq_cmp_Qing += r.rej_stq_cmp_Qing;
  t.tot_rej_rcq_full_count += r.rej_rcq_full_count;
  t.tot_rej_rcq_cmp_count += r.rej_rcq_cmp_count;
  t.tot_rej_stq_cmp_count += r.rej_stq_cmp_count;
  e.used = 4;
  e.alloc_time = at(now());
  e.rcq_addr = r.addr;
  e.rcq_addr_set = r.addr_set;
  e.tag_Haddr = r.Haddr;
  e.rcq_seq = r.seq;
  e.rcq_status = r.dir_status;
  e.castout_line_valid = e.for_store = e.first_data_returned = 0;
  e.for_ifetch = r.cmd != 3;
  e.sector_sent[0].back = e.sector_sent[1].back = 0;
  ++s.rcq_fetch_count;
}

Task<> spec_fetch(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  Ldq_arb_tag& q = s.ldq_arb[r.core_id];
  stat_& st = stat_of(s);
  // The request leaves the load queue: its acknowledgement gives back `i`
  // places.
  auto drop = [&](std::int64_t places) {
    r.i = places;
    spawn(methods::slice::ldq_ack_req, c.object);
    return transfer(methods::L2::finished_req, s.interconnect);
  };
  r.addr_set = at((u(r.addr) >> 8) & 0x3FF);
  s.sstat.cancelled_tot += r.cancelled;
  switch (r.cmd) {
    case 1:
      q.ldq_ifetch_seq = r.seq;
      r.prearb_pri = 7, r.L2arb_pri = 2;
      break;
    case 2:
      r.prearb_pri = 5, r.L2arb_pri = 2;
      if (q.ldq_num_iprefetch == kIprefetches) co_await transfer(methods::L2::finished_req, s.interconnect);
      ++q.ldq_num_iprefetch;
      break;
    case 3:
      r.prearb_pri = 8, r.L2arb_pri = 2;
      if (u(++q.ldq_num_dfetch) > kHoldoffFetches) spawn(methods::L2::f_holdoff_inc_req, s.interconnect);
      break;
    default:
      co_await unhandled_value();
  }
  if (const std::int64_t d = data_side(r.cmd) ? st.added_d_latency : st.added_i_latency; d != 0)
    co_await wait_for(d);
  r.L2_pass[0].latency += since(r.try_time);
  r.try_time = at(now());
  if (r.ldq_delay != 0) co_await wait_for(r.ldq_delay);
  if (u(q.slq_count) >= kLoadQueuePlaces && r.cancelled == 1) co_await drop(0);
  co_await hold_until([&q] { return u(q.slq_count) < kLoadQueuePlaces; });
  ++q.slq_count;
  if (r.no_data_to_core == 1) {
    if (st.dq_prefetch_count == 0) nest::stop(" no data to core not conserved Time %f \n", pass_time());
    --st.dq_prefetch_count;
  }
  r.pacing_Qing += since(r.try_time);
  for (;;) {
    ++r.count;
    if (!count_reject(r)) co_await unhandled_value();
    r.try_time = at(now());
    co_await order(&q.ldq_arb_grant, u(r.prearb_pri));
    if (now() <= u(q.ldq_arb_grant) && r.cancelled == 1) co_await drop(1);
    co_await hold_until([&q] { return now() > u(q.ldq_arb_grant); });
    r.prearb_Qing += since(r.try_time);
    q.ldq_arb_grant = at(now() + kHeld);
    co_await wait_for(1);
    co_await order(&s.L2_arb_grant, u(r.L2arb_pri) - 2 * u(s.reduce_load_L2arb_pri));
    auto busy = [&s] {
      return now() <= u(s.L2_arb_grant) || s.rcq_high_pri == 1 ||
             (now() < u(s.hilo_arb_grant) && now() - u(s.hilo_arb_grant_time) > kHiloWindow);
    };
    if (busy() && r.cancelled == 1) {
      q.ldq_arb_grant = at(now() - 1);
      co_await drop(1);
    }
    r.shared.got_L2_arb = at(now() + kHeld);
    r.shared.grant = 0;
    if (r.no_data_to_core == 0)
      spawn_arbiter(methods::L2::spec_coming_arb, r, s.interconnect);
    else if (r.no_data_to_core != 1)
      co_await unhandled_value();
    r.try_time = at(now());
    co_await hold_until([&busy] { return !busy(); });
    r.L2arb_Qing += since(r.try_time);
    s.L2_arb_grant = at(now() + kL2Read - 1);
    if (const std::int64_t x = util_index(r); x >= 0) s.sstat.L2_util[x].tot_cycles += kL2Read;
    r.shared.got_L2_arb = at(now());
    q.ldq_arb_grant = at(now());
    co_await wait_for(1);
    spawn(methods::slice::spec_fetch_trail_gen_req, c.object);
    co_await wait_for(1);
    if (r.pref_time == 0) r.pref_time = at(now());
    if (s.L2_infinite != 0 && s.L2_infinite != 1) co_await unhandled_value();
    if (r.force_L2_miss != 0 && r.force_L2_miss != 1) co_await unhandled_value();
    if (!look_up(s, r)) co_await unhandled_value();
    if (r.no_data_to_core == 1) {
      st.dpref_id_at_L2 = r.iid;
      st.dpref_at_L2_hit = r.stat_L2_hit;
    }
    if (!compare_addresses(s, r)) co_await unhandled_value();
    co_await wait_for(1);
    if (r.cancelled == 1) {
      ++s.sstat.cancelled_bypass;
      co_await drop(1);
    }
    r.L2_pass[r.count == 1 ? 0 : 1].latency += kL2Read;
    if (r.dir_status == 5) {
      r.try_time = at(now());
      if (r.cmd == 2) {
        Fetch_L2_tag& t = s.sstat.fetch_L2[kIprefetchRow][r.stat_L2_hit];
        count_reads(t, r);
        ++(r.rej_cause == 2 ? t.tot_rej_rcq_cmp_count : t.tot_rej_stq_cmp_count);
        co_await drop(1);
      }
      if (duplicate_ifetch(s, r)) {
        count_reads(s.sstat.fetch_L2[kDuplicateRow][r.stat_L2_hit], r);
        co_await drop(1);
      }
      co_await wait_for(1);
      co_await wait_for(1);
      continue;
    }
    if ((u(r.dir_status) & 0xF) > 4) co_await unhandled_value();
    const std::int64_t k = allocate_entry(s, r);
    if (k < 0) {
      r.rej_cause = 1;
      r.try_time = at(now());
      if (r.cmd == 2) {
        Fetch_L2_tag& t = s.sstat.fetch_L2[kIprefetchRow][r.stat_L2_hit];
        count_reads(t, r);
        ++t.tot_rej_rcq_full_count;
        co_await drop(1);
      }
      co_await hold_until([&s] {
        bool free = false;
        for (const Rcq_tag& e : s.rcq) free = free || e.used == 0;
        return free && u(s.rcq_fetch_count) < kRcqEntries;
      });
      co_await wait_for(1);
      co_await wait_for(1);
      continue;
    }
    take_entry(s, r, s.rcq[k]);
    r.i = 1;
    spawn(methods::slice::ldq_ack_req, c.object);
    if ((u(r.dir_status) & 0xF) == 0) co_await transfer(methods::slice::handle_fetch_miss_req, c.object);
    co_await wait_for(1);
    break;
  }
  if (r.no_data_to_core == 1) {
    co_await wait_for(1);
    if (give_back_use(s, r, kNoDataRow)) co_await transfer(methods::L2::finished_req, s.interconnect);
    co_return;
  }
  switch (speculative_try(s, r)) {
    case BusTry::Delivered:
      co_await transfer(methods::L2::datu_back_req, s.interconnect);
      break;
    case BusTry::Invalid:
      co_await unhandled_value();
      break;
    case BusTry::Collision:
    case BusTry::NoGrant:
      co_await wait_for(1);
      s.sstat.fetch_dbus[r.cmd - 1][r.dbus_type].tot_dbus_bounce += kCriticalBounce;
      r.reload_pri = kBounceReloadPri;
      co_await transfer(methods::slice::rcq_data_to_core_req, c.object);
  }
}

const bool defined = define_method<&spec_fetch>(methods::slice::spec_fetch_req);

}  // namespace
}  // namespace model
