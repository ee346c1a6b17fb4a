// The deadlock breakers that favour a thread's oldest unfinished operation:
// repeat counts of the next-to-finish operation per thread, the machine-wide
// holds they set, and the next-to-complete requests; plus two debug dumps.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "model/mapper/waiting/ntf_hold_release.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::waiting {
namespace {

using namespace kernel;
using namespace operands;

// The member slot of the oldest unfinished member of the operation's GCT
// entry (left in `w`); stops the run when every member has finished.
// Returns true when the operation is that member.
bool is_ntf(const mapper& map, inst& op, bool waiting) {
  const Finished_tag* members = map.cmpl[op.cmpl_index].finished;
  int oldest = -1;
  for (int k = 0; k < 32; ++k) {
    const std::uint64_t done = cyc(members[k].done);
    if (done != 0 && (oldest < 0 || done < cyc(members[oldest].done))) oldest = k;
  }
  if (oldest < 0) {
    if (waiting)
      std::fprintf(stderr, "NO CMPL.FINSHED? (waiting) - id %d trace %d at %f\n", as_int(op.id), as_int(op.trace),
                   time_now());
    else
      std::fprintf(stderr, "NO CMPL.FINSHED? - id %d trace %d retry_issue %d at %f\n", as_int(op.id), as_int(op.trace),
                   as_int(op.retry_issue), time_now());
    java_exit(time_now());
  }
  op.w = oldest;
  return members[oldest].done == op.id;
}

// Counts one more event of the operation; returns the count.
std::int64_t repeat(Last_ntf_reject_tag& r, const inst& op) {
  if (r.iid == op.id) return ++r.count;
  r.iid = op.id;
  return r.count = 1;
}

bool ntf_of_ntc_group(const mapper& map, inst& op, bool waiting) {
  return in_ntc_group(map, op) && is_ntf(map, op, waiting);
}

void print_ntf(const stat_& st, const inst& op) {
  if (shows(st, st.issue_debug > 1))
    std::fprintf(stderr, "I AM NTF - id %d trace %d retry_issue %d at %f\n", as_int(op.id), as_int(op.trace),
                 as_int(op.retry_issue), time_now());
}

// A rejected next-to-finish operation that keeps coming back sets the issue hold.
void check_ntf(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  stat_& st = stat_of(*map);
  if (!ntf_of_ntc_group(*map, *op, false)) return;
  print_ntf(st, *op);
  const std::int64_t count = repeat(map->last_ntf_reject[op->trace], *op);
  const bool hold = kFourThreads ? (op->retry_issue_type & (8 | 16)) != 0 || count > 3 : count > 23;
  op->w = hold ? 1 : 0;
  if (!hold) return;
  if (shows(st, st.issue_debug != 0))
    std::fprintf(stderr, "SET NTF ISSUE HOLD - id %d trace %d retry_issue %d j %d at %f\n", as_int(op->id),
                 as_int(op->trace), as_int(op->retry_issue), as_int(op->j), time_now());
  if (map->block_issue_id != 0) ++st.NTF[12].count;
  ++st.NTF[13].count;
  map->block_issue_id = op->id;
  map->block_issue_trace = op->trace;
}

// The next-to-finish operation held back twice by a taken result bus sets the
// issue stall.
void check_delay5_ntf(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  stat_& st = stat_of(*map);
  if (!ntf_of_ntc_group(*map, *op, false)) return;
  print_ntf(st, *op);
  const bool stall = repeat(map->last_delay5_ntf_reject[op->trace], *op) > 1;
  op->w = stall ? 1 : 0;
  if (!stall) return;
  if (shows(st, st.issue_debug != 0))
    std::fprintf(stderr, "SET NTF ISSUE STALL - id %d trace %d retry_issue %d at %f\n", as_int(op->id),
                 as_int(op->trace), as_int(op->retry_issue), time_now());
  if (map->stall_issue_id != 0) ++st.NTF[7].count;
  ++st.NTF[8].count;
  map->stall_issue_id = op->id;
  map->stall_issue_trace = op->trace;
}

}  // namespace

