// The TLB's entries: a reference's congruence class, tag and segment by its
// page-size class (the class index optionally hashed with address or segment
// bits), the lookups of the data and the instruction side with the warm fill
// of never-used ways, and the installs after a table walk into the way with
// the oldest stamp. Each works on its caller's record; the data-side read
// waits two cycles and the fetch side's lookup six, the rest take no time.
#include <cstdint>
#include <iterator>
#include <limits>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/tlb_words.hpp"
#include "support/threads/model_functions.hpp"

namespace model::tlb {
namespace {

using namespace kernel;
using U = std::uint64_t;

constexpr std::int64_t kReadWait = 2;
constexpr std::int64_t kInstallMark = 608;
constexpr std::int64_t kFetchLookupMark = 507, kFetchFlushedMark = 500, kFetchHitMark = 508, kFetchInstallMark = 510;
constexpr std::int64_t kFetchWait = 6;
constexpr std::int64_t kFlushedFetch = 19;  // IC event
constexpr std::int64_t kTlbHit = 3, kTlbInstall = 4;  // IC_TRANS events

// The words a side's reference is looked up by.
struct DataSide {
  static std::int64_t address(const ref& r) { return r.xaddr_a; }  // the tag's
  static std::int64_t hashed(const ref& r) { return r.xaddr_a; }   // the hash's address word
  static std::int64_t segment(const ref& r) { return r.xaddr_b; }
  static std::int64_t third(const ref& r) { return r.xaddr_c; }
  static std::int64_t page_class(const ref& r) { return r.page_size; }
  static MethodId hash() { return methods::L2cache::tlb_hash_ref; }
};
struct InstructionSide {
  static std::int64_t address(const ref& r) { return r.addr; }
  static std::int64_t hashed(const ref& r) { return r.i_addr; }
  static std::int64_t segment(const ref& r) { return r.i_addr_b; }
  static std::int64_t third(const ref& r) { return r.i_addr_c; }
  static std::int64_t page_class(const ref& r) { return r.ipage_size; }
  static MethodId hash() { return methods::L2cache::itlb_hash_ref; }
};

// The field a hash selector folds into the class index: `shift` and `mask`
// of the address word (else of the segment word), spread by the divisor over
// the index, for the page classes in `classes` (bit k for class k).
struct HashField {
  bool from_address;
  int shift;
  U mask, divisor;
  unsigned classes;
};
constexpr unsigned kSmallOnly = 1u, kSmallMedium = 3u, kAll = 7u;
constexpr HashField kSelectors[] = {
    {false, 0, 0, 1, 0},                  // 0: no hash
    {true, 24, 0xf, 16, kSmallOnly},      // 1: bits 24 to 27 of the address
    {false, 0, 0x1f, 32, kSmallMedium},   // 2: the segment's low five bits
    {false, 7, 0x1f, 32, kAll},           // 3
    {false, 12, 0x1f, 32, kAll},          // 4
};

std::int64_t selector(const stat_& st, std::int64_t page_class) {
  const std::int64_t by_class[] = {st.small_page_tlb_hash, st.medium_page_tlb_hash, st.large_page_tlb_hash};
  return by_class[page_class];
}

template <class Side>
bool hash_index(Ctx c) {
  ref& r = *c.data<ref>();
  L2cache& t = *c.self<L2cache>();
  const std::int64_t k = Side::page_class(r);
  if constexpr (std::is_same_v<Side, DataSide>) t.page_select = k;
  if (!known_class(k)) { fail_body(15, here().value); return false; }
  const std::int64_t s = selector(stat_of(t), k);
  if (s < 0 || s >= static_cast<std::int64_t>(std::size(kSelectors))) { fail_body(15, here().value); return false; }
  const HashField& f = kSelectors[s];
  if ((f.classes >> k & 1u) != 0) {
    r.u = static_cast<std::int64_t>((U(f.from_address ? Side::hashed(r) : Side::segment(r)) >> f.shift) & f.mask);
    r.y = static_cast<std::int64_t>(f.divisor);
    const U e = U(r.u) * U(kClasses) / f.divisor;
    r.x = static_cast<std::int64_t>(U(r.x) ^ e);
    r.u = static_cast<std::int64_t>(e);
  }
  return true;
}

// c, z and x of the reference (b too for a large page), hashed when any
// class has a selector.
template <class Side>
Task<> derive(Ctx c) {
  ref& r = *c.data<ref>();
  const stat_& st = stat_of(*c.self<L2cache>());
  const std::int64_t k = Side::page_class(r);
  if (!known_class(k)) co_await fail(15, here());
  r.c = Side::segment(r);
  if (k == kSmall) {
    r.z = small_page(Side::address(r));
  } else if (k == kMedium) {
    r.z = medium_page(Side::address(r));
  } else {
    r.b = kLargeShift;
    r.z = large_page(Side::address(r), Side::segment(r));
  }
  r.x = r.z;
  if (st.small_page_tlb_hash != 0 || st.medium_page_tlb_hash != 0 || st.large_page_tlb_hash != 0)
    co_await call(Side::hash(), c.object);
}

Tlb_tag (&row(L2cache& t, const ref& r))[kWays] { return t.tlb[r.x & (kClasses - 1)]; }

// The first way holding the reference's translation, or -1.
template <class Side>
std::int64_t hit_way(L2cache& t, const ref& r) {
  const Tlb_tag(&ways)[kWays] = row(t, r);
  for (std::int64_t w = 0; w < kWays; ++w) {
    const Tlb_tag& e = ways[w];
    if (e.valid == 1 && e.tstamp != 0 && e.tag == r.z && e.segment == r.c && e.segment2 == Side::third(r) &&
        e.size == Side::page_class(r) && e.lpar_iid == r.a)
      return w;
  }
  return -1;
}

// The translation written into way w; the stamp is the current cycle.
template <class Side>
void write(Tlb_tag& e, const ref& r) {
  e.valid = 1;
  e.tag = r.z;
  e.segment = r.c;
  e.segment2 = Side::third(r);
  e.tstamp = static_cast<std::int64_t>(cycle());
  e.trace_tlb = r.trace;
  e.size = Side::page_class(r);
  e.lpar_iid = 0;
}

// A miss fills the lowest never-used way of the class, primed from now on;
// false when every way has been used.
template <class Side>
bool warm_fill(L2cache& t, ref& r) {
  Tlb_tag(&ways)[kWays] = row(t, r);
  for (std::int64_t w = 0; w < kWays; ++w) {
    if (ways[w].tstamp != 0) continue;
    r.repl_slot = w;
    write<Side>(ways[w], r);
    ways[w].t_initial = ways[w].tstamp;
    return true;
  }
  return false;
}

// The install's victim: the way with the smallest stamp, the highest of
// equal ones. The bound starts above every stamp, so a class always has one.
std::int64_t victim(const Tlb_tag (&ways)[kWays]) {
  U bound = std::numeric_limits<U>::max();
  std::int64_t v = 0;
  for (std::int64_t w = 0; w < kWays; ++w)
    if (U(ways[w].tstamp) <= bound) {
      bound = U(ways[w].tstamp);
      v = w;
    }
  return v;
}

// The way of the install; a never-used one primes the TLB.
template <class Side>
Tlb_tag& install(L2cache& t, ref& r) {
  Tlb_tag(&ways)[kWays] = row(t, r);
  r.repl_slot = victim(ways);
  Tlb_tag& e = ways[r.repl_slot];
  if (e.tstamp == 0) tlb_stats(static_cast<int>(r.z));
  write<Side>(e, r);
  return e;
}

Task<bool> read_tlb(Ctx c) {
  ref& r = *c.data<ref>();
  L2cache& t = *c.self<L2cache>();
  if (!known_class(r.page_size)) co_await fail(15, here());
  co_await wait_for(kReadWait);
  if (stat_of(t).tlb_infinite != 0) co_return true;
  co_await kernel::call<&derive<DataSide>>(c.object);
  r.a = 0;
  if (const std::int64_t w = hit_way<DataSide>(t, r); w >= 0) {
    Tlb_tag& e = row(t, r)[w];
    r.repl_slot = w;
    e.tstamp = static_cast<std::int64_t>(cycle());
    r.abcd = e.prefetched;
    if (e.prefetched != 0 && r.prefetch == 0) e.prefetched = 0;
    co_return true;
  }
  if (stat_of(t).warm_tlb == 0 || !warm_fill<DataSide>(t, r)) co_return false;
  r.z = kClasses * kWays;
  tlb_stats(static_cast<int>(r.z));
  co_return true;
}

Task<bool> i_read_tlb(Ctx c) {
  ref& r = *c.data<ref>();
  L2cache& t = *c.self<L2cache>();
  co_await kernel::call<&derive<InstructionSide>>(c.object);
  r.a = 0;
  if (const std::int64_t w = hit_way<InstructionSide>(t, r); w >= 0) {
    Tlb_tag& e = row(t, r)[w];
    r.repl_slot = w;
    r.abcd = e.prefetched;
    e.prefetched = 0;
    co_return true;
  }
  if (stat_of(t).warm_tlb == 0 || r.prob_itlb != 0 || !warm_fill<InstructionSide>(t, r)) co_return false;
  tlb_stats(static_cast<int>(r.z));
  co_return true;
}

Task<bool> update_tlb(Ctx c) {
  ref& r = *c.data<ref>();
  L2cache& t = *c.self<L2cache>();
  stat_& st = stat_of(t);
  t.tablewalking = t.tlb_arb = t.tlb_arb_busy_count = 0;
  if (!known_class(r.page_size)) co_await fail(15, here());
  ++st.PMU_DTLB_UPDATE[r.trace][0].count;
  co_await kernel::call<&derive<DataSide>>(c.object);
  install<DataSide>(t, r).prefetched = 0;
  t.tlb_pre[r.x & (kClasses - 1)].fetched = 0;
  ref_milestone(kInstallMark, r);
  ++st.POWER_LSU_REJECT[unit_of_side(r.myside)][4].count;
  co_return true;
}

// An instruction-side event in the thread's row and the all-threads row, per
// fetch path and per page-size class.
void count_fetch(stat_& st, const ref& r, std::int64_t event) {
  for (const std::int64_t row : {r.trace, all_threads_row()}) {
    ++st.IC_TRANS[row][r.wg][event].count;
    ++st.IC_TRANS_TLB[row][r.wg][r.ipage_size][event].count;
  }
}

Task<bool> i_tlb_update(Ctx c) {
  ref& r = *c.data<ref>();
  L2cache& t = *c.self<L2cache>();
  stat_& st = stat_of(t);
  t.tablewalking = 0;
  if (!known_class(r.ipage_size)) co_await fail(15, here());
  count_fetch(st, r, kTlbInstall);
  ++st.PMU_ITLB_UPDATE[r.trace][0].count;
  co_await kernel::call<&derive<InstructionSide>>(c.object);
  install<InstructionSide>(t, r);
  fetch_milestone(kFetchInstallMark, r);
  co_return true;
}

// The fetch side's lookup: six cycles, in any of which a fetch flush of the
// thread drops the fetch and ends its agent; a hit refreshes its way's stamp.
Task<bool> i_tlb_lookup(Ctx c) {
  ref& r = *c.data<ref>();
  L2cache& t = *c.self<L2cache>();
  stat_& st = stat_of(t);
  if (st.erat_java_events != 0) fetch_milestone(kFetchLookupMark, r);
  if (!known_class(r.ipage_size)) co_await fail(15, here());
  for (std::int64_t n = 0; n < kFetchWait; ++n) {
    co_await wait_for(1);
    if (st.flush_ifetching[r.trace].xtime != static_cast<std::int64_t>(cycle())) continue;
    ++st.IC[r.wg][r.branch_taken][kFlushedFetch].count;
    fetch_milestone(kFetchFlushedMark, r);
    co_await end_agent();
  }
  if (st.itlb_infinite == 0) {
    r.prefetch = 0;
    if (!co_await test(methods::L2cache::i_read_tlb_ref, c.object)) co_return false;
    row(t, r)[r.repl_slot].tstamp = static_cast<std::int64_t>(cycle());
  }
  count_fetch(st, r, kTlbHit);
  fetch_milestone(kFetchHitMark, r);
  co_return true;
}

const bool defined = define_method<&hash_index<DataSide>>(methods::L2cache::tlb_hash_ref) &&
                     define_method<&hash_index<InstructionSide>>(methods::L2cache::itlb_hash_ref) &&
                     define_method<&read_tlb>(methods::L2cache::read_tlb_ref) &&
                     define_method<&i_read_tlb>(methods::L2cache::i_read_tlb_ref) &&
                     define_method<&update_tlb>(methods::L2cache::update_tlb_ref) &&
                     define_method<&i_tlb_update>(methods::L2cache::i_tlb_update_ref) &&
                     define_method<&i_tlb_lookup>(methods::L2cache::i_tlb_lookup_ref);

}  // namespace
}  // namespace model::tlb
