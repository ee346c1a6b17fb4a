// The per-unit issue ports: each cycle the readiness scan resets every unit's
// port and runs setters that give it, from the ready counts, a kind of
// operation, a quad and a scan order. Among the setters run after one reset
// the first that assigns the port decides. None of them waits: each is a plain
// function, which the scan runs directly and which is its method's body.
#include <array>
#include <cstdio>
#include <iterator>
#include <utility>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/issue_ports.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {
namespace {

using namespace kernel;

// One step on the port of unit op.myside: a reset or a setter.
using PortStep = void (*)(mapper& m, inst& op);

constexpr std::int64_t kUnassigned = 5;

enum class Port { Lsu, Fxu, Fpu };

Issue_unit_control_lsu_tag& port_of(mapper& m, Port p, std::int64_t u) {
  switch (p) {
    case Port::Lsu:
      return m.issue_unit_control_lsu[u];
    case Port::Fxu:
      return m.issue_unit_control_fxu[u];
    default:
      return m.issue_unit_control_fpu[u];
  }
}

void assign(Issue_unit_control_lsu_tag& port, std::int64_t type, std::int64_t slot, std::int64_t scan) {
  port.type = type;
  port.slot = slot;
  port.scan = scan;
}

bool debug_on(const mapper& m) { return issue_gate(stat_of(m), 1); }

template <Port P>
void reset_port(mapper& m, inst& op) {
  Issue_unit_control_lsu_tag& port = port_of(m, P, op.myside);
  assign(port, kUnassigned, 0, 0);
  port.tr = 0;
}

// A pair setter: unit u serves quad a = u with bit 0 cleared or b = a + 1.
struct PairRule {
  Port port;
  std::int64_t type;
  std::int64_t scan;
  bool (*ready)(const mapper& m, std::int64_t quad, std::int64_t a);
  bool other_quad;  // with both quads ready: the quad the priority does not prefer
  bool fpu_priority;
  bool partner_rule;  // one ready quad: only while the even partner's LSU port is not of type 2
};

template <const PairRule& R>
void pair_setter(mapper& m, inst& op) {
  const std::int64_t u = op.myside;
  Issue_unit_control_lsu_tag& port = port_of(m, R.port, u);
  if (port.type != kUnassigned) return;
  const std::int64_t a = u & ~1LL, b = a + 1;
  op.a = a;
  op.b = b;
  const bool ready_a = R.ready(m, a, a), ready_b = R.ready(m, b, a);
  const std::int64_t p = R.fpu_priority ? (m.fpu_priority & 1) : m.fxls_priority;
  if (ready_a && ready_b) {
    assign(port, R.type, a + (R.other_quad ? 1 - p : p), R.scan);
  } else if (ready_a || ready_b) {
    if (R.partner_rule && m.issue_unit_control_lsu[a].type == 2) return;
    assign(port, R.type, ready_a ? a : b, R.scan);
  }
}

template <auto Table>
bool counted(const mapper& m, std::int64_t quad, std::int64_t) {
  return (m.*Table)[quad].count != 0;
}

constexpr PairRule kStoreLsu{Port::Lsu, 0, 0, counted<&mapper::store_issue_ready>, false, false, false};
constexpr PairRule kLsuLsu{Port::Lsu, 3, 0,
                           [](const mapper& m, std::int64_t q, std::int64_t a) {
                             return m.lsu_issue_ready[q][a].count != 0;
                           },
                           false, false, false};
constexpr PairRule kFxlsLsu{Port::Lsu, 2, 1, counted<&mapper::fxls_issue_ready>, true, false, false};
constexpr PairRule kFxlsLu{Port::Lsu, 2, 1, counted<&mapper::fxls_issue_ready>, false, false, true};
constexpr PairRule kLoadLu{Port::Lsu, 1, 0,
                           [](const mapper& m, std::int64_t q, std::int64_t) {
                             return m.load_issue_ready[q].count != 0 || m.lu_load_issue_ready[q].count != 0;
                           },
                           false, false, false};
constexpr PairRule kFxFxu{Port::Fxu, 0, 0, counted<&mapper::fxu_issue_ready>, false, false, false};
constexpr PairRule kFpFpu{Port::Fpu, 0, 0, counted<&mapper::fp_issue_ready>, false, true, false};

// The LSU's load port serves the quad the priority does not prefer: both
// quads when both have loads; one quad only when it is that quad and some load
// of the pair may also go to a load-only unit.
void load_issue_lsu(mapper& m, inst& op) {
  const std::int64_t u = op.myside;
  Issue_unit_control_lsu_tag& port = m.issue_unit_control_lsu[u];
  if (port.type != kUnassigned) return;
  const std::int64_t a = u & ~1LL, b = a + 1;
  op.a = a;
  op.b = b;
  if (debug_on(m))
    std::fprintf(stderr, "in load_issue_lsu[%d] a %d b %d at %f\n", static_cast<int>(u), static_cast<int>(a),
                 static_cast<int>(b), pass_time());
  const bool la = m.load_issue_ready[a].count != 0, lb = m.load_issue_ready[b].count != 0;
  const bool lu = m.lu_load_issue_ready[a].count != 0 || m.lu_load_issue_ready[b].count != 0;
  const std::int64_t p = m.fxls_priority;
  if (la && lb)
    assign(port, 1, a + 1 - p, 0);
  else if (la && p == 1 && lu)
    assign(port, 1, a, 0);
  else if (lb && p == 0 && lu)
    assign(port, 1, b, 0);
}

// A single-quad setter of the dwyn issue model: one ready count of unit u.
struct QuadRule {
  Port port;
  bool (*ready)(const mapper& m, std::int64_t u);
  std::int64_t type;
  std::int64_t quads;  // the slot is u mod quads
  std::int64_t scan;
};

template <const QuadRule& R>
void quad_setter(mapper& m, inst& op) {
  const std::int64_t u = op.myside;
  Issue_unit_control_lsu_tag& port = port_of(m, R.port, u);
  if (port.type == kUnassigned && R.ready(m, u)) assign(port, R.type, u % R.quads, R.scan);
}

constexpr QuadRule kLsuDwyn{Port::Lsu, [](const mapper& m, std::int64_t u) { return m.lsu_issue_ready[u][u].count != 0; },
                            3, 4, 0};
constexpr QuadRule kFxlsDwyn{Port::Lsu, [](const mapper& m, std::int64_t u) { return m.fxls_issue_ready[u].count != 0; },
                             2, 8, 1};
constexpr QuadRule kFxDwyn{Port::Fxu, [](const mapper& m, std::int64_t u) { return m.fxu_issue_ready[u].count != 0; }, 0,
                           8, 0};
constexpr QuadRule kFpDwyn{Port::Fpu, [](const mapper& m, std::int64_t u) { return m.fp_issue_ready[u].count != 0; }, 0,
                           4, 0};

// The dynamic fixed-point setter: even units take the first simple class.
void fx_issue_fxu_dwyn_dyn(mapper& m, inst& op) {
  const std::int64_t u = op.myside;
  Issue_unit_control_lsu_tag& port = m.issue_unit_control_fxu[u];
  if (port.type == kUnassigned) {
    op.a = u & ~1LL;
    op.b = op.a + 1;
    assign(port, u % 2 == 0 ? 1 : 0, u, 0);
  }
}

// A per-thread setter: from the unit's rotation pointer, the first thread
// with ready operations takes the port; the pointer moves to the thread after
// the one last tried.
struct ThreadRule {
  Port port;
  Count_tag (mapper::*ready)[8][CORVANE_THREADS == 1 ? 2 : CORVANE_THREADS];
  Tr_tag (mapper::*rotation)[8];
  std::int64_t type;
  std::int64_t scan;
  const char* line;
};

template <const ThreadRule& R>
void thread_setter(mapper& m, inst& op) {
  const std::int64_t u = op.myside;
  Issue_unit_control_lsu_tag& port = port_of(m, R.port, u);
  if (port.type != kUnassigned) return;
  // The thread count is 0 until the fetch unit's first cycle: count one thread.
  const std::int64_t n = stat_of(m).the_real_number_of_traces > 0 ? stat_of(m).the_real_number_of_traces : 1;
  Tr_tag& pointer = (m.*R.rotation)[u];
  const std::int64_t s = pointer.tr;
  std::int64_t t = s;
  op.b = s;
  for (;;) {
    op.a = t;
    if ((m.*R.ready)[u][t].count != 0) {
      assign(port, R.type, u, R.scan);
      port.tr = t;
      if (debug_on(m))
        std::fprintf(stderr, R.line, static_cast<int>(u), static_cast<int>(u), static_cast<int>(t),
                     static_cast<int>(s), pass_time());
      break;
    }
    t = (t + 1) % n;
    if (t == s) {
      op.a = t;  // every thread tried once: back at the start
      break;
    }
  }
  pointer.tr = (t + 1) % n;
}

constexpr ThreadRule kLsuThread{Port::Lsu, &mapper::lsu_issue_ready_tr, &mapper::last_lsu_issue, 3, 0,
                                "SET control_lsu[%d] type 3 slot %d scan 0 tr %d tog %d at %f\n"};
constexpr ThreadRule kFxlsThread{Port::Lsu, &mapper::fxlsu_issue_ready_tr, &mapper::last_fxlsu_issue, 2, 1,
                                 "SET control_lsu[%d] type 2 slot %d scan 1 tr %d tog %d at %f\n"};
constexpr ThreadRule kFxThread{Port::Fxu, &mapper::fxu_issue_ready_tr, &mapper::last_fxu_issue, 0, 0,
                               "SET control_fxu[%d] type 0 slot %d scan 0 tr %d tog %d at %f\n"};
constexpr ThreadRule kFpThread{Port::Fpu, &mapper::fpu_issue_ready_tr, &mapper::last_fpu_issue, 0, 0,
                               "SET control_fpu[%d] type 0 slot %d scan 0 tr %d tog %d at %f\n"};

namespace ids = methods::mapper;

struct Step {
  MethodId id;
  PortStep step;
  // A setter that, with every ready count zero, assigns nothing and writes
  // only the unit's quad pair to the scratch's a and b.
  bool pair_only_when_idle = false;
};

// Every step with the method whose body it is.
constexpr Step kSteps[] = {
    {ids::reset_issue_lsu_inst, &reset_port<Port::Lsu>},
    {ids::reset_issue_fxu_inst, &reset_port<Port::Fxu>},
    {ids::reset_issue_fpu_inst, &reset_port<Port::Fpu>},
    {ids::store_issue_lsu_inst, &pair_setter<kStoreLsu>, true},
    {ids::lsu_issue_lsu_inst, &pair_setter<kLsuLsu>, true},
    {ids::fxls_issue_lsu_inst, &pair_setter<kFxlsLsu>, true},
    {ids::load_issue_lsu_inst, &load_issue_lsu, true},
    {ids::fxls_issue_lu_inst, &pair_setter<kFxlsLu>, true},
    {ids::load_issue_lu_inst, &pair_setter<kLoadLu>, true},
    {ids::fx_issue_fxu_inst, &pair_setter<kFxFxu>, true},
    {ids::fp_issue_fpu_inst, &pair_setter<kFpFpu>, true},
    {ids::issue_lsu_dwyn_inst, &quad_setter<kLsuDwyn>},
    {ids::fxls_issue_lsu_dwyn_inst, &quad_setter<kFxlsDwyn>},
    {ids::fx_issue_fxu_dwyn_inst, &quad_setter<kFxDwyn>},
    {ids::fx_issue_fxu_dwyn_dyn_inst, &fx_issue_fxu_dwyn_dyn},
    {ids::fp_issue_fpu_dwyn_inst, &quad_setter<kFpDwyn>},
    {ids::issue_lsu_dwyn_tr_inst, &thread_setter<kLsuThread>},
    {ids::fxls_issue_lsu_dwyn_tr_inst, &thread_setter<kFxlsThread>},
    {ids::fx_issue_fxu_dwyn_tr_inst, &thread_setter<kFxThread>},
    {ids::fp_issue_fpu_dwyn_tr_inst, &thread_setter<kFpThread>},
};

// A step as the body of its method: the unit is the agent's data's myside.
template <PortStep S>
void step_method(Ctx c) {
  S(*c.self<mapper>(), *c.data<inst>());
}

template <std::size_t... I>
bool define_steps(std::index_sequence<I...>) {
  return (define_method<&step_method<kSteps[I].step>>(kSteps[I].id) && ...);
}

const bool defined = define_steps(std::make_index_sequence<std::size(kSteps)>{});

// The step of method `id`.
constexpr const Step* entry_of(MethodId id) {
  for (const Step& s : kSteps)
    if (s.id.index == id.index) return &s;
  return nullptr;
}

// The step that is the body of method `id`.
constexpr PortStep step_of(MethodId id) { return entry_of(id) ? entry_of(id)->step : nullptr; }

// The port phase, as data: per kind of unit the reset, the units visited, the
// units that run setters, whether a blocked unit is passed over, and the
// setters of an even and of an odd unit, named by method.
struct Kind {
  MethodId reset;
  int units;
  int setter_units;
  bool block_test;
  std::array<MethodId, 3> even;
  int even_count;
  std::array<MethodId, 3> odd;
  int odd_count;
};

struct PortSequence {
  Kind lsu, fxu, fpu;
};

constexpr MethodId kNone{-1};

// Sequence 1 runs in every build with a port phase; 2 to 5 are the
// alternative forms, selected by no build.
constexpr PortSequence kSequences[] = {
    {{ids::reset_issue_lsu_inst, 4, 4, true,
      {ids::store_issue_lsu_inst, ids::load_issue_lsu_inst, ids::fxls_issue_lsu_inst}, 3,
      {ids::load_issue_lu_inst, ids::fxls_issue_lu_inst, kNone}, 2},
     {ids::reset_issue_fxu_inst, 4, 4, true, {ids::fx_issue_fxu_inst, kNone, kNone}, 1, {}, 0},
     {ids::reset_issue_fpu_inst, 4, 4, true, {ids::fp_issue_fpu_inst, kNone, kNone}, 1, {}, 0}},
    {{ids::reset_issue_lsu_inst, 4, 4, true, {ids::issue_lsu_dwyn_inst, ids::fxls_issue_lsu_dwyn_inst, kNone}, 2,
      {ids::issue_lsu_dwyn_inst, ids::fxls_issue_lsu_dwyn_inst, kNone}, 2},
     {ids::reset_issue_fxu_inst, 4, 4, true, {ids::fx_issue_fxu_dwyn_inst, kNone, kNone}, 1,
      {ids::fx_issue_fxu_dwyn_inst, kNone, kNone}, 1},
     {ids::reset_issue_fpu_inst, 4, 4, true, {ids::fp_issue_fpu_dwyn_inst, kNone, kNone}, 1,
      {ids::fp_issue_fpu_dwyn_inst, kNone, kNone}, 1}},
    {{ids::reset_issue_lsu_inst, 4, 4, true, {ids::lsu_issue_lsu_inst, ids::fxls_issue_lsu_inst, kNone}, 2, {}, 0},
     {ids::reset_issue_fxu_inst, 4, 4, true, {ids::fx_issue_fxu_inst, kNone, kNone}, 1, {}, 0},
     {ids::reset_issue_fpu_inst, 4, 4, true, {ids::fp_issue_fpu_inst, kNone, kNone}, 1, {}, 0}},
    {{ids::reset_issue_lsu_inst, 8, 4, true, {ids::issue_lsu_dwyn_inst, kNone, kNone}, 1, {}, 0},
     {ids::reset_issue_fxu_inst, 8, 4, true, {ids::fx_issue_fxu_dwyn_inst, kNone, kNone}, 1,
      {ids::fx_issue_fxu_dwyn_inst, kNone, kNone}, 1},
     {ids::reset_issue_fpu_inst, 8, 4, true, {ids::fp_issue_fpu_dwyn_inst, kNone, kNone}, 1, {}, 0}},
    {{ids::reset_issue_lsu_inst, 8, 8, false, {ids::issue_lsu_dwyn_inst, kNone, kNone}, 1,
      {ids::issue_lsu_dwyn_inst, kNone, kNone}, 1},
     {ids::reset_issue_fxu_inst, 8, 8, false, {ids::fx_issue_fxu_dwyn_inst, kNone, kNone}, 1,
      {ids::fx_issue_fxu_dwyn_inst, kNone, kNone}, 1},
     {ids::reset_issue_fpu_inst, 8, 8, false, {ids::fp_issue_fpu_dwyn_inst, kNone, kNone}, 1,
      {ids::fp_issue_fpu_dwyn_inst, kNone, kNone}, 1}},
};

// The form of the port phase this build runs.
constexpr const PortSequence& kPortPhase = kSequences[0];

// Step S on unit u.
template <PortStep S>
void run_step(mapper& m, inst& op, std::int64_t u) {
  op.myside = u;
  S(m, op);
}

// The setters of an even or an odd unit of kind K, each resolved to its
// function when compiled, so that the phase calls (and may inline) it directly.
template <Kind K, bool Even>
void run_setters(mapper& m, inst& op, std::int64_t u) {
  constexpr const std::array<MethodId, 3>& steps = Even ? K.even : K.odd;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (run_step<step_of(steps[I])>(m, op, u), ...);
  }(std::make_index_sequence<Even ? K.even_count : K.odd_count>{});
}

