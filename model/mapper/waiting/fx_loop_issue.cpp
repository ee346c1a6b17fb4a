// The FX/LS wait loop's issue bookkeeping: the operation was selected, and
// goes to the unit method of its kind on the side the issue code names.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::waiting {

using namespace kernel;
using namespace operands;

namespace {

// A target entry that already carries this class keeps it: set_targets_class never overwrites it.
constexpr std::int64_t kLongLatencyClass = 25;

void set_targets_class(const inst& op, std::int64_t producer_class) {
  for (int j = 0, n = filled_targets(op); j < n; ++j) {
    Rename_entry_tag& t = *entry_of(op.write[j].rename);
    if (t.written_from_unit != kLongLatencyClass) t.written_from_unit = producer_class;
  }
}

// The load-to-use latency of a load on the load-store side.
std::int64_t load_latency(const mapper& map, const inst& op) {
  const stat_& st = stat_of(map);
  const auto* dcache = deref<L1Dcache>(map.dcache);
  // Indexed by myside, so the side must be decoded from the issue code first. With four threads,
  // no extra cache cycles, idrel_lsu_pipe nonzero and extra_lsu_load_stage 0 the sum is 4;
  // idrel_lsu_pipe at 0 makes it 5.
  return dcache->extra_cache_access_cycles[op.myside].cyc + (kFourThreads ? 4 : 5) + (st.idrel_lsu_pipe == 0 ? 1 : 0) +
         (st.extra_lsu_load_stage != 0 ? 1 : 0) + map.dwyn_extra_cache_access_cycle;
}

}  // namespace

void begin_issue(mapper& map, inst& op) {
  stat_& st = stat_of(map);
  check_mailbox(map, op, "issue");
  if (shows(st, st.issue_debug != 0)) {
    // stage carries the issue code only for this print and goes back to 0 after it.
    op.stage = mailbox_of(op)->go;
    std::fprintf(stderr, "ISSUE FROM AWAIT_FX - id %d trace %d retry_issue %d go %d at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.retry_issue), as_int(op.stage), time_now());
    op.stage = 0;
  }
  const Cycle now = cycle();
  // Ids 256 apart share a slot (44 and 300 both take slot 44), so the id is stored beside the
  // cycle to tell whose issue it is.
  map.iop_issued[op.trace][op.id % 256] = {op.id, word(now)};
  if (map.last_ntf_not_issued[op.trace].iid == op.id) map.last_ntf_not_issued[op.trace].iid = 0;
  if (op_kind(op.etype) != kBranchKind) {
    // 1 only for an issue in the cycle right after dispatch: dispatched at 100, an issue at 101
    // gives 1 and one at 102 gives 0.
    const std::int64_t next_cycle = now == cyc(op.cycle_dispatched) + 1 ? 1 : 0;
    for (int j = 0, n = filled_targets(op); j < n; ++j) entry_of(op.write[j].rename)->lvl_1_bypass = next_cycle;
  }
  ++st.uniq_issue[op.trace].count;
}

void take_issue_code(mapper& map, inst& op) {
  const stat_& st = stat_of(map);
  Mail_tag& mail = *mailbox_of(op);
  op.myhalf = mail.half;
  const std::int64_t go = mail.go;
  // The tens of the code pick the route and the rest is the side: 1 and 11 both give side 1, while
  // 21 gives side 1 with fx_on_lsu set. From 20 up only sides 0 to 3 exist, so 24 stops the run.
  if (go < 10) {
    op.myside = go;
  } else if (go < 20) {
    op.myside = go - 10;
  } else {
    op.myside = go - 20;
    if (op.myside > 3) {
      std::fprintf(stderr, "ERROR: myside > 3 id %d trace %d myside %d at %f\n", as_int(op.id), as_int(op.trace),
                   as_int(op.myside), time_now());
      java_exit(time_now());
    }
    op.fx_on_lsu = 1;
    if (op.fxu == 1) set_targets_class(op, 0);
  }
  if (mail.should_fail != 0 && st.load_chain_debug >= 2) {
    op.should_fail = 1;
    mail.should_fail = 0;
  } else {
    op.should_fail = 0;
  }
  op.reject_me = mail.reject_him;
  const bool print_dep = shows(st, st.load_chain_debug != 0);
  if (op.fxu == 0 && op.access == 1) {
    // Must follow the decoding of myside above, which load_latency uses as an index.
    op.w = load_latency(map, op);
    op.u = 1;
    if (print_dep)
      std::fprintf(stderr, "+ id %d trace %d calling set_dep_load_write from fx_await load with w = %d at %f\n",
                   as_int(op.id), as_int(op.trace), as_int(op.w), time_now());
  } else {
    op.u = 0;
    if (print_dep)
      std::fprintf(stderr, "+ id %d trace %d calling set_dep_load_write from fx_await non-load at %f\n", as_int(op.id),
                   as_int(op.trace), time_now());
  }
}

void end_issue(mapper& map, inst& op) {
  if (op.id <= 699999999) op_milestone(8, op);
  map.cmpl[op.cmpl_index].finished[op.op_number].itime = word(cycle());
  // The half is folded in only now, since load_latency needs the bare side; clearing myhalf keeps
  // it from being counted twice.
  op.myside += op.myhalf;
  op.myhalf = 0;
}

}  // namespace model::waiting
