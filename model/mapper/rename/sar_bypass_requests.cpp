// The SAR bypass request protocol of an op's sources: a pending request is
// granted when its slot still holds it in its due cycle, a source may find its
// value in a side latch, and the sources still without their value post new
// requests for 8 or more cycles ahead. The `stat` words tempx (requests
// needed, then posted), tempy (grant tests), tempa and tempb (GPR and FPR
// sources served; 1000 per posted request) count one call.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/sar_due_marks.hpp"
#include "model/mapper/rename/sar_sources.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;
namespace mm = methods::mapper;

// Moves each SAR-read source of an op between three states held in its swap_requested: 0 for no
// request, 2 for a posted one and 3 for served; a source in kSwapAsked keeps that state
// throughout. check_bypass_amc first tests grants and latches while counting the sources left
// without a value, then may run a second pass that posts requests, which a later call tests in
// their due cycle. reset_bypass_amc and setup_bypass_amc act on the same states, taking sources
// back to 0. With kFourThreads the states still change, but no request slot is written or tested.
constexpr std::int64_t kPosted = 1000;

// The sources up to the first empty record, with their entries.
template <class F>
void for_each_source(inst& op, F f) {
  for (int k = 0; k < kSources; ++k) {
    Rename_entry_tag* e = source_entry(op, k);
    if (e == nullptr) return;
    f(k, *e);
  }
}

// Binds one mapper and op for the length of a call. The counters live in the mapper's stat record
// and not in the object, so the separate instance that post_request builds adds to the same
// totals.
class Requests {
 public:
  Requests(mapper& m, inst& op) : m_(m), op_(op), st_(stat_of(&m)) {}

  // The source number a request or a latch carries for source counter c.
  std::int64_t source_num(std::int64_t c) const { return op_.access == 2 ? 2 : c; }

  std::int64_t& served(bool gpr) { return gpr ? st_.tempa : st_.tempb; }

  template <class... Values>
  void print(const char* what, const char* rest, Values... values) const {
    if (amc_gate(st_)) print_op_line(what, op_, rest, values...);
  }

  void print_slot(const char* what, const char* table, bool gpr, std::int64_t cycle, std::int64_t num,
                  std::int64_t reg) const {
    print(what, "%s%s_sar_bypass_req[%d][%d][%d] num %d reg %d at %f\n", table, gpr ? "gpr" : "fpr",
          static_cast<int>(unit_kind(op_)), static_cast<int>(op_.myside), static_cast<int>(cycle),
          static_cast<int>(num), static_cast<int>(reg));
  }

  // Whether the request slot of this cycle holds the source's granted request.
  bool granted(bool gpr, std::int64_t reg) {
    // The table covers 16 cycles and wraps: cycles 92 and 108 both use slot 12. The xtime
    // comparison below is what tells a request due now from one left by an earlier round.
    const Gpr_sar_bypass_req_tag& slot = request_table(m_, gpr)[unit_kind(op_)][op_.myside][now() & 15];
    // A GPR request is matched by the op's id alone, an FPR request by its register. A slot with
    // killme set is never a grant, even in its due cycle.
    return slot.xtime == now() && slot.ttrace == op_.trace && slot.killme == 0 &&
           (gpr ? slot.iid == op_.id : slot.rreg == reg);
  }

