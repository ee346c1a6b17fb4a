// The store intake: the L2 numbers a store and hands it to its slice, whose
// six-stage upper pipe passes it on to gather into a store-queue buffer of
// its 64-byte block or to take a free one; the upper and lower credits back
// to the core. Also the store echo, the shared store turnstyle and the
// read-claim serialisation by 512-byte blocks, which no method of the model
// reaches.
#include <cstdint>
#include <iterator>

#include "kernel/hold.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/fetch_words.hpp"
#include "model/nest/slice/store_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

// The upper pipe's stages in the order a store passes them.
constexpr std::int64_t Core_tag::*kStages[] = {&Core_tag::stpipe1, &Core_tag::stpipe2, &Core_tag::stpipe3,
                                               &Core_tag::stpipe4, &Core_tag::stpipeA, &Core_tag::stpipeB};
constexpr std::size_t kLast = std::size(kStages) - 1;  // stpipeB, where a store issues
constexpr std::uint64_t kDelayedStores = 7;             // delayed lower credits an issue passes with

std::int64_t at(std::uint64_t t) { return static_cast<std::int64_t>(t); }

// Whether the stages from `first` to before `end` hold no store.
bool empty(const Core_tag& k, std::size_t first, std::size_t end) {
  for (std::size_t n = first; n < end; ++n)
    if (k.*kStages[n] != 0) return false;
  return true;
}

// The first gathering buffer of the store's 64-byte block and high address;
// -1 when none.
std::int64_t gathering_buffer(const Core_tag& k, const req& r) {
  for (std::int64_t b = 0; b < kStqBuffers; ++b) {
    const Stq_tag& q = k.stq[b];
    if (q.gathering == 1 && q.tag_Haddr == r.Haddr && ((u(q.stq_addr) >> 6) & 0x3FFFFFF) == ((u(r.addr) >> 6) & 0x3FFFFFF))
      return b;
  }
  return -1;
}

std::int64_t free_buffer(const Core_tag& k) {
  for (std::int64_t b = 0; b < kStqBuffers; ++b)
    if (k.stq[b].used == 0) return b;
  return -1;
}

Task<> l2_store(Ctx c) {
  req& r = *c.data<req>();
  L2& l = *c.self<L2>();
  r.seq = ++l.seq_num;
  r.slice_id = at(slice_of(u(r.addr)));
  core& k = core_at(l, r.core_id);
  if (r.cmd == kStcx) k.sstat_store.stcx_start_time = at(now());
  co_await wait_for(2);
  k.slice_info[r.slice_id].new_store = 1;
  co_await wait_for(1);
  k.slice_info[r.slice_id].new_store = 0;
  co_await wait_for(at(1 + u(store_stall_of(l, r).req)));
  co_await transfer(methods::slice::dstore_req, l.slice[r.slice_id].interface);
}

Task<> slice_store(Ctx c) {
  req& r = *c.data<req>();
  slice& s = *c.self<slice>();
  Core_tag& k = s.core[r.core_id];
  Sstat_store2_tag& st = k.sstat_store;
  r.addr_set = at((u(r.addr) >> 8) & 0x3FF);
  if (r.cmd == kStcx) r.stcx = 1;
  if (r.cmd == kDcbz) r.dcbz = 1;
  const std::int64_t stcx = co_await truth(r.stcx) ? 1 : 0;
  ++k.store_outstanding_for_sync;
  ++st.is_store;
  count_clipped(st.store_interarrival, since(st.prev_store_time), 49);
  st.prev_store_time = at(now());
  r.stq_slot = at(u(++k.st_count) & 15);
  St_addr_cmp_tag& row = k.st_addr_cmp[r.stq_slot];
  row = {.stq_addr = r.addr, .stq_addr_set = r.addr_set, .tag_Haddr = r.Haddr, .used = 1, .addr_cmp = 0};
  if (k.stpipe1 != 0) {
    ++st.upper_overrun;
    row.used = 0;
    spawn(methods::L2::s_holdoff_dec_req, s.interconnect);
    --k.store_outstanding_for_sync;
    if (stcx == 1) co_await call(methods::L2::stcx_response_req, s.interconnect);
    co_await transfer(methods::L2::finished_req, s.interconnect);
  }
  std::size_t stage = 0;
  if (empty(k, 1, kLast + 1)) {
    ++st.primary_bypass[stcx].count;
    stage = kLast;
  } else if (empty(k, 1, kLast)) {
    ++st.secondary_bypass[stcx].count;
    stage = kLast - 1;
  } else {
    ++st.slow_path[stcx].count;
  }
  k.*kStages[stage] = r.seq;
  co_await wait_for(1);
  for (; stage < kLast; ++stage) {
    std::int64_t& next = k.*kStages[stage + 1];
    co_await hold_until([&next] { return next == 0; });
    k.*kStages[stage] = 0;
    next = r.seq;
    co_await wait_for(1);
  }
  co_await hold_until([&k] { return u(k.stq_num_dstore_delayed) <= kDelayedStores; });
  spawn(methods::L2::s_holdoff_dec_req, s.interconnect);
  ++k.stq_num_dstore;
  ++k.stq_num_dstore_delayed;
  k.stpipeB = 0;
  co_await wait_for(1);
  r.cmp = row.addr_cmp;
  row.used = 0;
  if (const std::int64_t g = gathering_buffer(k, r); g >= 0) {
    Stq_tag& q = k.stq[g];
    q.tstamp = at(now());
    ++q.used;
    q.addr_cmp |= r.cmp;
    r.stq_slot = g;
    if (stcx == 0) {
      --k.store_outstanding_for_sync;
      --k.stq_num_dstore;
      k.prev_stq_slot = r.stq_slot;
      spawn(methods::L2::s_lower_gath_req, s.interconnect);
      co_await transfer(methods::L2::finished_req, s.interconnect);
    }
  }
  ++st.sb_miss;
  count_clipped(st.sb_miss_interarrival, since(st.prev_sb_miss_time), 99);
  st.prev_sb_miss_time = at(now());
  if (const std::int64_t b = free_buffer(k); b >= 0) {
    r.stq_slot = k.prev_stq_slot = b;
    k.stq[b] = {.stq_addr = r.addr, .stq_addr_set = r.addr_set, .tag_Haddr = r.Haddr, .echoed_L2 = r.L2echo,
                .gathering = 1, .dumping = 0, .used = 1, .tstamp = at(now()), .alloc_tstamp = at(now()),
                .addr_cmp = r.cmp, .stq_seq = r.seq, .stq_stcx = r.stcx, .stq_dcbz = r.dcbz, .hotfoot = k.stq[b].hotfoot};
    ++k.stq_num_bufs_used;
    co_await wait_for(1);
    co_return;
  }
  ++st.lower_overrun;
  co_await wait_for(1);
  --k.store_outstanding_for_sync;
  --k.stq_num_dstore;
  spawn(methods::L2::s_lower_gath_req, s.interconnect);
  if (stcx == 1) co_await call(methods::L2::stcx_response_req, s.interconnect);
  co_await transfer(methods::L2::finished_req, s.interconnect);
}

