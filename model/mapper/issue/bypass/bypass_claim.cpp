// The dispatch-bypass claim: in its dispatch cycle an op writes its place in
// the bypass log for the third cycle after it, with an order field per kind
// of unit work it could take (0 claimed, 999 not). Four threads have no
// bypass.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/bypass/bypass_log.hpp"
#include "model/mapper/issue/bypass/claimed_places.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::issue::bypass {
namespace {

using namespace kernel;

constexpr std::int64_t kAnyLoad = 0x100000;  // etype bits of a load by the pipes it may use
constexpr std::int64_t kLsuLoad = 0x1000;
constexpr std::int64_t kLuLoad = 0x100;

// The claim's debug lines name the place by its target cycle.
struct Claim {
  const inst& op;
  const stat_& st;
  std::int64_t half, target;

  void line(const char* what) const {
    if (issue_gate(st))
      std::fprintf(stderr, "id %d trace %d %s dsp_bypass_log[%d][%d][%d] at %f\n", w(op.id), w(op.trace), what,
                   w(half), w(target), w(op.op_number), pass_time());
  }
  // Claims an order field; the wide mode names each claim.
  void take(std::int64_t& field, const char* name) const {
    field = 0;
    if (st.use_lsu_only >= 2) line(name);
  }
};

// Loads, store address generation and fixed-point work on the load-store
// pipes told apart by access.
void claim_by_access(Dsp_bypass_log_tag& e, const inst& op, const Claim& claim) {
  if (op.fxu == 0 && op.access == 1) {
    claim.take(e.any_load_order, "any_load_order");
    const std::int64_t target_class = op.reg_write_A / 100;
    e.lsu_load_order = target_class == 1 || target_class == 8 ? kNone : 0;
  } else {
    e.any_load_order = kNone;
    e.lsu_load_order = op.fxu == 0 && op.access == 0 ? 0 : kNone;
  }
  e.stagen_order = op.fxu == 0 && op.access == 0 ? 0 : kNone;
  // This mode claims no LU-only load and no store data: the fields must not
  // keep a claim or rank of the place's earlier use.
  e.lu_load_order = kNone;
  e.stdata_order = kNone;
}

// The same told apart by the etype bits of the load kinds; a later bit
// overrides an earlier one.
void claim_by_etype(Dsp_bypass_log_tag& e, const inst& op, const Claim& claim) {
  const bool load = (op.etype & (kAnyLoad | kLsuLoad | kLuLoad)) != 0 && op.fxu == 0 &&
                    (op.access == 1 || (op.opcode == 31 && op.opcode_ext == 179));
  claim.line(load ? "load" : "not a load");
  e.any_load_order = e.lsu_load_order = e.lu_load_order = kNone;
  if (load) {
    struct Kind {
      std::int64_t bit;
      std::int64_t Dsp_bypass_log_tag::*field;
      const char* name;
    };
    static constexpr Kind kKinds[] = {{kAnyLoad, &Dsp_bypass_log_tag::any_load_order, "any_load_order"},
                                      {kLsuLoad, &Dsp_bypass_log_tag::lsu_load_order, "lsu_load_order"},
                                      {kLuLoad, &Dsp_bypass_log_tag::lu_load_order, "lu_load_order"}};
    for (const Kind& k : kKinds)
      if ((op.etype & k.bit) != 0) {
        e.any_load_order = e.lsu_load_order = e.lu_load_order = kNone;
        claim.take(e.*k.field, k.name);
      }
  }
  e.stagen_order = kNone;
  if ((op.etype & kLsuLoad) != 0 && op.fxu == 0 && op.access == 0) claim.take(e.stagen_order, "stagen_order");
  e.stdata_order = kNone;
  if (op.access == 2) claim.take(e.stdata_order, "stdata_order");
}

bool log_dsp_bypass(Ctx c) {
  if constexpr (kFourThreads) return true;
  mapper& m = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  const stat_& st = stat_of(m);
  if (!has_place(op)) return true;  // no place: the op's test refuses the bypass
  const std::int64_t t = issue::now() + kDelay, j = t % kRows, h = op.myside / 2;
  m.dsp_bypass_master[j].xtime = t;
  if (issue_gate(st, 5))
    std::fprintf(stderr, "LOG sched_dsp_bypass id %d trace %d dsp_bypass_log[%d][%d][%d].xtime at %f\n", w(op.id),
                 w(op.trace), w(h), w(j), w(op.op_number), pass_time());
  Dsp_bypass_log_tag& e = place_of(m, op, t);
  if (e.xtime == t) {
    std::fprintf(stderr, "ERROR: id %d trace %d found dsp_bypass_log[%d][%d][%d] is taken by id %d trace %d at %f\n",
                 w(op.id), w(op.trace), w(h), w(j), w(op.op_number), w(e.iid), w(e.ttrace), pass_time());
    java_exit(pass_time());
  }
  const std::int64_t unit = unit_class(op.etype);
  e = Dsp_bypass_log_tag{};
  e.xtime = t;
  note_claim(m, h, t, op.op_number);
  e.iid = op.id;
  e.ttrace = op.trace;
  e.ffxu = op.fxu;
  e.fpu_op = unit == 0 || unit == 2 ? 1 : 0;
  e.aaccess = op.access;
  e.iissue_flag = op.issue_flag;
  e.mmyside = op.myside;
  e.mmyslot = op.myslot;
  e.ccycle_dispatch = op.cycle_dispatched;
  e.blocked = (op.issue_flag & 0x20) != 0 ? 1 : 0;
  e.uuniq_order = op.uniq_order;
  const Claim claim{op, st, h, t};
  if (e.fpu_op == 1) {
    e.any_load_order = e.lsu_load_order = e.lu_load_order = e.fxu_order = e.simple_fx_order = e.stdata_order =
        e.stagen_order = kNone;
    e.fpu_order = 0;
    claim.line("fpu_order");
    return true;
  }
  e.fpu_order = kNone;
  e.fxu_order = e.simple_fx_order = kNone;
  if (op.fxu == 1 && (op.issue_flag & 0x200) == 0) {
    claim.take(e.fxu_order, "fxu_order");
    if (test_built_here<methods::mapper::test_fx_issue_2_ls_inst, &waiting::simple_fixed_point<1>>(c, c.object))
      claim.take(e.simple_fx_order, "simple_fx_order");
    if (kernel::failed()) return false;
  }
  if (st.use_lsu_only < 2)
    claim_by_access(e, op, claim);
  else
    claim_by_etype(e, op, claim);
  claim.line("claimed");
  return true;
}

const bool defined = define_method<&log_dsp_bypass>(methods::mapper::log_dsp_bypass_inst);

}  // namespace
}  // namespace model::issue::bypass