// The next-to-finish operation waiting 32 cycles in a row sets the result-bus
// exemption; true exactly when this call set it.
bool check_ntf_waiting(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  stat_& st = stat_of(*map);
  if (!ntf_of_ntc_group(*map, *op, true)) return false;
  if (shows(st, st.issue_debug != 0))
    std::fprintf(stderr, "I AM NTF (waiting) - id %d trace %d at %f\n", as_int(op->id), as_int(op->trace), time_now());
  const bool exempt = repeat(map->last_ntf_not_issued[op->trace], *op) > 31;
  op->w = exempt ? 1 : 0;
  if (!exempt) return false;
  if (shows(st, st.issue_debug != 0))
    std::fprintf(stderr, "SET NTF NO RESULT BUS CEHCK - id %d trace %d at %f\n", as_int(op->id), as_int(op->trace),
                 time_now());
  if (map->no_check_bus_issue_id != 0) ++st.NTF[2].count;
  ++st.NTF[3].count;
  map->no_check_bus_issue_id = op->id;
  map->no_check_bus_issue_trace = op->trace;
  return true;
}

namespace {

// Counts a reject of any member of the thread's next-to-complete group; the
// FX/LS router turns a high count into an issue lock.
void check_ntc_please(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  const stat_& st = stat_of(*map);
  if (!in_ntc_group(*map, *op)) return;
  Last_ntc_reject_tag& r = map->last_ntc_reject[op->trace];
  if (in_ntc_group(*map, *op, r.gtag)) {
    ++r.count;
    if (cyc(op->gtag) < cyc(r.gtag)) r.gtag = op->gtag;
  } else {
    r.iid = op->id;
    r.gtag = op->gtag;
    r.count = 1;
  }
  r.tstamp = word(cycle());
  op->a = r.count;
  if (shows(st, st.issue_debug != 0)) {
    std::fprintf(stderr, "I AM NTC PLEASE REJECT - id %d trace %d gtag %d retry_issue %d count %d at %f\n",
                 as_int(op->id), as_int(op->trace), as_int(op->gtag), as_int(op->retry_issue), as_int(op->a),
                 time_now());
  }
}

// An agent: the branch information queues of every thread, for a hung thread.
Task<> print_biqs_all(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  for (std::int64_t tr = 0; tr < map->the_real_number_of_traces; ++tr) {
    op->trace = tr;
    co_await call(methods::ifetch_unit::print_biqs_i_inst, map->traces[tr].ifu);
  }
}

// The held fixed-point and load-store issue entries; nothing in the model calls it.
void print_fxu(Ctx c) {
  const auto* map = c.self<mapper>();
  for (const Issue_fxu_tag& e : map->issue_fxu)
    if (e.iid != 0)
      std::fprintf(stderr, " hold fxu id %d type %8x access %d\n", as_int(e.iid), as_int(e.etype), as_int(e.access));
  for (const Issue_fxu_tag& e : map->issue_lsu)
    if (e.iid != 0)
      std::fprintf(stderr, " hold lsu id %d type %8x access %d\n", as_int(e.iid), as_int(e.etype), as_int(e.access));
}

const bool defined = define_method<&check_ntf>(methods::mapper::check_ntf_inst) &&
                     define_method<&check_delay5_ntf>(methods::mapper::check_delay5_ntf_inst) &&
                     define_method<&check_ntf_waiting>(methods::mapper::check_ntf_waiting_inst) &&
                     define_method<&check_ntc_please>(methods::mapper::check_ntc_please_inst) &&
                     define_method<&clear_ntf_issue_hold<inst>>(methods::mapper::clear_ntf_issue_hold_inst) &&
                     define_method<&print_biqs_all>(methods::mapper::print_biqs_all_inst) &&
                     define_method<&print_fxu>(methods::mapper::print_fxu_inst);

}  // namespace
}  // namespace model::waiting
