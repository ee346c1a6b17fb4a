// A second FX/LS selection, which no agent runs: a tour of two passes, the
// eight load-store units and then the eight fixed-point units, each unit
// taking the first entry of its port's quad pair from the top of the queue
// down whose check passes. An entry that failed earlier in the cycle is
// offered again.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_issue_mail.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {
namespace {

using namespace kernel;
namespace ids = methods::mapper;

constexpr int kUnits = std::extent_v<decltype(mapper::issue_unit_control_lsu)>;
constexpr std::int64_t kFxOnLsu = 0x200;  // issue_flag: a fixed-point op that may take a load-store unit

int w(std::int64_t v) { return static_cast<int>(v); }

bool debug_on(const mapper& m) { return issue_gate(stat_of(m), 1); }

void unit_line(const mapper& m, const char* unit, int u, const char* what) {
  if (debug_on(m)) std::fprintf(stderr, "%s%d %s @ %f\n", unit, u, what, pass_time());
}

// An entry not yet issued, offered or failed earlier in the cycle.
bool offered(const Fx_slot_tag& e) {
  if (!held(e)) return false;
  const std::int64_t go = mailbox_of(e).go;
  return go == kGoWaiting || go == kGoFailed;
}

// Whether the offered entry fits the port's kind in the pass (mode 0
// load-store, 1 fixed-point).
bool kind_fits(Ctx, const Fx_slot_tag* e, const Issue_unit_control_lsu_tag* port, std::int64_t mode) {
  const bool fx_on_lsu = (e->issue_flag & kFxOnLsu) != 0;
  if (mode != 0) {
    if (fx_on_lsu) return false;
    if (const int fits = fx_port_fits(port->type, e->simple_op); fits >= 0) return fits == 1;
  } else {
    switch (port->type) {
      case 0:
        return e->access_fx == 0;
      case 1:
        return e->access_fx == 1 && (kFourThreads || !fx_on_lsu);
      case 3:
        return true;
      default:
        break;
    }
  }
  fail_unhandled();
  return false;
}

// Offers fx_slot[z][p] to the unit when it fits; true when it issued.
Task<bool> offer(Ctx c, const Issue_unit_control_lsu_tag* port, int p) {
  const mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const Fx_slot_tag* e = &fx_entry(m, s.z, p);
  if (!offered(*e) || e->slot / 2 != port->slot / 2) co_return false;
  if (!co_await kernel::test<&kind_fits>(c.object, e, port, s.mode)) co_return false;
  s.w = p;
  co_return co_await test(ids::check_fxls_issue_inst, c.object);
}

// Unit u's turn in the current pass.
Task<> serve(Ctx c, int u) {
  const mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  const std::int64_t cycle = issue::now();
  const bool load_store = s.mode == 0;
  s.myhalf = s.myside = u;
  s.z = s.mode;
  if (debug_on(m))
    std::fprintf(stderr, "Top of grand_tour mode %d z %d myhalf %d myside %d on %f\n", w(s.mode), w(s.z),
                 w(s.myhalf), w(s.myside), pass_time());
  if (load_store && co_await test(methods::fx_unit::look_at_L1_prefetch_inst, m.cluster[u % 4].fxu))
    co_return unit_line(m, "LSU", u, "prefetch No ISSUE");
  if (load_store && m.block_lsu[u][cycle % 256].xtime == cycle) co_return unit_line(m, "LSU", u, "BLOCK ISSUE");
  if (!load_store && m.block_fxu[u][cycle % 256].xtime == cycle) co_return unit_line(m, "FXU", u, "BLOCK ISSUE");
  const Issue_unit_control_lsu_tag* port = load_store ? &m.issue_unit_control_lsu[u] : &m.issue_unit_control_fxu[u];
  if (debug_on(m))
    std::fprintf(stderr, "Issuing side %d lsu/fxu %d mode %d type %d slot %d order %d tr %d at %f\n", u, w(s.z),
                 w(s.mode), w(port->type), w(port->slot), w(port->scan), w(port->tr), pass_time());
  if (port->type == 5) co_return unit_line(m, load_store ? "LSU" : "FXU", u, "SKIP ISSUE");
  if (load_store && port->type == 2) co_return unit_line(m, "LSU", u, "DEFER to FXLS ISSUE");
  for (int p = kFxPositions - 1; p >= 0; --p) {
    if (co_await kernel::test<&offer>(c.object, port, p)) co_return;
    // In the load-store pass a fixed-point op marked for the LSUs may take it.
    const Fx_slot_tag& fx = fx_entry(m, 1, p);
    if (!load_store || !offered(fx) || (fx.issue_flag & kFxOnLsu) == 0) continue;
    s.z = 1;
    const bool issued = co_await kernel::test<&offer>(c.object, port, p);
    s.z = 0;
    if (issued) co_return;
  }
}

Task<> schedule_fxls_new(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& s = *c.data<inst>();
  m.testing_fx_ops_to_lsu = m.issueing_fx_ops_to_lsu = 0;
  s.z = s.mode = s.myhalf = 0;
  for (const std::int64_t mode : {0, 1}) {
    s.mode = mode;
    for (int u = 0; u < kUnits; ++u) co_await kernel::call<&serve>(c.object, u);
  }
  s.myhalf = 0;
}

const bool defined = define_method<&schedule_fxls_new>(ids::schedule_fxls_new_inst);

}  // namespace
}  // namespace model::issue
