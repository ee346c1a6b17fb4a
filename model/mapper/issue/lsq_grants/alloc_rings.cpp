// The allocation rings move forward once a cycle: from the head, in ring
// order, the entries of one dispatch group are granted (go 1) while real
// entries remain free; withdrawn entries are stepped over, and an entry of
// another group waits for a later cycle. A granted store's real SRQ entry is
// counted at once; a granted load counts its LRQ entry itself when it takes it.
#include <cstdio>
#include <iterator>

#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/lsq_grants.hpp"
#include "model/mapper/issue/lsq_grants/thread_grants.hpp"

namespace model::issue {
namespace {

constexpr std::int64_t kRingEntries = std::extent_v<decltype(mapper::lrq_alloc_queue)>;
static_assert(kRingEntries == std::extent_v<decltype(mapper::srq_alloc_queue)>);

int w(std::int64_t v) { return static_cast<int>(v); }

// One ring with the real queue it grants from.
struct Ring {
  const char* name;   // "LRQ", "SRQ"
  const char* queue;  // the ring's name in the debug lines
  std::int64_t capacity;
  const std::int64_t& used;  // real entries in use
  Lrq_alloc_queue_tag* entries;
  std::int64_t& head;
  std::int64_t tail;
  std::int64_t& last_grant;  // the cycle of the last grant plus 2
  Xtime_tag* grant_history;  // [16], by cycle
  bool counts_at_grant;      // the SRQ raises its real counters at the grant
};

void grant_one(mapper& m, const Ring& r, Lrq_alloc_queue_tag& e, std::int64_t now) {
  e.go = 1;
  r.last_grant = now + 2;
  r.grant_history[now % 16].xtime = now;
  if (!r.counts_at_grant) return;
  L1Dcache& l1 = dcache_of(m);
  ++l1.complete[e.ttrace].r_srq_used;
  ++l1.complete[e.ttrace_grup].r_srq_used_trg;
  ++l1.r_store_q_used;
}

void move_ring(mapper& m, const Ring& r) {
  const stat_& st = stat_of(m);
  const std::int64_t now = issue::now();
  const double time = kernel::pass_time();
  const bool debug = in_print_window(st) && st.ltag_debug != 0;
  if (kScrollPrints && st.ltag_debug != 0 && static_cast<std::uint64_t>(now) <= static_cast<std::uint64_t>(st.scroll_end2))
    std::fprintf(stderr, "%s COUNT used %d free %d at %f \n", r.name, w(r.used), w(r.capacity - r.used), time);
  if (r.head == r.tail) return;
  std::int64_t free = r.capacity - r.used;
  if (free == 0) {
    if (debug) std::fprintf(stderr, "%s ALLOC - NONE FREE used %d free %d at %f \n", r.name, w(r.used), w(free), time);
    return;
  }
  bool chosen = false;
  std::int64_t gtag = 0, trace = 0;
  for (;;) {
    Lrq_alloc_queue_tag& e = r.entries[r.head];
    if (e.iid == 0) {
      if (debug) std::fprintf(stderr, "%s ALLOC - EMPTY slot %s[%d] at %f\n", r.name, r.queue, w(r.head), time);
    } else {
      if (!chosen) {
        chosen = true;
        gtag = e.ggtag;
        trace = e.ttrace;
      } else if (e.ggtag != gtag || e.ttrace != trace) {
        if (debug)
          std::fprintf(stderr,
                       "%s ALLOC - diff gtag/trace slot %s[%d].ggtag %d current is %d %s[%d].ttrace %d current is %d "
                       "at %f\n",
                       r.name, r.queue, w(r.head), w(e.ggtag), w(gtag), r.queue, w(r.head), w(e.ttrace), w(trace),
                       time);
        break;
      }
      grant_one(m, r, e, now);
      if (debug)
        std::fprintf(stderr, "%s ALLOC - GO %s[%d].id %d trace %d gtag %d at %f\n", r.name, r.queue, w(r.head),
                     w(e.iid), w(trace), w(gtag), time);
      if (--free == 0) {
        if (debug) std::fprintf(stderr, "%s ALLOC - OUT OF FREE at %f\n", r.name, time);
        r.head = (r.head + 1) % kRingEntries;
        break;
      }
    }
    r.head = (r.head + 1) % kRingEntries;
    if (r.head == r.tail) break;
  }
  if (debug)
    std::fprintf(stderr, "%s ALLOC - EXIT head %d tail %d used %d at %f\n", r.name, w(r.head), w(r.tail), w(r.used),
                 time);
}

}  // namespace

void grant_lsq_entries(mapper& m) {
  L1Dcache& l1 = dcache_of(m);
  move_ring(m, {"LRQ", "lrq_alloc_queue", kRealLrqs, l1.r_load_q_used, m.lrq_alloc_queue, m.lrq_alloc_head,
                m.lrq_alloc_tail, m.lrq_alloc_last, m.lrq_alloc_hist, false});
  move_ring(m, {"SRQ", "srq_alloc_queue", kRealSrqs, l1.r_store_q_used, m.srq_alloc_queue, m.srq_alloc_head,
                m.srq_alloc_tail, m.srq_alloc_xtime, m.srq_alloc_hist, true});
  if constexpr (kFourThreads) grant_per_thread(m);
}

}  // namespace model::issue
