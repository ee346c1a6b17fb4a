// SAR bypass arbitration: once a cycle the requests due 7 cycles later are
// collected and at most one per thread group is granted (last cycle's winner
// first, else the least recently granted request queue); a winner may still
// fail on a kill, a SAR bank read or a castout of its register. In its due
// cycle an unfailed winner claims a side latch of its group, where its op finds
// the value. The issues of ops with bypassed sources are counted per unit.
#include <bit>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/scheduler_callees.hpp"
#include "model/mapper/rename/sar_due_marks.hpp"
#include "model/mapper/rename/sar_sources.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;
namespace mm = methods::mapper;

constexpr int kLookAhead = 7;
constexpr int kMostCandidates = 23;

const char* table_name(bool gpr) { return gpr ? "gpr" : "fpr"; }

// "<what> <table>_sar_bypass_req[k][u][cycle] logged[i] id .. tstamp .." of
// a candidate.
void print_candidate(const stat_& st, const char* what, const Sar_bypass_calc_tag& c, int index, const char* end) {
  if (!amc_gate(st)) return;
  std::fprintf(stderr, "%s%s_sar_bypass_req[%d][%d][%d] logged[%d] id %d tstamp %d", what, table_name(c.mapper == 0),
               static_cast<int>(c.type), static_cast<int>(c.side), static_cast<int>(now() + kLookAhead), index,
               static_cast<int>(c.iid), static_cast<int>(c.tstamp));
  if (end) std::fprintf(stderr, end, pass_time());
}

auto& lru_of(mapper& m, bool gpr) { return gpr ? m.gpr_sar_bypass_lru : m.fpr_sar_bypass_lru; }

// The candidate a thread group grants this cycle; -1 when it has none.
int choose(mapper& m, inst& op, int g) {
  const stat_& st = stat_of(&m);
  const Sar_bypass_winner_tag& last = m.sar_bypass_winner[0][g];
  if (last.xtime == now() - 1) {
    op.id = last.iid;
    op.trace = last.ttrace;
    for (int i = 0; i < static_cast<int>(std::size(m.sar_bypass_calc)); ++i) {
      const Sar_bypass_calc_tag& c = m.sar_bypass_calc[i];
      if (c.valid != 1 || c.iid != last.iid || c.ttrace != last.ttrace) continue;
      if (amc_gate(st))
        std::fprintf(stderr, "BYPASS ARB PEREFER WINNER - xxx_sar_bypass_req[%d][%d][%d] logged[%d] id %d trace %d at %f\n",
                     static_cast<int>(c.type), static_cast<int>(c.side), static_cast<int>(now() + kLookAhead), i,
                     static_cast<int>(c.iid), static_cast<int>(c.ttrace), pass_time());
      return i;
    }
  }
  std::uint64_t best = kLeastBound;
  int chosen = -1;
  for (int i = 0; i < static_cast<int>(std::size(m.sar_bypass_calc)); ++i) {
    const Sar_bypass_calc_tag& c = m.sar_bypass_calc[i];
    if (c.valid != 1 || c.traceg != g || static_cast<std::uint64_t>(c.tstamp) > best) continue;
    best = static_cast<std::uint64_t>(c.tstamp);
    chosen = i;
  }
  return chosen;
}

// Grants candidate i for thread group g, marked failed on a kill, a SAR bank
// read two cycles ahead or a castout of its register.
void grant(mapper& m, inst& op, int g, int i) {
  stat_& st = stat_of(&m);
  Sar_bypass_calc_tag& c = m.sar_bypass_calc[i];
  const bool gpr = c.mapper == 0;
  const std::int64_t t = now();
  Gpr_sar_bypass_req_tag& request = request_table(m, gpr)[c.type][c.side][(t + kLookAhead) & 15];
  const int canceled = gpr ? 59 : 60;
  if (c.killme != 0) {
    count_event(st.AMC_stats, op.trace_grup, op.trace, canceled);
    c.killme = 1;
    if (gpr) print_candidate(st, "BYPASS ARB FAIL KILLME - ", c, i, " at %f\n");
  }
  Gpr_sar_bank_used_tag& bank = (gpr ? m.gpr_sar_bank_used[request.bank] : m.fpr_sar_bank_used[request.bank])[t & 15];
  if (bank.xtime_read == t + 2) {
    count_event(st.AMC_stats, op.trace_grup, op.trace, canceled);
    print_candidate(st, "BYPASS ARB FAIL BANK - ", c, i, " at %f\n");
    c.killme = 1;
  } else {
    ++(gpr ? m.gpr_bypass : m.vrf_bypass);
  }
  for (const Castout_queue_tag& e : m.castout_queue) {
    if (e.iid == 0 || e.ttrace != c.ttrace || e.rreg != c.rreg || e.ttype != c.mapper) continue;
    count_event(st.AMC_stats, op.trace_grup, op.trace, canceled);
    print_candidate(st, "BYPASS ARB FAIL CASTOUT CONFLICT - ", c, i, nullptr);
    if (amc_gate(st))
      std::fprintf(stderr, " hit casout id %d trace %d at %f\n", static_cast<int>(e.iid), static_cast<int>(e.ttrace),
                   pass_time());
    c.killme = 1;
    break;
  }
  count_event(st.AMC_stats, op.trace_grup, op.trace, gpr ? 46 : 47);
  print_candidate(st, "BYPASS ARB GRANT - ", c, i, nullptr);
  if (amc_gate(st)) std::fprintf(stderr, " req_num %d at %f\n", static_cast<int>(c.req_num), pass_time());
  lru_of(m, gpr)[c.type][c.side].tstamp = t;
  request = {t + kLookAhead, c.iid, c.ttrace, c.traceg, c.source_num, c.killme, c.rreg, c.req_num, c.bank};
  m.sar_bypass_winner[0][g] = {t, c.iid, c.ttrace};
  bank.xtime_read = t;
}

