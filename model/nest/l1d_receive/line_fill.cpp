// The load-miss queue's later states: L2-miss marking, the occupancy
// histograms, the claim of the directory way two cycles after the first
// data, and the install of the complete line with the entry's release.
#include <bit>
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d_receive/receive.hpp"
#include "support/replacement/way_pair_word.hpp"
#include "support/ser/ser_totals.hpp"

namespace model::nest_return {

using namespace kernel;

namespace {

// One bit for each of threads 0 to 7, so a way carrying this mask is open to all of them.
constexpr std::int64_t kAllThreadsMask = 255;

// Address bits 7 to 31, the number of a 128-byte line. Higher bits are cut off, which is why
// comparisons of lines also test tag2. For miss_addr 0x12345 the tag is 0x246 and the miss sector
// is 2.
std::int64_t line_tag(const LMQ_tag& e) { return (e.miss_addr >> 7) & 0x1ffffff; }
std::int64_t miss_sector(const LMQ_tag& e) { return (e.miss_addr >> 5) & 3; }

// Makes way w of set z the most recent in its replacement word.
void make_way_recent(Ctx c, std::int64_t z, std::int64_t w) {
  L1Dcache& dc = *c.self<L1Dcache>();
  std::int64_t& word = dc.dir_lru[z].bits;
  const int pair = static_cast<int>(w >> 1);
  if (dc.dwyn_2nd_lru == 0) {
    make_dc_mru(word, static_cast<int>(w), dc.encode_lru[pair].path, dc.encode_lru[pair].value, 6, 0);
    return;
  }
  make_dc_mru_x(word, pair, 8, 1, static_cast<int>(z));
  // Each pair of ways has one bit above the low six of the word: way 5 is in pair 2 and uses bit
  // 8. For way 5, mode 1 sets the bit and mode 2 clears it, so the two modes record opposite
  // members of the pair. Mode 3 leaves the bit as it is.
  const std::int64_t bit = std::int64_t{1} << (6 + pair);
  const bool odd = (w & 1) != 0;
  switch (dc.dwyn_2nd_lru) {
    case 1:
      word = odd ? word | bit : word & ~bit;
      break;
    case 2:
      word = odd ? word & ~bit : word | bit;
      break;
    case 3:
      break;
    default:
      return fail_body(15, here().value);
  }
}

// The claiming entry displaces the valid line of its way: the L1.5 learns
// how the line was used.
Task<> displace_line(Ctx c, std::int64_t entry) {
  // Must run before the claim resets the half-line hits and the valid state, because the report
  // and both counters read the old line from the way.
  Receive r(c.object);
  const LMQ_tag& e = r.dc->LMQ[entry];
  const Dir4_tag& way = r.dc->dir[e.cache_index][e.repl_slot_lmq];
  if (way.hit == 0 && way.prefetched != 0 && e.prefetch_alloced == 0) ++r.st->MISC[44].count;
  auto* d = c.data<ref>();
  // Shifting the tag back gives the line's address with its low seven bits zero.
  d->a = way.tag << 7;
  d->b = way.tag2;
  d->c = way.hit;
  d->x = way.prefetched;
  d->u = e.prefetch_alloced;
  co_await call(methods::gps::update_L1_5_hit_ref, r.dc->newgps);
  const int halves = (way.line64[0].hit != 0) + (way.line64[1].hit != 0);
  ++r.st->line64[1][way.prefetched != 0 ? 1 : 0][halves].count;
}

// The way's thread mask by the entry's mode.
void set_thread_mask(Ctx c, std::int64_t entry) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const LMQ_tag& e = dc.LMQ[entry];
  Dir4_tag& way = dc.dir[e.cache_index][e.repl_slot_lmq];
  On_tag& mode = dc.dir_ctrl[e.cache_index];
  // Modes 1 and 2 also store their choice in the set's control word, and a later entry with mode 0
  // follows it. With mode.on at 0, an entry of thread 1 gets mask 2; with mode.on at 1 it gets
  // 255.
  switch (e.add_2nd_thread) {
    case 1:
      way.thread_valid = std::int64_t{1} << e.trace_lmq;
      mode.on = 0;
      break;
    case 2:
      way.thread_valid = kAllThreadsMask;
      mode.on = 1;
      break;
    case 0:
      way.thread_valid = mode.on == 1 ? kAllThreadsMask : std::int64_t{1} << e.trace_lmq;
      break;
    default:
      return fail_body(15, here().value);
  }
}

// Writes the complete line into its way; no other copy stays in the set.
void write_line(Ctx c, std::int64_t entry) {
  Receive r(c.object);
  L1Dcache& dc = *r.dc;
  const LMQ_tag& e = dc.LMQ[entry];
  auto& set = dc.dir[e.cache_index];
  Dir4_tag& way = set[e.repl_slot_lmq];
  const std::int64_t tag = line_tag(e);
  // Only the first matching copy is dropped here. The test needs valid to be 1, so a way that is
  // merely claimed (valid 2) is passed over.
  if (e.lwarx_pending != 0)
    for (Dir4_tag& other : set)
      if (other.valid == 1 && other.pending == 0 && other.tag == tag && other.tag2 == e.tag2) {
        other.valid = 0;
        break;
      }
  // In a sectored cache the loop can also match the entry's own way, which still holds the line.
  // That does no lasting harm, since valid is set to 1 again below.
  if (e.store_invalidate == 0) {
    for (Dir4_tag& other : set)
      if (other.valid == 1 && other.tstamp != 0 && other.tag2 == e.tag2 && other.part_iid == way.part_iid &&
          other.tag == tag)
        other.valid = 0;
    if (dc.sectored_dcache == 1)
      for (int s = 0; s < 4; ++s)
        if (e.sector[s].written_t != 0) way.sector[s].valid = 1;
  }
  way.tag = tag;
  way.tag2 = e.tag2;
  // A store has invalidated the line while it was on its way: the tag is written but the way ends
  // up empty, and the caller still releases the entry.
  if (e.store_invalidate != 0) {
    way.valid = way.pending = 0;
    return;
  }
  // Both flags still describe the way's previous line, as the claim does not touch them, so this
  // count has to come before they are overwritten.
  if (way.prefetched != 0 && way.hit == 0) ++r.st->FDCP[148].count;
  way.prefetched = e.prefetch_alloced;
  // A demand line starts as used and a prefetched one as unused, which lets a later displacement
  // recognise a prefetch that was never hit.
  way.hit = e.prefetched == 0 ? 1 : 0;
  dc.directory_update_time[now() % 10].used = now();
  way.valid = 1;
  way.pending = 0;
  way.sector[miss_sector(e)].valid = 1;
  way.iid = e.inst_id;
  way.tra = e.trace_lmq;
  way.xadd = e.xaddr_a;
  way.pseudo_tag = e.ps_tag;
  kernel::invoke<&set_thread_mask>(c.object, entry);
}

// Frees the entry: wakes a full queue's rejected loads, counts the entry's
// life and its set's outstanding install, and tells the mapper.
Task<> release_entry(Ctx c, std::int64_t entry) {
  Receive r(c.object);
  L1Dcache& dc = *r.dc;
  stat_& st = *r.st;
  LMQ_tag& e = dc.LMQ[entry];
  const std::int64_t t = now();
  // Clearing the install time keeps the entry from being found due again.
  e.update_directory_time = e.coming_directory_time = 0;
  ++st.ALL_PMU[6].count;
  st.ALL_PMU[7].count += t - e.using_time;
  // Counted while this entry still has using_ set, so a full queue shows as kLmqEntries and this
  // release is the one that ends the full state.
  std::int64_t in_use = 0;
  for (const LMQ_tag& other : dc.LMQ) in_use += other.using_ != 0;
  const bool full = in_use == kLmqEntries;
  if (full) {
    st.lmq_suspend_busy = 0;
    st.lmq_suspend_wake_time = t;
    st.lmq_suspend_full_rjt = 0;
  }
  if (st.print_hold_lmq != 0 && in_print_window(st))
    std::fprintf(stderr,
                 full ? "WAKE UP FULL->FIRST DEALLCAOTE - LMQ[%d].id %d lmq count %d at %f\n"
                      : "NO WAKE UP - LMQ[%d].id %d lmq count %d at %f\n",
                 w(entry), w(e.inst_id), w(in_use), pass_time());
  log_ser_lmq(static_cast<std::uint32_t>(t - e.alloc_time));
  e.using_ = 0;
  if (e.no_merge != 0 && e.no_merge != 1) co_await fail(15, here());
  e.no_merge = 0;
  e.store_request = 0;
  Update_dir_tag& installs = dc.update_dir[e.cache_index];
  // Tested before the decrement, so the set's count of outstanding installs cannot drop below
  // zero.
  if (installs.update_set == 0) {
    std::fprintf(stderr, " set0 %8x about to go negative id %d tr %d t %f \n", static_cast<unsigned>(e.cache_index),
                 w(e.inst_id), w(e.trace_lmq), pass_time());
    stop();
  }
  --installs.update_set;
  --installs.tr[e.trace_lmq].num;
  auto* d = c.data<ref>();
  d->id = e.inst_id;
  d->a = e.rqq_tag;
  d->trace = e.trace_lmq;
  d->myside = e.side;
  d->prefetch = e.prefetched;
  co_await call(methods::mapper::check_rq_release_ref, dc.cmpl);
}

}  // namespace

