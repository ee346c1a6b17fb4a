// Four threads have no allocation rings: an op without a real entry waits in
// the load-store half of the FX/LS queue. Each cycle the threads with waiting
// stores and loads are counted; the next wanting thread after the one granted
// last gets a batch of at most four real SRQ entries, which go to its waiting
// stores at once, and likewise a batch of LRQ claims, which its loads take.
#include <algorithm>
#include <cstdio>

#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/lsq_grants/thread_grants.hpp"
#include "support/threads/thread_groups.hpp"

namespace model::issue {
namespace {

constexpr std::int64_t kBatch = 4;
constexpr int kThreadRecords = std::extent_v<decltype(mapper::srq_request)>;

int w(std::int64_t v) { return static_cast<int>(v); }

bool waits_for_srq(const Fx_slot_tag& e) { return e.srq_used > kRealSrqs && e.uses_a_srq != 0; }
bool waits_for_lrq(const Fx_slot_tag& e) { return e.lrq_used > kRealLrqs && e.access_fx == 1; }

// The next thread after the one granted last (the latest stamp, the higher
// record on a tie) that wants entries, in rotation over the build's threads;
// -1 when none does.
int next_wanting(const mapper& m, const Srq_request_tag (&requests)[kThreadRecords]) {
  int last = 0;
  for (int k = 0; k < kThreadRecords; ++k)
    if (requests[k].tstamp >= requests[last].tstamp) last = k;
  const std::int64_t threads = m.ifetch_number_of_traces;
  std::int64_t s = last;
  for (std::int64_t step = 0; step < threads; ++step) {
    s = (s + 1) % threads;
    if (requests[s].want != 0) return static_cast<int>(s);
  }
  return -1;
}

// The batch for the next wanting thread of `requests`, while the real queue
// with `used` entries in use has room; the thread, or -1.
int grant_batch(const mapper& m, Srq_request_tag (&requests)[kThreadRecords], std::int64_t used,
                std::int64_t capacity, const char* text) {
  const bool wanted = std::any_of(std::begin(requests), std::end(requests), [](auto& r) { return r.want != 0; });
  if (!wanted || used > capacity - 1) return -1;
  const int thread = next_wanting(m, requests);
  if (thread < 0) return -1;
  const std::int64_t n = std::min(kBatch, capacity - used);
  requests[thread].assigned = n;
  requests[thread].tstamp = issue::now();
  const stat_& st = stat_of(m);
  if (in_print_window(st) && st.ltag_debug != 0)
    std::fprintf(stderr, text, thread, w(n), kernel::pass_time());
  return thread;
}

// The thread's waiting stores take real SRQ entries, newest queue position first.
void hand_out_srqs(mapper& m, int thread, std::int64_t n) {
  L1Dcache& l1 = dcache_of(m);
  stat_& st = stat_of(m);
  const std::int64_t now = issue::now();
  const int group = calc_trace_grup(static_cast<std::uint64_t>(thread));
  std::int64_t given = 0;
  for (int p = kFxPositions - 1; p >= 0 && given < n; --p) {
    Fx_slot_tag& e = fx_entry(m, 0, p);
    if (!held(e) || e.trace_iss != thread || !waits_for_srq(e) || l1.r_store_q_used > kRealSrqs - 1) continue;
    ++st.POWER_STAG_REAL;
    e.srq_used = 1;
    e.srq_used_time = std::max(now, e.tstamp + 5);
    ++l1.complete[thread].r_srq_used;
    ++l1.complete[group].r_srq_used_trg;
    ++l1.r_store_q_used;
    ++given;
  }
}

void print_requests(const mapper& m) {
  const stat_& st = stat_of(m);
  if (!in_print_window(st) || st.ltag_debug <= 1) return;
  std::fprintf(stderr, "LRQ/SRQ Requests at %f\n", kernel::pass_time());
  for (int k = 0; k < kThreadRecords; ++k) {
    const Srq_request_tag& s = m.srq_request[k];
    const Srq_request_tag& l = m.lrq_request[k];
    std::fprintf(stderr, "srq[%d] want %d assigned %d tstamp %d\n", k, w(s.want), w(s.assigned), w(s.tstamp));
    std::fprintf(stderr, "lrq[%d] want %d assigned %d tstamp %d\n", k, w(l.want), w(l.assigned), w(l.tstamp));
  }
}

}  // namespace

void grant_per_thread(mapper& m) {
  for (int k = 0; k < kThreadRecords; ++k) {
    m.srq_request[k].want = m.srq_request[k].assigned = 0;
    m.lrq_request[k].want = m.lrq_request[k].assigned = 0;
  }
  for (int p = kFxPositions - 1; p >= 0; --p) {
    const Fx_slot_tag& e = fx_entry(m, 0, p);
    if (!held(e)) continue;
    if (waits_for_srq(e)) ++m.srq_request[e.trace_iss].want;
    if (waits_for_lrq(e)) ++m.lrq_request[e.trace_iss].want;
  }
  const L1Dcache& l1 = dcache_of(m);
  const int srq_thread =
      grant_batch(m, m.srq_request, l1.r_store_q_used, kRealSrqs, "SRQ GRANT trace %d got %d srqs time %f \n");
  if (srq_thread >= 0) hand_out_srqs(m, srq_thread, m.srq_request[srq_thread].assigned);
  grant_batch(m, m.lrq_request, l1.r_load_q_used, kRealLrqs, "LRQ GRANT trace %d got %d srqs time %f \n");
  print_requests(m);
}

}  // namespace model::issue