template <class Block>
bool blocked(const Block (&table)[8][256], int unit, std::int64_t t) {
  return table[unit][t % 256].xtime == t;
}

// Whether unit u of kind K runs setters at cycle t: it has some, and it is
// not blocked (or the kind has no block test).
template <Kind K, class Block>
bool runs_setters(const Block (&block)[8][256], int u, std::int64_t t) {
  return u < K.setter_units && (u % 2 == 0 ? K.even_count : K.odd_count) > 0 &&
         !(K.block_test && blocked(block, u, t));
}

// One kind of unit of the port phase: each unit visited is reset, and an
// unblocked unit (or any, without the block test) runs its setters. True
// when some unit ran them. Out of line, so that an idle kind's way through
// the phase is a few lines of code.
template <Kind K, class Block>
[[gnu::noinline]] bool set_ports(mapper& m, inst& op, const Block (&block)[8][256]) {
  const std::int64_t t = issue::now();
  bool ran = false;
  for (int u = 0; u < K.units; ++u) {
    run_step<step_of(K.reset)>(m, op, u);
    if (!runs_setters<K>(block, u, t)) continue;
    ran = true;
    if (u % 2 == 0)
      run_setters<K, true>(m, op, u);
    else
      run_setters<K, false>(m, op, u);
  }
  return ran;
}