namespace {

// An L2 miss the entry reports for the first time is marked, with the miss
// counter of its thread.
void mark_l2_miss(L1Dcache& dc, LMQ_tag& e) {
  // Only a demand entry without data is marked. The first data clears L2_miss_pending but sets
  // dval, so the entry is not marked a second time.
  if (e.prefetched != 0 || e.dval != 0 || e.L2_miss_pending != 0) return;
  if (e.nest_status <= 4 || e.nest_status == 7) return;
  L2_miss_counter_tag& miss = dc.L2_miss_counter[e.trace_lmq];
  miss.xt = now();
  miss.type = 0;
  e.L2_miss_pending = 1;
}

// A joint histogram of threads 0 and 1: with three entries in use by thread 0 and one by thread 1,
// LMQ_LMQ[3][1] goes up by one.
void count_occupancy(stat_& st, const std::int64_t (&in_use)[2], const std::int64_t (&l2_misses)[2]) {
  ++st.LMQ_LMQ_L2_miss[l2_misses[0]][l2_misses[1]].count;
  ++st.LMQ_LMQ[in_use[0]][in_use[1]].count;
}

}  // namespace

LmqWalk walk_lmq(Receive& r, std::uint32_t maybe) {
  const std::int64_t t = now();
  LmqWalk w;
  std::int64_t in_use[2] = {}, l2_misses[2] = {};
  // The shift is done in 64 bits so that a queue of 32 entries still gives a full mask. Each round
  // clears the lowest set bit: a mask of binary 1010 visits entry 1, then entry 3.
  for (std::uint32_t m = maybe & ((std::uint64_t{1} << kLmqEntries) - 1); m != 0; m &= m - 1) {
    const int k = std::countr_zero(m);
    LMQ_tag& e = r.dc->LMQ[k];
    if (e.using_ == 0) continue;
    w.in_use |= std::uint32_t{1} << k;
    mark_l2_miss(*r.dc, e);
    w.claim_due = w.claim_due || e.assign_cache_line_time == t;
    w.install_due = w.install_due || e.update_directory_time == t;
    const Sector3_tag(&sectors)[4] = e.sector;
    if ((sectors[0].pre_valid | sectors[1].pre_valid | sectors[2].pre_valid | sectors[3].pre_valid) != 0)
      w.announced |= std::uint32_t{1} << k;
    // The histograms have room for two threads only. Entries of other threads are left out of
    // them, but have already been entered in the masks and due flags above.
    if (e.trace_lmq < 0 || e.trace_lmq > 1) continue;
    ++in_use[e.trace_lmq];
    l2_misses[e.trace_lmq] += e.L2_miss_pending != 0;
  }
  count_occupancy(*r.st, in_use, l2_misses);
  return w;
}

