// The translation of a fetch group that missed the instruction ERAT twice,
// run inside its access agent: the TLB that the instruction and data sides
// share is asked for through an arbitration request that the data side's
// scheduler grants; a TLB miss fetches the page-table entries once the group
// is no longer speculative, a few fetches at a time over both sides; then
// the translation is installed in the ERAT. A flush of the thread's fetch in
// any waited cycle ends the access, giving back what it holds.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/translation/ierat.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/tlb_arbiter.hpp"
#include "model/nest/translation/tlb_words.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

constexpr bool kFourThreads = kBuild.threads == 4;
constexpr std::int64_t kFlushedMark = 500, kTlbMissMark = 504, kInstallMark = 505, kGrantMark = 506;
constexpr std::int64_t kInstructionSide = 1000;  // sside of an instruction-side request
constexpr std::int64_t kHeldBusy = 10000;        // tlb_arb_busy_count while the instruction side holds the TLB
constexpr std::int64_t kLookupWait = 4;
constexpr std::int64_t kInstallWait = kFourThreads ? 2 : 3;
constexpr std::int64_t kPtegFetchLimit = kFourThreads ? 1 : 3;  // page-table fetches under way beyond which one waits
constexpr std::int64_t kFromTlb = 2;                            // i_trans_src of a TLB hit
constexpr int kLookupRound = 1, kPtegRound = 2;

// After a waited cycle: true when the thread's fetch was flushed in it, which
// ends the access (counted as such).
bool flush_ends(const Unit& u, const ref& r) {
  if (!u.flushed_now()) return false;
  ++u.st->IC[r.wg][r.branch_taken][19].count;
  fetch_milestone(kFlushedMark, u.t, r.fetch_id);
  return true;
}

[[noreturn]] void stop(const char* text, const ref& r, int t) {
  std::fprintf(stderr, text, as_int(r.id), t, pass_time());
  java_exit(pass_time());
}

// The arbitration request the access holds: when it holds none, the first
// free slot, filled for this access. A stop of the run when no slot is free
// or the held request has been taken from it.
Tlb_arb_req_tag& held_request(L2cache& l2, ref& r, int t, int round) {
  if (auto* held = static_cast<Tlb_arb_req_tag*>(r.tlb_arb_held.addr)) {
    if (held->valid != 0) return *held;
    stop(round == kLookupRound ? "ERROR: my tlb_arb_held is not longer valid1 id %d fetch with for thread %d at %f\n"
                               : "ERROR: my tlb_arb_held is not longer valid2 id %d fetch with for thread %d at %f\n",
         r, t);
  }
  for (r.b = 0; r.b < static_cast<std::int64_t>(std::size(l2.tlb_arb_req)); ++r.b) {
    Tlb_arb_req_tag& req = l2.tlb_arb_req[r.b];
    if (req.valid != 0) continue;
    req.valid = 1;
    translation::wake_tlb_arbiter();
    req.iid = r.id;
    req.type = 0;
    req.tstamp = 0;
    req.ttrace = t;
    req.sside = kInstructionSide;
    ptr_assign(&r.tlb_arb_held, header_of(&r), &req, header_of(&l2));
    return req;
  }
  stop(round == kLookupRound ? "ERROR: no free tlb_arb1 id %d fetch with for thread %d at %f\n"
                             : "ERROR: no free tlb_arb2 id %d fetch with for thread %d at %f\n",
       r, t);
}

// Waits for the grant of the held request (the lookup's request carries the
// group's priority, set anew each cycle); then the TLB is busy with this
// access and the request's slot is free again.
template <int Round>
Task<> arbitrate(Ctx c) {
  Unit u(c.object);
  ref& r = *c.data<ref>();
  L2cache& l2 = *deref<L2cache>(u.ifu->L2);
  Tlb_arb_req_tag* req = nullptr;
  for (;;) {
    req = &held_request(l2, r, u.t, Round);
    if constexpr (Round == kLookupRound)
      req->priority = co_await test(methods::ifetch_unit::check_empty_biqs_ref, c.object) ? 1 : 0;
    if (req->go == 1) break;
    co_await wait_for(1);
    if (flush_ends(u, r)) {
      req->valid = 0;
      co_await end_agent();
    }
  }
  l2.tlb_arb = 1;
  req->go = req->valid = 0;
  l2.tlb_arb_busy_count = kHeldBusy;
  translation::wake_tlb_arbiter();
  ptr_assign(&r.tlb_arb_held, header_of(&r), l2.tlb_arb_held_null.addr, l2.tlb_arb_held_null.hdr);
  if (u.st->erat_java_events != 0) fetch_milestone(kGrantMark, u.t, r.fetch_id);
}

// Page-table fetches under way: the instruction-side threads that fetch and
// the data side's amounts.
std::int64_t pteg_fetches(const L2cache& l2) {
  std::int64_t n = 0;
  for (const On_tag& i : l2.tlb_pteg_fetch_on[0]) n += i.on != 0 ? 1 : 0;
  for (const On_tag& d : l2.tlb_pteg_fetch_on[1]) n += d.on;
  return n;
}