constexpr std::uint32_t kGprPlaces = 0x555555;  // one bit a unit

// Bit p set for each place p of slot s among the marked ones whose request's
// due cycle passes `keep`.
template <class Keep>
std::uint32_t marked_places(const mapper& m, std::uint32_t marked, std::int64_t s, Keep keep) {
  std::uint32_t kept = 0;
  for (std::uint32_t left = marked; left != 0; left &= left - 1) {
    const int p = std::countr_zero(left);
    kept |= static_cast<std::uint32_t>(keep(request_at(m, p, s).xtime)) << p;
  }
  return kept;
}

// The marked places of slot s whose request is due at `at`.
std::uint32_t due_places(const mapper& m, std::uint32_t marked, std::int64_t s, std::int64_t at) {
  return marked_places(m, marked, s, [at](std::int64_t xtime) { return xtime == at; });
}

// The marked places of slot s whose request is due after `t`: the others are
// past every later look.
std::uint32_t later_places(const mapper& m, std::uint32_t marked, std::int64_t s, std::int64_t t) {
  return marked_places(m, marked, s, [t](std::int64_t xtime) { return xtime > t; });
}

// Collects the requests due kLookAhead cycles from now as the candidates
// 0 .. n-1, clearing the requests; returns n.
int collect_candidates(mapper& m, const inst& op) {
  const std::int64_t due = now() + kLookAhead;
  const std::int64_t s = due & 15;
  const std::uint32_t marked = SarDueMarks::of(m, s, now());
  if (marked == 0) [[likely]] return 0;
  std::uint32_t mask = due_places(m, marked, s, due);
  if (mask == 0) return 0;
  stat_& st = stat_of(&m);
  int n = 0;
  for (; mask != 0; mask &= mask - 1) {
    const auto [k, u, gpr] = place_of(std::countr_zero(mask));
    Gpr_sar_bypass_req_tag& r = request_table(m, gpr)[k][u][s];
    count_event(st.AMC_stats, op.trace_grup, op.trace, gpr ? 44 : 45);
    m.sar_bypass_calc[n] = {1, gpr ? 0 : 1, k, u, lru_of(m, gpr)[k][u].tstamp, r.iid, r.ttrace, r.traceg,
                            r.killme, r.rreg, r.req_num, r.source_num, r.bank};
    r = {0, 0, 0, 0, 0, 0, 0, 0, r.bank};
    print_candidate(st, gpr ? "BYPASS ARB RECEIVE " : "BYPASS ARB RECEIVE - ", m.sar_bypass_calc[n], n, " at %f\n");
    ++n;
  }
  return n;
}

}  // namespace

// The candidate table is read by this arbitration only: a cycle without
// requests leaves it as it is, and the rows past this cycle's candidates are
// cleared only when there are some.
void sar_bypass_arb(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = stat_of(&m);
  const int n = collect_candidates(m, *op);
  // Only a request in every place makes more candidates than the limit.
  if (n > kMostCandidates) {
    std::fprintf(stderr, "ERROR too many bypass requests %d at %f\n", n, pass_time());
    java_exit(pass_time());
  }
  if (n == 0) return;
  for (int i = n; i < static_cast<int>(std::size(m.sar_bypass_calc)); ++i) m.sar_bypass_calc[i].valid = 0;
  if (amc_gate(st)) std::fprintf(stderr, "BYPASS ARB COUNT %d at %f\n", n, pass_time());
  if (kFourThreads) return fail_unhandled();
  const int groups = kOneThread ? 1 : 2;
  for (int g = 0; g < groups; ++g)
    if (const int i = choose(m, *op, g); i >= 0) grant(m, *op, g, i);
}