// Whether every setter of kind K writes only the quad pair when idle.
constexpr bool pair_only_when_idle(const Kind& k) {
  for (int i = 0; i < k.even_count; ++i)
    if (!entry_of(k.even[i])->pair_only_when_idle) return false;
  for (int i = 0; i < k.odd_count; ++i)
    if (!entry_of(k.odd[i])->pair_only_when_idle) return false;
  return true;
}
static_assert(pair_only_when_idle(kPortPhase.lsu) && pair_only_when_idle(kPortPhase.fxu) &&
                  pair_only_when_idle(kPortPhase.fpu),
              "an idle kind stands for setters that write only the quad pair when idle");

// Each unit's port of kind K reset; a loop, as its stores in full are six
// lines of code.
template <Kind K>
void reset_ports(mapper& m, inst& op) {
#pragma clang loop unroll(disable)
  for (int u = 0; u < K.units; ++u) run_step<step_of(K.reset)>(m, op, u);
}

// The last unit of kind K that runs setters at cycle t, or -1.
template <Kind K, class Block>
int last_setting_unit(const Block (&block)[8][256], std::int64_t t) {
  for (int u = K.units - 1; u >= 0; --u)
    if (runs_setters<K>(block, u, t)) return u;
  return -1;
}

// Kind K's part of the phase: an idle kind's ports are reset and its setters
// not run, as none would assign a port (each reads only the ready counts).
// True when some unit ran setters. The idle way in line, so that a cycle
// with every kind idle runs one stretch of code.
template <Kind K, class Block>
bool run_kind(mapper& m, inst& op, const Block (&block)[8][256], bool idle) {
  if (!idle) [[unlikely]]
    return set_ports<K>(m, op, block);
  reset_ports<K>(m, op);
  return false;
}

