// The store side of a slice: the per-cycle store process (RCQ occupancy, the
// RCQ high-priority flag, the loads' yield to stores, the buffer census and
// the start of each core's unload), the unload of a store-queue buffer
// through the pre-arbiter, the L2 arbiter and the merge read to its RCQ
// entry, pipelined by a speculative unload of the next buffer; the buffer's
// release, the lower credit and the store count by source.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kernel/hold.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/fetch_words.hpp"
#include "model/nest/slice/store_words.hpp"

namespace model {

kernel::Task<> slice_model::pulse_lower_credit(kernel::Ctx c, std::int64_t delay, std::int64_t Slice_info_tag::*flag) {
  using namespace kernel;
  const req& r = *c.data<req>();
  const L2& l = *c.self<L2>();
  co_await wait_for(delay);
  --slice_at(l, r.slice_id).core[r.core_id].stq_num_dstore_delayed;
  if (const std::int64_t d = back_wait(l, r); d != 0) co_await wait_for(d);
  std::int64_t& up = core_at(l, r.core_id).slice_info[r.slice_id].*flag;
  up = 1;
  co_await wait_for(1);
  up = 0;
}

namespace {

using namespace kernel;
using namespace slice_model;

constexpr std::uint64_t kRcqOld = 130;     // cycles an entry may be held before loads yield the returns
constexpr std::int64_t kRcqEntries = 6;
constexpr std::int64_t kStoreEntries = 5;  // RCQ entries of stores beyond which an unload waits
constexpr std::int64_t kConflict = 5;      // dir_status of a conflict with the RCQ
constexpr std::int64_t kModified = 4;
constexpr std::uint64_t kAgeMost = 99;     // last element an age histogram counts in
constexpr int kUnloadUtil = 5;             // L2_util entry of an unload
constexpr int kFatalStatus = 111;

std::int64_t at(std::uint64_t t) { return static_cast<std::int64_t>(t); }

// The RCQ high-priority condition: an entry held over 130 cycles or every
// entry held by fetches.
bool rcq_high_pri(const slice& s) {
  for (const Rcq_tag& e : s.rcq)
    if (e.used != 0 && u(e.alloc_time) + kRcqOld < now()) return true;
  return s.rcq_fetch_count == kRcqEntries;
}

// Whether stores ask loads to yield at the L2 arbiter.
bool stores_first(const slice& s) {
  for (const Core_tag& k : s.core) {
    if (u(k.stq_num_dstore) > 2 || k.boost_store_pri != 0) return true;
    for (const Stq_tag& q : k.stq)
      if (q.used != 0 && ((u(q.stq_stcx) & 1) != 0 || (u(q.addr_cmp) & 1) != 0)) return true;
  }
  return false;
}

// The buffer census of a core, each histogram by a number of buffers.
void census(Core_tag& k) {
  std::uint64_t free = 0, gather = 0, gather_dump = 0, no_gather = 0;
  for (const Stq_tag& q : k.stq) {
    free += q.used == 0;
    gather += q.used != 0 && q.dumping == 0;
    gather_dump += q.used != 0 && q.gathering == 1 && q.dumping == 1;
    no_gather += q.used != 0 && q.gathering == 0;
  }
  Sstat_store2_tag& st = k.sstat_store;
  ++st.SB_free[free].count;
  ++st.SB_gather[gather].count;
  ++st.SB_gather_dump[gather_dump].count;
  ++st.SB_no_gather[no_gather].count;
}

Task<> store_process(Ctx c) {
  slice& s = *c.self<slice>();
  co_await wait_for(1);
  for (;;) {
    ++s.sstat.RC_fetch[s.rcq_fetch_count].count;
    ++s.sstat.RC_store[s.rcq_store_count].count;
    ++s.sstat.RC_tot[s.rcq_fetch_count + s.rcq_store_count].count;
    const bool high = rcq_high_pri(s);
    const bool pending = co_await truth(s.rcq_high_pri_pending);
    if (high != pending) {
      s.rcq_high_pri_pending = high;
      spawn(high ? methods::slice::set_rcq_high_pri_L2ctrl : methods::slice::clear_rcq_high_pri_L2ctrl, c.object);
    }
    s.reduce_load_L2arb_pri = stores_first(s);
    for (std::int64_t n = 0; n < 2; ++n) {
      Core_tag& k = s.core[n];
      if (u(k.stq_num_dstore) > 7) ++k.sstat_store.sb_holdoff;
      census(k);
      if (k.stq_num_bufs_used == 0 || k.stq_nonspec_unload_seq != 0) continue;
      if (const std::int64_t b = oldest_waiting(k); b >= 0) {
        req& r = *static_cast<req*>(user_part(spawn(methods::slice::dstore_merge_read_req, c.object)));
        r.i = n;
        r.j = b;
        k.stq_nonspec_unload_seq = k.stq[b].stq_seq;
        k.stq[b].hotfoot = 0;
      }
    }
    co_await wait_for(1);
  }
}

// The conflicts of the merge read with the RCQ: an entry of the same set, an
// entry casting out the line.
void find_conflicts(slice& s, req& r) {
  auto conflict = [&s, &r](std::int64_t k) {
    r.rcq_slot = k;
    r.dir_status = kConflict;
    r.cur_progress = s.reject_forward_progress;
  };
  for (std::int64_t k = 0; k < kRcqEntries; ++k)
    if (s.rcq[k].used != 0 && s.rcq[k].rcq_addr_set == r.addr_set) {
      conflict(k);
      break;
    }
  for (std::int64_t k = 0; k < kRcqEntries; ++k) {
    const Rcq_tag& e = s.rcq[k];
    if (u(e.castout_line) == line_of(r.addr) && (u(e.castout_line_valid) & 1) != 0 && e.castout_Haddr == r.Haddr) {
      conflict(k);
      break;
    }
  }
}

bool rcq_room(const slice& s) {
  for (const Rcq_tag& e : s.rcq)
    if (e.used == 0) return s.rcq_store_count <= kStoreEntries;
  return false;
}

void take_entry(slice& s, req& r, Core_tag& k, bool handover) {
  if (handover) {
    k.stq_nonspec_unload_seq = k.stq_spec_unload_seq;
    k.stq_spec_unload_seq = 0;
  }
  Rcq_tag& e = s.rcq[r.rcq_slot];
  e.used = 1;
  e.alloc_time = at(now());
  e.rcq_addr = r.addr;
  e.rcq_addr_set = r.addr_set;
  e.tag_Haddr = r.Haddr;
  e.rcq_seq = r.seq;
  e.rcq_status = r.dir_status;
  e.castout_line_valid = 0;
  e.for_store = 1;
  e.for_ifetch = e.first_data_returned = 0;
  e.sector_sent[0].back = e.sector_sent[1].back = 0;
  ++s.rcq_store_count;
  --k.stq_num_dstore;
}

Task<> unload(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  r.stq_slot = r.j;
  r.core_id = r.i;
  r.cmd = kStoreCmd;
  r.slice_id = s.slice_num;
  Core_tag& k = s.core[r.core_id];
  Stq_tag& q = k.stq[r.stq_slot];
  r.addr = q.stq_addr;
  r.L2echo = q.echoed_L2;
  r.addr_set = q.stq_addr_set;
  r.Haddr = q.tag_Haddr;
  r.seq = q.stq_seq;
  r.stcx = q.stq_stcx;
  r.dcbz = q.stq_dcbz;
  q.dumping = 1;
  --k.stq_num_bufs_used;
  ++k.stq_num_bufs_dumping;
  count_clipped(k.sstat_store.SB_dump_age, since(q.alloc_tstamp), kAgeMost);
  co_await wait_for(2);
  for (;;) {
    if (q.hotfoot == 0) co_await hold_until([&k, &r] { return k.stq_spec_unload_seq == r.seq || k.stq_spec_unload_seq == 0; });
    co_await wait_for(1);
    r.prearb_pri = r.L2arb_pri = 1;
    co_await order(&s.hilo_arb_grant, u(r.prearb_pri));
    co_await hold_until([&s] { return u(s.hilo_arb_grant) < now(); });
    s.hilo_arb_grant = at(now() + kHeld);
    s.hilo_arb_grant_time = at(now());
    co_await wait_for(1);
    co_await order(&s.L2_arb_grant, u(r.L2arb_pri));
    co_await hold_until([&s] { return u(s.L2_arb_grant) < now(); });
    s.L2_arb_grant = at(now() + 1);
    s.sstat.L2_util[kUnloadUtil].tot_cycles += 2;
    s.hilo_arb_grant = at(now());
    if (q.hotfoot == 0) {
      if (r.seq == k.stq_nonspec_unload_seq) {
        if (const std::int64_t b = oldest_waiting(k); b >= 0) {
          r.i = r.core_id;
          r.j = b;
          spawn(methods::slice::dstore_merge_read_req, c.object);
          k.stq_spec_unload_seq = k.stq[b].stq_seq;
          k.stq[b].hotfoot = 0;
        }
      } else if (r.seq == k.stq_spec_unload_seq) {
        k.stq_spec_unload_seq = 0;
        q.dumping = 0;
        ++k.stq_num_bufs_used;
        --k.stq_num_bufs_dumping;
        co_return;
      } else {
        std::printf("%6.1f: seq%d, addr%08X, STQ unload FATAL ERROR!!!\n", pass_time(), nest::w(r.seq),
                    nest::hex(r.addr));
        std::fflush(stdout);
        std::exit(kFatalStatus);
      }
    }
    co_await wait_for(1);
    co_await wait_for(1);
    if (r.pref_time == 0) r.pref_time = at(now());
    if (s.L2_infinite != 0 && s.L2_infinite != 1) co_await unhandled_value();
    if (r.force_L2_miss != 0 && r.force_L2_miss != 1) co_await unhandled_value();
    if (!look_up(s, r, kModified)) co_await unhandled_value();
    find_conflicts(s, r);
    co_await wait_for(1);
    if (r.dir_status == kConflict) {
      co_await wait_for(1);
      co_await wait_for(2);
      continue;
    }
    const std::int64_t pick = ranked_free_entry(s);
    if (pick >= 0) r.rcq_slot = pick;
    if (pick >= 0 && s.rcq_store_count <= kStoreEntries &&
        (r.stat_L2_hit == 1 || (u(s.rcq[pick].castout_line_valid) & 1) == 0))
      break;
    r.cur_progress = s.reject_forward_progress;
    co_await hold_until([&s] { return rcq_room(s); });
    co_await wait_for(1);
    co_await wait_for(2);
  }
  take_entry(s, r, k, q.hotfoot == 0);
  spawn(methods::L2::s_lower_pop_req, s.interconnect);
  spawn(methods::slice::free_STQ_req, c.object);
  const std::uint64_t status = u(r.dir_status) & 0xF;
  if (status > 4) co_await unhandled_value();
  if (status == 0) co_await transfer(methods::slice::handle_store_miss_req, c.object);
  r.source = 1;
  co_await call(methods::L2::dstore_stat_req, s.interconnect);
  if (co_await truth(r.stcx)) co_await call(methods::L2::stcx_response_req, s.interconnect);
  co_await wait_for(1);
  co_await transfer(methods::slice::dstore_putaway_req, c.object);
}

// The buffer ends gathering two cycles after its RCQ entry was taken and is
// free one cycle later.
Task<> free_stq(Ctx c) {
  const req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  Core_tag& k = s.core[r.core_id];
  Stq_tag& q = k.stq[r.stq_slot];
  co_await wait_for(2);
  q.gathering = 0;
  count_clipped(k.sstat_store.SB_end_gather_age, since(q.alloc_tstamp), kAgeMost);
  co_await wait_for(1);
  ++s.reject_forward_progress;
  q.used = 0;
  --k.stq_num_bufs_dumping;
  count_clipped(k.sstat_store.SB_free_age, since(q.alloc_tstamp), kAgeMost);
}

// The lower credit of a store whose buffer took its RCQ entry.
Task<> lower_pop(Ctx c) { return pulse_lower_credit(c, 3, &Slice_info_tag::lower_pop); }

void store_stat(Ctx c) {
  const req& r = *c.data<req>();
  ++core_at(*c.self<L2>(), r.core_id).sstat_store.src[r.source].count;
}

const bool defined = define_method<&store_process>(methods::slice::process_dstore_L2ctrl) &&
                     define_method<&unload>(methods::slice::dstore_merge_read_req) &&
                     define_method<&free_stq>(methods::slice::free_STQ_req) &&
                     define_method<&lower_pop>(methods::L2::s_lower_pop_req) &&
                     define_method<&store_stat>(methods::L2::dstore_stat_req);

}  // namespace
}  // namespace model