  // A source in state 0 looks for its value in a side latch of its group.
  void search_latches(Inst_read_tag& source, const Rename_entry_tag& e) {
    const bool gpr = gpr_file(e);
    const std::int64_t reg = e.arch_reg;
    const int g = group_slot(op_.trace_grup);
    const Fpr_side_latch_tag* latches = gpr ? m_.gpr_side_latch[g] : m_.fpr_side_latch[g];
    const int n = static_cast<int>(gpr ? std::size(m_.gpr_side_latch[g]) : std::size(m_.fpr_side_latch[g]));
    int best = -1;
    for (int i = 0; i < n; ++i) {
      const Fpr_side_latch_tag& l = latches[i];
      if (l.ttrace != op_.trace || l.rreg != reg) continue;
      // A GPR latch must belong to this very op. An FPR latch must carry the same source number,
      // which is read through op.c, so the caller has to keep op.c on the source under test;
      // four-thread mode drops that condition.
      if (gpr ? l.iid != op_.id : !kFourThreads && l.source_num != source_num(op_.c)) continue;
      // The latest tstamp wins, and on a tie the higher index, because of the >=.
      if (best < 0 || l.tstamp >= latches[best].tstamp) best = i;
    }
    if (best < 0) return;
    const Fpr_side_latch_tag& l = latches[best];
    const char* name = gpr ? "gpr" : "fpr";
    // Only the newest match is checked for expiry, with no return to an older one. An expiry of 0
    // means none is set; a latch expiring at 50 still hits in cycle 50 and misses in 51.
    if (l.tstamp_expire != 0 && l.tstamp_expire < now()) {
      if (amc_gate(st_))
        std::fprintf(stderr,
                     "EXPIRED hit on %s_side_latch[%d][%d].tstamp %d - id %d -trace %d trace_grup %d trace_grup_vsx %d "
                     "reg %d at %f\n",
                     name, static_cast<int>(op_.trace_grup), best, static_cast<int>(l.tstamp),
                     static_cast<int>(op_.id), static_cast<int>(op_.trace), static_cast<int>(op_.trace_grup),
                     static_cast<int>(op_.trace_grup_vsx), static_cast<int>(reg), pass_time());
      return;
    }
    // Takes back the increment both callers make just before the search, so a latch hit leaves the
    // count of needed requests unchanged.
    --st_.tempx;
    ++served(gpr);
    count_event(st_.AMC_stats, op_.trace_grup, op_.trace, gpr ? 61 : 62);
    op_milestone(831, op_);
    source.swap_requested = kServed;
    if (amc_gate(st_))
      std::fprintf(stderr,
                   "SWAP_REQUESTED ?->3 hit %s_side_latch[%d][%d] - id %d -trace %d trace_grup %d trace_grup_vsx %d "
                   "reg %d at %f\n",
                   name, static_cast<int>(op_.trace_grup), best, static_cast<int>(op_.id),
                   static_cast<int>(op_.trace), static_cast<int>(op_.trace_grup), static_cast<int>(op_.trace_grup_vsx),
                   static_cast<int>(reg), pass_time());
  }

  // The first pass over a SAR-read source; false for a state outside 0 to 3.
  bool test(Inst_read_tag& source, const Rename_entry_tag& e) {
    const bool gpr = gpr_file(e);
    if (!kFourThreads && op_.fx_on_lsu == 1) {
      // The source drops any pending or served state here without a look at slots or latches; only
      // a swap already asked for survives.
      if (source.swap_requested != kSwapAsked) source.swap_requested = kNoRequest;
      op_milestone(823, op_);
      served(gpr) += kPosted;
      st_.tempx += kPosted;
      return true;
    }
    switch (source.swap_requested) {
      case kSwapAsked:
        return true;
      case kNoRequest:
        ++st_.tempx;
        search_latches(source, e);
        return true;
      case kServed:
        // In four-thread mode a served source stays served. Otherwise it falls through as state 2,
        // so a grant from an earlier call does not carry over and must be found again in the
        // present cycle.
        if (kFourThreads) {
          op_milestone(825, op_);
          print("SWAP_REQUESTED 3", "at %f\n");
          return true;
        }
        print("SWAP_REQUESTED 3->2 test arb grant", "reg %d at %f\n", static_cast<int>(e.arch_reg));
        source.swap_requested = kBypassAsked;
        [[fallthrough]];
      case kBypassAsked:
        // Four-thread mode takes a posted request as served at the next test, with no grant check.
        if (kFourThreads) {
          source.swap_requested = kServed;
          op_milestone(825, op_);
          print("SWAP_REQUESTED 2->3", "at %f\n");
          return true;
        }
        ++st_.tempy;
        if (granted(gpr, e.arch_reg)) {
          ++served(gpr);
          op_milestone(825, op_);
          source.swap_requested = kServed;
          print_slot("SWAP_REQUESTED 2->3", "", gpr, now(), st_.tempy, e.arch_reg);
        } else {
          print_slot("SWAP_REQUESTED 2->0", "failed check ", gpr, now(), st_.tempy, e.arch_reg);
          // A missed grant makes the source count as needing a request again, unless a side latch
          // supplies the value in the same call.
          source.swap_requested = kNoRequest;
          ++st_.tempx;
          search_latches(source, e);
        }
        return true;
      default:
        return false;
    }
  }