namespace {

// The least recently claimed latch of `n` (the later one on equal
// claims); -1 when every claim is above 2^32 - 1.
int oldest_latch(const Fpr_side_latch_tag* latches, int n, bool any_source, std::int64_t source_num) {
  std::uint64_t best = kLeastBound;
  int found = -1;
  for (int i = 0; i < n; ++i) {
    if (!any_source && latches[i].source_num != source_num) continue;
    if (static_cast<std::uint64_t>(latches[i].tstamp) > best) continue;
    best = static_cast<std::uint64_t>(latches[i].tstamp);
    found = i;
  }
  return found;
}

void claim(const stat_& st, Fpr_side_latch_tag& latch, const Gpr_sar_bypass_req_tag& r, bool gpr, int k, int u,
           int g, int index) {
  latch.iid = r.iid;
  latch.ttrace = r.ttrace;
  latch.traceg = r.traceg;
  latch.rreg = r.rreg;
  latch.tstamp = now();
  latch.tstamp_expire = 0;
  if (amc_gate(st))
    std::fprintf(stderr,
                 "BYPASS SIDE LATCH - %s_sar_bypass_req[%d][%d][%d] claimed %s_side_latch[%d][%d] -id %d -trace %d reg "
                 "%d req_num %d at %f\n",
                 table_name(gpr), k, u, static_cast<int>(now()), table_name(gpr), g, index, static_cast<int>(r.iid),
                 static_cast<int>(r.ttrace), static_cast<int>(r.rreg), static_cast<int>(r.req_num), pass_time());
}

}  // namespace

// The side latches claimed by the requests due now, a unit's FPR request
// before its GPR request.
void set_sar_side_latch(Ctx c) {
  mapper& m = *c.self<mapper>();
  const std::int64_t t = now();
  const std::int64_t s = t & 15;
  std::uint32_t& marked = SarDueMarks::of(m, s, t);
  if (marked == 0) [[likely]] return;
  const std::uint32_t due = due_places(m, marked, s, t);
  marked = later_places(m, marked, s, t);
  if (due == 0) return;
  const stat_& st = stat_of(&m);
  for (std::uint32_t units = (due | due >> 1) & kGprPlaces; units != 0; units &= units - 1) {
    const auto [k, u, gpr] = place_of(std::countr_zero(units));
    const Gpr_sar_bypass_req_tag& f = m.fpr_sar_bypass_req[k][u][s];
    if (f.xtime == t && f.killme == 0 && (!kFourThreads || f.req_num <= 2)) {
      const int g = group_slot(f.traceg);
      auto& latches = m.fpr_side_latch[g];
      const int i = oldest_latch(latches, static_cast<int>(std::size(latches)), kFourThreads, f.source_num);
      if (i >= 0) claim(st, latches[i], f, false, k, u, g, i);
    }
    const Gpr_sar_bypass_req_tag& r = m.gpr_sar_bypass_req[k][u][s];
    if (r.xtime == t && r.killme == 0 && r.req_num <= 2) {
      const int g = group_slot(r.traceg);
      auto& latches = m.gpr_side_latch[g];
      const int i = oldest_latch(latches, static_cast<int>(std::size(latches)), true, 0);
      if (i < 0) return fail_unhandled();
      claim(st, latches[i], r, true, k, u, g, i);
    }
  }
}

namespace {

void cancel_sar_bypass(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = stat_of(&m);
  if (kFourThreads) return fail_unhandled();
  const std::int64_t next = now() + 1;
  for (int k = 0; k < kUnitKinds; ++k)
    for (int u = 0; u < kUnits; ++u)
      for (const bool gpr : {true, false}) {
        Gpr_sar_bypass_req_tag& r = request_table(m, gpr)[k][u][next & 15];
        if (r.xtime != next) continue;
        r.xtime = 0;
        if (amc_gate(st))
          std::fprintf(stderr, "BYPASS ARB CANCEL %s_sar_bypass_req[%d][%d][%d] by id %d -trace %d trace_grup %d at %f\n",
                       table_name(gpr), k, u, static_cast<int>(next), static_cast<int>(op->id),
                       static_cast<int>(op->trace), static_cast<int>(op->trace_grup), pass_time());
        count_event(st.AMC_stats, op->trace_grup, op->trace, gpr ? 59 : 60);
      }
}

// An issue of an op with a bypassed source, on unit kind `x` and unit `myside`.
void log_sar_bypass(Ctx c) {
  inst* op = c.data<inst>();
  stat_& st = stat_of(c.self<mapper>());
  constexpr int kAnyUnit[3] = {31, 26, 36};  // load-store, fixed-point, floating-point
  count_event(st.AMC_stats, op->trace_grup, op->trace, 25);
  if (op->x < 0 || op->x > 2) return fail_unhandled();
  const int any = kAnyUnit[op->x];
  count_event(st.AMC_stats, op->trace_grup, op->trace, any);
  count_event(st.AMC_stats, op->trace_grup, op->trace, any + 1 + static_cast<int>(op->myside));
}

const bool defined = define_method<&sar_bypass_arb>(mm::sar_bypass_arb_inst) &&
                     define_method<&set_sar_side_latch>(mm::set_sar_side_latch_inst) &&
                     define_method<&cancel_sar_bypass>(mm::cancel_sar_bypass_inst) &&
                     define_method<&log_sar_bypass>(mm::log_sar_bypass_inst);

}  // namespace
}  // namespace model
