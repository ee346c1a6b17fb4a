// Whether a newly dispatched operation is fit for the dispatch bypass: no
// predicated short branch, no serialisation, real reorder queue entries held
// long enough (also by a store's address partner), and no source written by
// an operation of its own or the previous dispatch group dispatched in the
// last cycle.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/waiting/issue_rules.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::waiting {
namespace {

using namespace kernel;
using namespace operands;

constexpr std::int64_t kFromFxLoop = 0, kFromFpLoop = 1;
constexpr int kSlots = 112;

void refusal(const stat_& st, const inst& op, const char* why) {
  if (shows(st, st.issue_debug != 0))
    std::fprintf(stderr, "id %d trace %d no dsp_bypass %s at %f\n", as_int(op.id), as_int(op.trace), why, time_now());
}

// The FX/LS store's address partner in half 0 of the queue (its slot index in
// `a`, found in `b`); stops the run when the store's own slot is gone.
void fx_store_partner(const mapper& map, inst& op) {
  op.b = 0;
  if (!kFourThreads && op.opcode == 62 && op.opcode_ext == 2 && op.expand_seq == 3) {
    for (int i = 0; i < kSlots; ++i) {
      const Fx_slot_tag& s = fx_entry(map, 1, i);
      if (s.iid + 2 == op.id && s.sub_iid + 2 == op.sub_id && s.trace_iss == op.trace) {
        op.a = i;
        op.b = 1;
        return;
      }
    }
    return;
  }
  for (int i = 0; i < kSlots; ++i) {
    const Fx_slot_tag& s = fx_entry(map, 1, i);
    if (s.iid == op.id && s.sub_iid == op.sub_id && s.trace_iss == op.trace) {
      op.a = i;
      op.b = fx_entry(map, 0, i).iid + 1 == op.id ? 1 : 0;
      return;
    }
  }
  std::fprintf(stderr, "10 fx issue slot dispeared id %d trace %d at %f\n", as_int(op.id), as_int(op.trace),
               time_now());
  java_exit(time_now());
}

bool real_store(const Fx_slot_tag& s, Cycle now) { return real_entry(s.srq_used, s.srq_used_time, kRealSrqLimit, now); }

// A source written by an operation of the same or the previous dispatch
// group dispatched in this cycle or the one before.
bool depends_on_neighbour(const inst& op, Cycle now) {
  for (int k = 0, n = filled_sources(op); k < n; ++k) {
    const Rename_entry_tag& r = *entry_of(op.read[k].rename);
    if (cyc(r.dsp_cycle) > now - 2 && r.dtag_wid != 0 && cyc(op.dtag) - cyc(r.dtag_wid) <= 1) return true;
  }
  return false;
}

bool check_dsp_bypass(Ctx c) {
  const auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  const stat_& st = stat_of(*map);
  const Cycle now = cycle();
  if (op->bcp8 != 0) return false;
  if (op->serialize != 0 && op->serialize != 1) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  if (op->serialize == 1) {
    refusal(st, *op, "serialize");
    return false;
  }
  if (op->x == kFromFxLoop && op->access == 2) {
    fx_store_partner(*map, *op);
    if (op->b == 1 && !real_store(fx_entry(*map, 0, op->a), now)) {
      refusal(st, *op, "no_real_srq");
      return false;
    }
  }
  if (op->x == kFromFpLoop && op->access == 2) {
    for (int i = 0; i < kSlots; ++i) {
      const Fx_slot_tag& s = fx_entry(*map, 0, i);
      if (s.iid + 1 != op->id || s.trace_iss != op->trace) continue;
      op->x = i;
      if (!real_store(s, now)) {
        refusal(st, *op, "no_real_srq");
        return false;
      }
      break;
    }
  }
  if (op->access == 1 && !real_entry(op->lrq_used, op->lrq_used_time, kRealLrqLimit, now)) {
    refusal(st, *op, "no_real_lrq");
    return false;
  }
  if (op->uses_a_srq == 1 && !real_entry(op->srq_used, op->srq_used_time, kRealSrqLimit, now)) {
    refusal(st, *op, "no_real_srq");
    return false;
  }
  if (depends_on_neighbour(*op, now)) {
    refusal(st, *op, "depend");
    return false;
  }
  return true;
}

const bool defined = define_method<&check_dsp_bypass>(methods::mapper::check_dsp_bypass_inst);

}  // namespace
}  // namespace model::waiting
