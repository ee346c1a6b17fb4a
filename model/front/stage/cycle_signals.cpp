// The stage agent's per-cycle bookkeeping of the front end.
#include <algorithm>
#include <cstdio>
#include <iterator>

#include "kernel/agents.hpp"
#include "kernel/parms/disabled_threads.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/common/erat_update_mark.hpp"
#include "model/front/branch/biq_busy.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/live_requests.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/used_buffers.hpp"
#include "model/front/stage/stage.hpp"
#include "model/mapper/completion/completion_ring.hpp"
#include "stats/pending_samples.hpp"
#include "stats/refill_reasons.hpp"
#include "support/fatal/java_exit.hpp"
#include "support/fetch_groups/lookup_writes.hpp"

namespace model::stage {

using fetch::Group;
using fetch::kBuild;
using fetch::now;

namespace {

// The thread's copied fetch state: 99 when the wait it reports is over and
// the waiting group only waits for its port turn.
std::int64_t copied_fetch_state(const ifetch_unit& ifu) {
  const Group* waiting = nullptr;
  if (ifu.fetch_state == 8) waiting = fetch::group(ifu.trans_decode_buf);
  if (ifu.fetch_state == 7 || ifu.fetch_state == 12) waiting = fetch::group(ifu.gps_decode_buf);
  return waiting && waiting->schedule == 1 ? 99 : ifu.fetch_state;
}

void count_miss_requests(fetch::Unit& u) {
  std::int64_t demand = 0, touch = 0;
  fetch::LiveRequests::walk(*u.ifu, [&](const Gps_req_tag& r) {
    demand += r.touch == 0 ? 1 : 0;
    touch += r.touch == 1 ? 1 : 0;
  });
  ++u.st->IC_GPS_REQ[u.t][demand].count;
  ++u.st->IC_GPS_REQ[u.t][10 + touch].count;
}

// The tree updates of the data ERAT are appended in order below
// num_erat_updates (the slots above it stay clear), so only those are cleared:
// every thread's stage agent clears every thread's list, and finds them empty
// unless an update was listed since the last clear.
void clear_data_cache_signals(L1Dcache& dc) {
  dc.derat2_serializer[0].requests = 0;
  if (NoEratTreeUpdate::known(&dc)) return;
  for (Erat_update_tag& e : dc.erat_update) {
    const std::int64_t listed = std::clamp<std::int64_t>(e.num_erat_updates, 0, std::ssize(e.request));
    for (std::int64_t k = 0; k < listed; ++k) e.request[k] = {};
    e.num_erat_updates = 0;
  }
  NoEratTreeUpdate::set(&dc);
}

// The branch-issue samples in which no branch had issued (with several
// threads nearly every stage agent's: the first one of a cycle clears what it
// counts): each counts in entry 0 of every thread's row and the total row.
// They are counted here and added to the entries when a reader of the rows
// asks (stats::add_pending_samples) or the statistics object or the threads
// in use change.
struct IdleBranchIssue {
  stat_* st = nullptr;
  int traces = 0;
  std::int64_t samples = 0;
};
constinit IdleBranchIssue idle_branch_issue;

void add_idle_branch_issue() {
  IdleBranchIssue& s = idle_branch_issue;
  if (s.samples == 0) return;
  for (int i = 0; i <= s.traces; ++i) s.st->BR_ISSUE_HISTO[i][0].count += s.samples;
  s.samples = 0;
}

const bool kept = stats::keeps_pending_samples(&add_idle_branch_issue);

void book_idle_branch_issue(stat_& st, int traces) {
  IdleBranchIssue& s = idle_branch_issue;
  if (s.st != &st || s.traces != traces) {
    add_idle_branch_issue();
    s.st = &st;
    s.traces = traces;
  }
  ++s.samples;
}

// True when no branch issue is counted in this cycle, on any thread.
bool no_branch_issued(const mapper& map) {
  std::int64_t issued = map.br_issue_this_cycle;
  for (const Issued_tag& i : map.br_issue_trace) issued |= i.issued;
  return issued == 0;
}

// The branches issued this cycle, per thread and in the total row, then the
// issue of the latest branch is taken off the issue order. A cycle without
// an issue leaves the counts as they are, all zero.
void sample_branch_issue(fetch::Unit& u) {
  br_unit& bru = *u.bru;
  mapper& map = *u.cmpl;
  const int traces = kernel::run_parameters.number_of_traces;
  bru.reject[u.t].on = 0;
  const bool idle = no_branch_issued(map);
  if (idle) {
    book_idle_branch_issue(*u.st, traces);
  } else {
    ++u.st->BR_ISSUE_HISTO[traces][map.br_issue_this_cycle].count;
    for (int i = 0; i < traces; ++i) ++u.st->BR_ISSUE_HISTO[i][map.br_issue_trace[i].issued].count;
  }
  if (bru.last_br_issue != 0) {
    Br_id_tag* match = nullptr;
    for (Br_id_tag& o : bru.br_issue_order)
      if (o.br_id == bru.last_br_issue) {
        match = &o;
        break;
      }
    if (!match) {
      std::fprintf(stderr, "Error can't find br_id in array, id %d at %f\n", static_cast<int>(bru.last_br_issue),
                   kernel::pass_time());
      java_exit(kernel::pass_time());
    }
    match->br_id = 0;
    bru.last_br_issue = 0;
  }
  if (idle) return;
  map.br_issue_this_cycle = 0;
  for (Issued_tag& i : map.br_issue_trace) i.issued = 0;
}

// A cycle charged "Complete_current_grp" for any thread counts once into
// at_least_1_cmpl, however many threads complete in it.
constexpr std::int64_t kCompletingReason = 99;

struct CompletingCycle {
  const stat_* st = nullptr;
  std::int64_t cycle = -1;
};
CompletingCycle last_completing;

void count_completing_cycle(stat_& st) {
  if (last_completing.st == &st && last_completing.cycle == now()) return;
  last_completing = {&st, now()};
  ++st.at_least_1_cmpl;
}

}  // namespace

void empty_after_flush(fetch::Unit& u) {
  ifetch_unit& ifu = *u.ifu;
  if (ifu.fetch_state != 3 && ifu.fetch_state != 6 && u.cmpl->flush[u.t].pend_t == 0) return;
  fetch_group::lookup_inputs_written(ifu.trace_if);
  for (Group& g : ifu.decode_buf) {
    g.used = g.re_ifetched = g.btac_redirect = 0;
    g.stager_valid_time = g.btcalc_valid_time = g.valid_time = 0;
    g.quartets_used = g.i_trans_src = g.i_data_src = 0;
  }
  ifu.decode_state = 0;
  ifu.decode_cache_hold_ifar = 0;
}

void check_store_queue(const fetch::Unit& u) {
  Complete_tag& c = u.dcache->complete[u.t];
  if (c.r_srq_used_cmpl > c.r_srq_used) {
    std::fprintf(stderr, " tr %d completed srqs %d totl %d t %f \n", u.t, static_cast<int>(c.r_srq_used_cmpl),
                 static_cast<int>(c.r_srq_used), kernel::pass_time());
    java_exit(kernel::pass_time());
  }
  c.r_srq_used_bcmpl = c.r_srq_used - c.r_srq_used_cmpl;
}

void clear_cycle_signals(fetch::Unit& u) {
  mapper& map = *u.cmpl;
  Decoder_tag& dec = u.st->decoder[u.t];
  count_miss_requests(u);
  clear_data_cache_signals(*u.dcache);
  sample_branch_issue(u);
  completion_ring::clear(map, u.t, fetch::cycle_slot(now(), completion_ring::kSlots));
  u.ic->a_gps_fetch_req = 0;
  u.ifu->clb_flush_this_cycle = 0;
  map.dispatch_stalls = 0;
  // A disabled thread keeps the start-up's 100 (not running), so the fetch
  // selection never gives it the fetch turn.
  if (!kernel::thread_disabled(u.t)) dec.fetch_state = copied_fetch_state(*u.ifu);
  dec.fetch_defer = 0;
  map.last_decode_stage_hold = 0;
  map.number_grups_to_dispatch = 0;
}

void mark_decode_turn(fetch::Unit& u) {
  mapper& map = *u.cmpl;
  if constexpr (kBuild.threads == 2) {
    u.st->trace_decode_time = fetch::cycle_slot(now() + 1, 2);
  } else if constexpr (kBuild.threads > 2) {
    u.st->trace_decode_time = map.smt_decode_cycle_pattern[ring_index(map.decode_rotate_sel, kBuild.threads)].thread;
    ++map.decode_rotate_sel;
  }
}

void count_open_branches(fetch::Unit& u) {
  // From the taken entries' notes: most entries are not read.
  const branch::TakenBiq taken = branch::count_taken_biq(*u.ifu);
  u.cmpl->flush[u.t].cond_biq_used = taken.open_conditional;
  u.cmpl->flush[u.t].lo_conf_biq_used = taken.open_low_confidence;
}

void count_thread_histograms(fetch::Unit& u) {
  stat_& st = *u.st;
  ifetch_unit& ifu = *u.ifu;
  const int t = u.t;
  // A decode state past the table (a logjam of several flags) is not
  // counted, as the master decoder's count leaves it out.
  const std::int64_t state = st.state_ds[t].x, wait = st.wg_ds[t].x;
  if (wait >= 0 && wait < std::ssize(st.DS[t]) && state >= 0 && state < std::ssize(st.DS[t][0]))
    ++st.DS[t][wait][state].count;
  const Cmpl_stall_tag& stall = st.cmpl_stall[t];
  ++st.CMPL_WAIT[t][stall.reason].count;
  if (stall.reason == kCompletingReason) count_completing_cycle(st);
  if (stall.reason == 0) count_refill_cycle(st, t);
  auto& holds = st.IF[t][u.wg()];
  if (ifu.decoder_clb_hold != 0) ++holds[40].count;
  if (ifu.btcalc_clb_hold != 0) ++holds[41].count;
  if (ifu.decoder_clb_hold != 0 && ifu.btcalc_clb_hold != 0) ++holds[42].count;
  ifu.ghist[fetch::cycle_slot(now() + 1, 4)].pat = ifu.ghist[fetch::cycle_slot(now(), 4)].pat;
  ifu.ghist_flag = 2;
}

void publish_buffer_counts(fetch::Unit& u) {
  ifetch_unit& ifu = *u.ifu;
  Decoder_tag& dec = u.st->decoder[u.t];
  const std::int64_t n = now();
  dec.ifu_clb_count = ifu.ifu_clb_count;
  std::int64_t available = 0;
  fetch::UsedBuffers::walk(ifu, [&](const Group& g) {
    if (g.valid_time != 0 && g.valid_time <= n) available += g.quartets_used;
  });
  // Both rings have ten slots: the cycle's slot is found once and the others
  // by steps from it.
  const std::int64_t slot = fetch::cycle_slot(n, 10);
  Clb_delayed_tag& ahead = dec.clb_delayed[slot < 6 ? slot + 4 : slot - 6];
  ahead = {.count = available, .spec = 0};
  dec.clb_count = dec.clb_delayed[slot].count;
  // Without an available quartet, the latest fetch of the last three cycles
  // (the fetch side stamps ifar_read one cycle ahead) promises one.
  if (available != 0) return;
  for (std::int64_t d = 0, k = slot; d < 3; ++d, k = k == 0 ? 9 : k - 1) {
    const std::int64_t c = n - d;
    if (c != 0 && ifu.ifar_read[k].xt == c) {
      ahead = {.count = 1, .spec = d + 1};
      return;
    }
  }
}

}  // namespace model::stage