  // The bounds keep out totals that include a 1000 for a posted request. A total of 2 is printed
  // and enters the histogram, 6 is only printed, and 1001 does neither.
  void count_served() {
    for (const bool gpr : {false, true}) {
      const std::int64_t n = served(gpr);
      if (n >= 2 && n <= 999) print(gpr ? "multi source bypass gpr" : "multi source bypass fpr", "tot %d at %f\n", static_cast<int>(n));
      if (n >= 1 && n <= 4) count_event(gpr ? st_.NUM_GPR_SOURCE_HISTO : st_.NUM_FPR_SOURCE_HISTO, 2, op_.trace, static_cast<int>(n));
    }
  }

 private:
  mapper& m_;
  inst& op_;
  stat_& st_;
};

// The second pass: posts a request for source k in state 0 or 3, due in the
// cycle after the requests already posted (the first 8 cycles ahead).
void post_request(Ctx c, int k) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(&m);
  Requests r(m, op);
  Inst_read_tag& source = op.read[k];
  const Rename_entry_tag& e = *source_entry(op, k);
  const bool gpr = gpr_file(e);
  if (kFourThreads) {
    if (source.swap_requested == kServed) {
      op_milestone(825, op);
      r.print("SWAP_REQUESTED 3", "at %f\n");
    } else {
      r.served(gpr) += kPosted;
      source.swap_requested = kBypassAsked;
      r.print("SWAP_REQUESTED 0->2", "reg %d at %f\n", static_cast<int>(e.arch_reg));
    }
    return;
  }
  if (source.swap_requested == kServed) {
    r.print("SWAP_REQUESTED 3->0 make arb grant", "reg %d at %f\n", static_cast<int>(e.arch_reg));
    // A served source gives up its value and asks again, passing through 0 to 2 within this call.
    source.swap_requested = kNoRequest;
  }
  r.served(gpr) += kPosted;
  source.swap_requested = kBypassAsked;
  op.reg = e.arch_reg;
  r.print("SWAP_REQUESTED 0->2", "reg %d at %f\n", static_cast<int>(op.reg));
  // tempx is the number already posted in this pass. At cycle 100 the first request is due at 108
  // in slot 12 and the second at 109 in slot 13, so each gets its own slot.
  const std::int64_t xtime = now() + 8 + st.tempx;
  op_milestone(824, op);
  run_now<mm::amc_hash_inst>(m.moi);
  // Returns before the slot is written; check_bypass_amc tests the same failure and ends its loop.
  if (failed()) return;
  const std::int64_t bank = sar_bank(gpr ? kGprClass : kFprClass, op.reg, op.w);
  // The unsigned cast turns a negative difference into a huge number, which is not early. With
  // dispatch at 100 and stage 2, cycle 106 gives 4 and is early, while 107 gives 5 and is not.
  ++st.tempx;
  // A request within 4 cycles of the op's dispatch cannot be granted.
  const bool early = static_cast<std::uint64_t>(now() - op.cycle_dispatched - op.stage) <= 4;
  request_table(m, gpr)[unit_kind(op)][op.myside][xtime & 15] = {
      xtime,  op.id,    op.trace, gpr ? op.trace_grup : op.trace_grup_vsx, r.source_num(op.c), early ? 1 : 0,
      op.reg, st.tempx, bank};
  // Must accompany the slot write, since readers of the marks pass over a place whose bit is
  // clear. If this mapper's marks are not known yet the call does nothing, and the next look
  // learns the place from its xtime.
  SarDueMarks::posted(m, unit_kind(op), op.myside, gpr, xtime & 15);
  r.print("BYPASS ARB REQ", "%s_sar_bypass_req[%d][%d][%d] num %d reg %d bank %d at %f\n", gpr ? "gpr" : "fpr",
          static_cast<int>(unit_kind(op)), static_cast<int>(op.myside), static_cast<int>(xtime),
          static_cast<int>(st.tempx), static_cast<int>(op.reg), static_cast<int>(bank));
}

