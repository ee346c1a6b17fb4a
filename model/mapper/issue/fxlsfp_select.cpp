// Two selections by age, which no agent runs. Each unit, under its LSU port's
// quad pair, finds the first waiting FX/LS entry and the first waiting FP/VSX
// place from the top of the queues down and issues the one dispatched
// earlier (a tie to FX/LS); after a failed check the searches go on where
// they stood. The second form looks only at the load-store half of the FX/LS
// queue. An unassigned port of the unit the caller names stops both.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fp_queue/fp_queue.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {
namespace {

using namespace kernel;
namespace ids = methods::mapper;

constexpr int kUnits = std::extent_v<decltype(mapper::issue_unit_control_lsu)>;
constexpr std::int64_t kNoIssue = 5;  // a port type that issues nothing

int w(std::int64_t v) { return static_cast<int>(v); }

bool debug_on(const mapper& m) { return issue_gate(stat_of(m), 1); }

// Unit u's blocks this cycle, by kind of unit.
bool blocked(const Block_fxu_tag (&blocks)[8][256], int u, std::int64_t cycle) {
  return blocks[u][cycle % 256].xtime == cycle;
}

// An FX/LS entry offered to the unit of a port with slot `slot`.
bool fx_candidate(const Fx_slot_tag& e, std::int64_t slot) {
  return held(e) && mailbox_of(e).go == kGoWaiting && e.slot / 2 == slot / 2;
}

// The FX/LS search of unit u from position w down: z and a (its dispatch
// cycle) name the candidate found; a is 0 for none.
Task<> fx_search(Ctx c, int u, bool both_halves) {
  const mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const std::int64_t cycle = issue::now(), slot = m.issue_unit_control_lsu[u].slot;
  for (;;) {
    const int p = static_cast<int>(s.w);
    const bool lsu_held = co_await test(methods::fx_unit::look_at_L1_prefetch_inst, m.cluster[u % 4].fxu);
    const bool lsu_blocked = !lsu_held && m.block_lsu[u][cycle % 256].xtime == cycle;
    if (lsu_blocked && debug_on(m)) std::fprintf(stderr, "Blocked issue on side %d at %f\n", u, pass_time());
    if (!lsu_held && !lsu_blocked && fx_candidate(fx_entry(m, 0, p), slot)) {
      s.z = 0;
      s.a = fx_entry(m, 0, p).tstamp;
      if (debug_on(m)) std::fprintf(stderr, "found fx_slot[0][%d] a %d on %f\n", p, w(s.a), pass_time());
    } else if (both_halves && !blocked(m.block_fxu, u, cycle) && fx_candidate(fx_entry(m, 1, p), slot)) {
      s.z = 1;
      s.a = fx_entry(m, 1, p).tstamp;
      if (debug_on(m)) std::fprintf(stderr, "found fx_slot[1][%d] a %d on %f\n", p, w(s.a), pass_time());
    }
    if (s.a != 0 || s.w == 0) co_return;
    --s.w;
  }
}

// The FP/VSX search of unit u from place v down: b (its dispatch cycle) names
// the candidate found, 0 for none.
void fp_search(const mapper& m, inst& s, int u) {
  const std::int64_t cycle = issue::now(), slot = m.issue_unit_control_lsu[u].slot;
  s.b = 0;
  for (;;) {
    const Fp_slot_tag& f = m.fp_slot[s.v];
    if (!blocked(m.block_fpu, u, cycle) && waiting(f) && f.slot / 2 == slot / 2) {
      s.b = f.tstamp;
      if (debug_on(m)) std::fprintf(stderr, "found fp_slot[%d] b %d on %f\n", w(s.v), w(s.b), pass_time());
    }
    if (s.b != 0 || s.v == 0) return;
    --s.v;
  }
}

// Unit u: the older candidate is checked until one issues or none is left.
Task<> serve(Ctx c, int u, bool with_fp) {
  const mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  s.myside = u;
  s.w = s.v = kFxPositions - 1;
  if (debug_on(m)) std::fprintf(stderr, "Issuing side %d at %f\n", u, pass_time());
  s.a = 0;
  for (;;) {
    co_await kernel::call<&fx_search>(c.object, u, with_fp);
    if (with_fp) {
      fp_search(m, s, u);
    } else {
      s.b = 0;
    }
    if (debug_on(m))
      std::fprintf(stderr, "Check age fx_slot[%d] a %d fp_slot[%d] b %d myside %d on %f\n", w(s.w), w(s.a), w(s.v),
                   w(s.b), u, pass_time());
    if (s.a == 0 && s.b == 0) {
      if (debug_on(m)) std::fprintf(stderr, "Non to issue myside %d on %f\n", u, pass_time());
      co_return;
    }
    if (s.a != 0 && (s.b == 0 || s.b >= s.a)) {
      s.mode = s.z;
      if (co_await test(ids::check_fxls_issue_inst, c.object)) co_return;
      s.a = 0;
      continue;
    }
    const MethodId check = is_vsx(m.fp_slot[s.v]) ? ids::check_vsx_issue_inst : ids::check_fp_issue_inst;
    if (co_await test(check, c.object) || s.v == 0) co_return;
    --s.v;
    s.a = 0;
  }
}

Task<> select_by_age(Ctx c, bool with_fp) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  m.testing_fx_ops_to_lsu = m.issueing_fx_ops_to_lsu = 0;
  const std::int64_t gate = s.myside;
  s.z = s.mode = s.myhalf = 0;
  if (gate < 0 || gate >= kUnits) co_await unhandled_value();
  if (m.issue_unit_control_lsu[gate].type == kNoIssue) {
    if (debug_on(m)) std::fprintf(stderr, "LSU/FXU/FPU %d SKIP ISSUE @ %f\n", w(gate), pass_time());
    co_return;
  }
  for (int u = 0; u < kUnits; ++u) {
    s.myhalf = u;
    co_await kernel::call<&serve>(c.object, u, with_fp);
  }
  s.myhalf = kUnits;
}

Task<> schedule_fxlsfp_new(Ctx c) { co_await kernel::call<&select_by_age>(c.object, true); }
Task<> schedule_fxlsfp_new2(Ctx c) { co_await kernel::call<&select_by_age>(c.object, false); }

const bool defined = define_method<&schedule_fxlsfp_new>(ids::schedule_fxlsfp_new_inst) &&
                     define_method<&schedule_fxlsfp_new2>(ids::schedule_fxlsfp_new2_inst);

}  // namespace
}  // namespace model::issue