// The upper credit: the upper grant pulse after the back stall, then the
// store completion, one per core and cycle.
Task<> holdoff_dec(Ctx c) {
  const req& r = *c.data<req>();
  const L2& l = *c.self<L2>();
  core& k = core_at(l, r.core_id);
  if (const std::int64_t d = back_wait(l, r); d != 0) co_await wait_for(d);
  k.slice_info[r.slice_id].upper_grant = 1;
  co_await wait_for(1);
  k.slice_info[r.slice_id].upper_grant = 0;
  co_await hold_until([&k] { return k.dstore_cmpl == 0; });
  k.dstore_cmpl = 1;
}

// The lower credit of a gathered or dropped store.
Task<> lower_gath(Ctx c) { return pulse_lower_credit(c, 2, &Slice_info_tag::lower_gath); }

// Only a store of core 0 has a next core in the L2's two-entry tables.
Task<> echo_store(Ctx c) {
  req& r = *c.data<req>();
  if (r.core_id != 0)
    nest::stop("ERROR: the slice L2 model cannot echo store %lld of core %lld; only a store of core 0 has a next core\n",
               static_cast<long long>(r.seq), static_cast<long long>(r.core_id));
  ++r.core_id;
  ++r.Haddr;
  ++r.L2echo;
  co_await wait_for(0);
  co_await transfer(methods::L2::dstore_req, c.self<slice>()->interconnect);
}

// At most one caller a cycle passes the turnstyle.
Task<> shared_turnstyle(Ctx c) {
  L2& l = *c.self<L2>();
  co_await hold_until([&l] { return u(l.stq_shared_turnstyle) < now(); });
  l.stq_shared_turnstyle = at(now());
}

// The first busy RCQ entry of either slice that holds another line of the
// store's 512-byte block, its index in `i`; null when none does.
Rcq_tag* other_line_of_block(const L2& l, req& r) {
  for (const Interface_tag& i : l.slice) {
    Rcq_tag(&rcq)[6] = deref<slice>(i.interface)->rcq;
    for (std::int64_t k = 0; k < 6; ++k) {
      Rcq_tag& e = rcq[k];
      r.i = k;
      if (e.used != 0 && e.tag_Haddr == r.Haddr && ((u(e.rcq_addr) >> 9) & 0x7FFFFF) == ((u(r.addr) >> 9) & 0x7FFFFF) &&
          line_of(e.rcq_addr) != line_of(r.addr))
        return &e;
    }
  }
  return nullptr;
}

// Waits until no RCQ entry holds another line of the store's 512-byte block:
// each one found until it is freed or taken again (its alloc_time in `j`).
Task<> serialize_512(Ctx c) {
  req& r = *c.data<req>();
  const L2& l = *c.self<L2>();
  while (Rcq_tag* e = other_line_of_block(l, r)) {
    r.j = e->alloc_time;
    co_await hold_until([e, &r] { return e->used == 0 || e->alloc_time != r.j; });
  }
}

const bool defined = define_method<&l2_store>(methods::L2::dstore_req) &&
                     define_method<&slice_store>(methods::slice::dstore_req) &&
                     define_method<&holdoff_dec>(methods::L2::s_holdoff_dec_req) &&
                     define_method<&lower_gath>(methods::L2::s_lower_gath_req) &&
                     define_method<&echo_store>(methods::slice::echo_dstore_req) &&
                     define_method<&shared_turnstyle>(methods::L2::shared_store_turnstyle_req) &&
                     define_method<&serialize_512>(methods::L2::dclaim_serialize_512_req);

}  // namespace
}  // namespace model