// An empty queue still adds one to the [0][0] cell of both histograms, just as a walk that finds
// nothing would.
LmqWalk count_empty_lmq(Receive& r) {
  count_occupancy(*r.st, {}, {});
  return {};
}

namespace {

// The match is exact: a step whose cycle goes by without a call is not picked up later.
bool due(const LMQ_tag& e, std::int64_t LMQ_tag::*when, std::int64_t t) { return e.using_ != 0 && e.*when == t; }

}  // namespace

bool some_entry_due(const L1Dcache& dc, std::int64_t LMQ_tag::*when) {
  const std::int64_t t = now();
  for (const LMQ_tag& e : dc.LMQ)
    if (due(e, when, t)) return true;
  return false;
}

Task<> claim_ways(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const std::int64_t t = now();
  for (std::int64_t k = 0; k < kLmqEntries; ++k) {
    LMQ_tag& e = dc.LMQ[k];
    if (!due(e, &LMQ_tag::assign_cache_line_time, t)) continue;
    if (e.cache_inhibit == 0) {
      const std::int64_t z = e.cache_index, w = e.repl_slot_lmq;
      Dir4_tag& way = dc.dir[z][w];
      way.tstamp = t;
      if constexpr (!kFourThreads) co_await kernel::call<&make_way_recent>(c.object, z, w);
      // Comes before the resets below, which would wipe what it reports. It runs for any valid
      // line, even when the entry is refilling that same line.
      if (way.valid == 1) co_await kernel::call<&displace_line>(c.object, k);
      way.line64[0].hit = way.line64[1].hit = 0;
      const bool same_line = way.valid == 1 && way.tag2 == e.tag2 && way.tag == line_tag(e);
      // A sectored cache keeps the sectors it already holds when the claim is for the same line.
      // Otherwise the way is emptied and set to 2, claimed but not filled, until the install sets
      // it to 1.
      if (dc.sectored_dcache == 0 || !same_line) {
        for (Valid2_tag& s : way.sector) s.valid = 0;
        way.valid = 2;
        way.thread_valid = 0;
        if (dc.sectored_dcache == 0) way.sector[miss_sector(e)].valid = 1;
      }
    }
    // Cleared for cache-inhibited entries too, which claim no way.
    e.assign_cache_line_time = 0;
  }
}

Task<> install_lines(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const std::int64_t t = now();
  for (std::int64_t k = 0; k < kLmqEntries; ++k) {
    const LMQ_tag& e = dc.LMQ[k];
    if (!due(e, &LMQ_tag::update_directory_time, t)) continue;
    // The write comes first because it reads the entry's fields, and the release gives the entry
    // up. A cache-inhibited entry writes no line but must still be released.
    if (e.cache_inhibit == 0) co_await kernel::call<&write_line>(c.object, k);
    co_await kernel::call<&release_entry>(c.object, k);
  }
}

}  // namespace model::nest_return