// What an idle kind's setters would have left of the scratch, where no later
// kind's setters overwrite it: their last unit's quad pair in a and b. True
// when kind K decides the pair: it ran setters, or is idle with a unit that
// runs them at cycle t.
template <Kind K, class Block>
bool leave_pair(inst& op, const Block (&block)[8][256], bool idle, bool ran, std::int64_t t) {
  if (!idle) return ran;
  const int u = last_setting_unit<K>(block, t);
  if (u < 0) return false;
  op.a = u & ~1;
  op.b = op.a + 1;
  return true;
}

}  // namespace

void run_port_phase(mapper& m, inst& op, UnitKinds idle) {
  const bool lsu = run_kind<kPortPhase.lsu>(m, op, m.block_lsu, idle.lsu);
  const bool fxu = run_kind<kPortPhase.fxu>(m, op, m.block_fxu, idle.fxu);
  const bool fpu = run_kind<kPortPhase.fpu>(m, op, m.block_fpu, idle.fpu);
  if (!idle.lsu && !idle.fxu && !idle.fpu) return;
  // From the last kind down, the first that decides: most cycles read one
  // block row, not eight.
  const std::int64_t t = issue::now();
  if (leave_pair<kPortPhase.fpu>(op, m.block_fpu, idle.fpu, fpu, t)) return;
  if (leave_pair<kPortPhase.fxu>(op, m.block_fxu, idle.fxu, fxu, t)) return;
  leave_pair<kPortPhase.lsu>(op, m.block_lsu, idle.lsu, lsu, t);
}

}  // namespace model::issue