// A TLB miss: once the group is not speculative and the data side sends no
// page-table request of its own in the cycle, the TLB is taken again and the
// page-table entries are fetched, one fetch per thread and a few over all.
Task<> fetch_page_table(Ctx c) {
  Unit u(c.object);
  ref& r = *c.data<ref>();
  L2cache& l2 = *deref<L2cache>(u.ifu->L2);
  const core& io = *deref<core>(u.ifu->gps);
  for (;;) {
    bool settled = false;
    if (r.fetch_id == 0)
      settled = u.cmpl->complete[u.t].last_int_op_id == -1;
    else
      settled = co_await test(methods::ifetch_unit::check_empty_biqs_ref, c.object);
    if (settled) {
      if (flush_ends(u, r)) co_await end_agent();
      if (io.dfetch_holdoff == 0 && u.map->L2pteg_req_this_cycle[1].xtime != now()) break;
    }
    co_await wait_for(1);
    if (flush_ends(u, r)) co_await end_agent();
  }
  co_await kernel::call<&arbitrate<kPtegRound>>(c.object);
  auto& fetching = l2.tlb_pteg_fetch_on[0][u.t].on;
  for (int check = 0; check < 2; ++check)
    while (check == 0 ? fetching != 0 : pteg_fetches(l2) > kPtegFetchLimit) {
      co_await wait_for(1);
      if (flush_ends(u, r)) {
        l2.tlb_arb = 0;
        co_await end_agent();
      }
    }
  co_await call(methods::L1Dcache::request_i_tlb_update_ref, u.ifu->dcache);
  l2.tlb_arb = 0;
  fetching = 0;
}

// The translation goes into the ERAT's least recently used entry of its row
// and becomes the thread's last page-size class.
Task<> install(Ctx c) {
  Unit u(c.object);
  ref& r = *c.data<ref>();
  r.a = 0;
  r.z = (r.addr >> 12) & 0xffff;
  r.c = r.i_addr_b;
  if (r.ipage_size != 0) co_await call(methods::L2cache::get_v_ipage_num_ref, u.ifu->L2);
  r.y = ierat::row_of(r.z, u.t);
  ierat::Entry* row = ierat::row(*u.ifu, *u.ic, r.y);
  r.repl_slot = ierat::lru_victim(row);
  ierat::fill(*u.ifu, *u.ic, r.y, r.repl_slot, ierat::key_of(r, u.t), 0, now());
  stat_& st = *u.st;
  st.next_to_last_ierat_hit[u.t].size = st.last_ierat_hit[u.t].size;
  st.last_ierat_hit[u.t].size = r.a;
  ++st.POWER_IERAT_UPDATE[u.t].count;
  fetch_milestone(kInstallMark, u.t, r.fetch_id);
}

// Waits n cycles; a flush in one of them ends the access.
Task<> settle(Ctx c, std::int64_t n) {
  Unit u(c.object);
  const ref& r = *c.data<ref>();
  for (; n > 0; --n) {
    co_await wait_for(1);
    if (flush_ends(u, r)) co_await end_agent();
  }
}

Task<> translate(Ctx c) {
  Unit u(c.object);
  ref& r = *c.data<ref>();
  L2cache& l2 = *deref<L2cache>(u.ifu->L2);
  if (r.ipage_size < 0 || r.ipage_size > 2) co_await fail(15, Line{__LINE__});
  r.x = r.ipage_size == 0 ? 0 : 1;
  co_await kernel::call<&settle>(c.object, u.st->last_ierat_hit[u.t].size == r.x ? 1 : 3);

  co_await kernel::call<&arbitrate<kLookupRound>>(c.object);
  for (std::int64_t n = 0; n < kLookupWait; ++n) {
    co_await wait_for(1);
    if (flush_ends(u, r)) {
      l2.tlb_arb = 0;
      l2.tlb_arb_busy_count = 0;
      co_await end_agent();
    }
  }
  l2.tlb_arb = 0;
  r.x = 0;
  r.x = co_await test(methods::L2cache::i_tlb_lookup_ref, u.ifu->L2) ? 1 : 0;
  if (r.x == 1) {
    Group* g = group(u.ifu->trans_decode_buf);
    if (u.st->write_cmpl_trace_mode != 0 && g != nullptr && g->i_trans_src == 0) g->i_trans_src = kFromTlb;
  } else {
    fetch_milestone(kTlbMissMark, u.t, r.fetch_id);
    co_await kernel::call<&fetch_page_table>(c.object);
  }
  co_await kernel::call<&settle>(c.object, kInstallWait);
  co_await kernel::call<&install>(c.object);
}

// True when the group may be treated as non-speculative: it is next to
// complete, or it has passed branch-target calculation and no branch of the
// thread is unresolved (else x names the oldest unresolved one).
bool check_empty_biqs(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ref& r = *c.data<ref>();
  if (r.fetch_id == u.cmpl->complete[u.t].last_int_op_id + 1) return true;
  if (ifu.decoder_clb_hold != 0 || ifu.btcalc_clb_hold != 0 || ifu.decode_buf[r.buf_index].fetch_count > ifu.btcalc_count)
    return false;
  std::int64_t oldest = -1;
  for (std::int64_t i = 0; i < kBiqEntries; ++i)
    if (ifu.BIQ[i].used == 1 &&
        (oldest < 0 || static_cast<std::uint64_t>(ifu.BIQ[i].iid) <= static_cast<std::uint64_t>(ifu.BIQ[oldest].iid)))
      oldest = i;
  if (oldest < 0) return true;
  r.x = oldest;
  return false;
}

void record_i_pteg_source(Ctx c) {
  Unit u(c.object);
  Group* g = group(u.ifu->trans_decode_buf);
  if (g != nullptr && g->i_trans_src == 0) g->i_trans_src = tlb::pteg_trace_source(u.dcache->ptegs_back_i_L2);
}

const bool defined = define_method<&translate>(methods::ifetch_unit::translate_ref) &&
                     define_method<&check_empty_biqs>(methods::ifetch_unit::check_empty_biqs_ref) &&
                     define_method<&record_i_pteg_source>(methods::ifetch_unit::record_i_pteg_source_ref);

}  // namespace
}  // namespace model