void check_bypass_amc(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = stat_of(&m);
  Requests requests(m, *op);
  st.tempx = st.tempy = st.tempa = st.tempb = 0;
  op->c = 0;
  bool handled = true;
  for_each_source(*op, [&](int k, Rename_entry_tag& e) {
    if (handled && sar_read(e)) handled = requests.test(op->read[k], e);
    // Advances for sources not read from the SAR too, so that op->c equals k whenever test reads
    // it through source_num.
    ++op->c;
  });
  // An unknown state ends the call before anything is posted and leaves swap_req_max as it was.
  if (!handled) return fail_unhandled();
  if (st.tempx == 0 || st.tempx > kPosted) {
    op->swap_req_max = 1;
  } else {
    requests.print("NEED TO MAKE NEW REQUEST", "at %f\n");
    // From here tempx counts posted requests; starting at 0 puts the first one 8 cycles ahead.
    st.tempx = 0;
    // The op's own field is the loop counter because post_request takes the source number from it.
    for (op->c = 0; op->c < kSources; ++op->c) {
      const Rename_entry_tag* e = source_entry(*op, static_cast<int>(op->c));
      if (e == nullptr) break;
      const std::int64_t state = op->read[op->c].swap_requested;
      // Served sources are not skipped. If one source was granted and another missed, both post
      // new requests outside four-thread mode, due in consecutive cycles.
      if (!sar_read(*e) || state == kSwapAsked || state == kBypassAsked) continue;
      post_request(c, static_cast<int>(op->c));
      if (failed()) return;
    }
    // Four-thread posts do not raise tempx, so the value stored is 0 there.
    op->swap_req_max = st.tempx;
  }
  requests.count_served();
}

// Touches only served sources; one with a request still pending keeps state 2.
void reset_bypass_amc(Ctx c) {
  inst* op = c.data<inst>();
  const stat_& st = stat_of(c.self<mapper>());
  for_each_source(*op, [&](int k, Rename_entry_tag& e) {
    if (!sar_read(e) || op->read[k].swap_requested != kServed) return;
    op->read[k].swap_requested = kNoRequest;
    if (amc_gate(st)) print_op_line("SWAP_REQUESTED 3->0", *op, "at %f\n");
  });
}

// True only when some source has a request pending, none was served, and the op is not on the
// fx_on_lsu path, which counts only outside four-thread mode. Here tempx and tempy are flags for
// pending and served, not counts.
bool setup_bypass_amc(Ctx c) {
  inst* op = c.data<inst>();
  stat_& st = stat_of(c.self<mapper>());
  st.tempx = st.tempy = 0;
  bool handled = true;
  for_each_source(*op, [&](int k, Rename_entry_tag& e) {
    std::int64_t& state = op->read[k].swap_requested;
    if (!handled || !sar_read(e) || state == kSwapAsked || state == kNoRequest) return;
    if (state == kBypassAsked) {
      st.tempx = 1;
      if (amc_gate(st)) print_op_line("FORCE BYPASS ISSUE", *op, "at %f\n");
    } else if (state == kServed) {
      st.tempy = 1;
      state = kNoRequest;
      if (amc_gate(st)) print_op_line("RESET BYPASS REQUEST", *op, "at %f\n");
    } else {
      handled = false;
    }
  });
  if (!handled) {
    fail_unhandled();
    return false;
  }
  // One served source is enough to cancel the pending ones: states 2 and 3 together set both
  // flags, and the loop below takes the remaining 2 back to 0 and the result is false.
  if (st.tempy == 0 && (kFourThreads || op->fx_on_lsu != 1)) return st.tempx == 1;
  for_each_source(*op, [&](int k, Rename_entry_tag& e) {
    if (sar_read(e) && op->read[k].swap_requested != kSwapAsked) op->read[k].swap_requested = kNoRequest;
  });
  op_milestone(826, *op);
  return false;
}

// The initialiser registers the three methods as a side effect, and && stops at the first
// registration that returns false.
const bool defined = define_method<&check_bypass_amc>(mm::check_bypass_amc_inst) &&
                     define_method<&reset_bypass_amc>(mm::reset_bypass_amc_inst) &&
                     define_method<&setup_bypass_amc>(mm::setup_bypass_amc_inst);

}  // namespace
}  // namespace model
