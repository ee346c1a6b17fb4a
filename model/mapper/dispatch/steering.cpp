// Steering at the decode pipe: each operation gets a side (sides 2k and 2k + 1
// form pair k, which feeds half k of the unified issue queue), a fixed-point
// side and a slot, recorded in its dispatch-group member.
#include "kernel/method.hpp"
#include "kernel/parm_replace.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/op_kinds.hpp"
#include "model/mapper/dispatch/process_callees.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kUnset = 999;
constexpr std::int64_t kRandomPairCode = 93;  // a 0/1 draw from random stream 93
constexpr std::int64_t kCyclesPerDraw = 8;    // the one-thread start pair is drawn every eighth steering cycle

Uniq_steering_tag& own_entry(mapper& map, const inst& op) { return map.uniq_steering[op.groop_slot % 6]; }
Uniq_steering_tag& partner_entry(mapper& map, const inst& op) { return map.uniq_steering[(op.groop_slot + 3) % 6]; }

// The partner slot must not have been steered to the same pair in this cycle.
void check_conflict(mapper& map, const inst& op) {
  const Uniq_steering_tag& p = partner_entry(map, op);
  if (p.xtime != dispatch::now() || p.side / 2 != op.myside / 2) return;
  std::fprintf(stderr, "ERROR: steering conflict - Inst id %d trace %d trace_grup %d groop_slot %d", w(op.id),
               w(op.trace), w(op.trace_grup), w(op.groop_slot));
  std::fprintf(stderr, " access %d myside %d myfxside %d myslot %d at %f\n", w(op.access), w(op.myside),
               w(op.myfxside), w(op.myslot), pass_time());
  stop_run();
}

void record(mapper& map, const inst& op) { own_entry(map, op) = {dispatch::now(), op.myside}; }

// Two and eight threads: the pair follows the thread group.
[[maybe_unused]] void steer_by_group(mapper& map, inst& op) {
  const std::int64_t g = op.trace_grup;
  const std::int64_t u = unit_class(op);
  if (u == 1 && !fx_write_kind(op) && !spr_move_kind(op)) {
    op.myside = 0;
  } else if (u == 8 || vector_or_fp_kind(op)) {
    op.myside = g != 0 ? 2 : 0;
    record(map, op);
    check_conflict(map, op);
  } else if (fixed_point_kind(op)) {
    op.myside = g != 0 ? g % 2 + 2 : 0;
    check_conflict(map, op);
  }
}

// One thread: the cycle's first steering renews the toggle record; the start
// pair balances the pairs' counts of the last cycle and is drawn at random
// every eighth cycle (at once after a loop start).
void print_toggle(const mapper& map, const inst& op, const char* when) {
  std::fprintf(stderr, "id %d trace %d saw %s[0] %d and ", w(op.id), w(op.trace), when,
               w(map.uniq_toggle_side[0].count));
  std::fprintf(stderr, "[1] %d counts last cycle toggle", w(map.uniq_toggle_side[1].count));
  std::fprintf(stderr, " %d at %f\n", w(map.next_gen_side), pass_time());
}

void renew_toggle(mapper& map, const stat_& st, const inst& op) {
  const std::int64_t now = dispatch::now();
  if (map.uniq_toggle_tstamp == now) return;
  const bool lines = debug(st, st.issue_debug != 0);
  if (lines) print_toggle(map, op, "");
  if (has(op.issue_flag, 0x1000)) {
    if (lines)
      std::fprintf(stderr, "FORCE TOGGLE id %d trace %d and %f\n", w(op.id), w(op.trace), pass_time());
    map.uniq_toggle_same_count = kCyclesPerDraw;
  }
  ++map.uniq_toggle_same_count;
  if (map.uniq_toggle_same_count < kCyclesPerDraw) {
    if (map.uniq_toggle_side[0].count != map.uniq_toggle_side[1].count)
      map.next_gen_side = map.uniq_toggle_side[0].count > map.uniq_toggle_side[1].count ? 1 : 0;
  } else {
    std::int64_t draw = kRandomPairCode;
    T_parm_replace(&draw);
    map.next_gen_side = draw;
    map.uniq_toggle_same_count = 0;
  }
  if (lines) print_toggle(map, op, "end ");
  map.uniq_toggle_lastt = map.next_gen_side;
  map.uniq_toggle_count = 0;
  map.uniq_toggle_side[0].count = map.uniq_toggle_side[1].count = 0;
  map.uniq_toggle_tstamp = now;
}

[[maybe_unused]] void steer_one_thread(mapper& map, const stat_& st, inst& op) {
  renew_toggle(map, st, op);
  const std::int64_t u = unit_class(op);
  if (u == 1) op.myside = 0;
  if (u != 8 && !fixed_point_kind(op) && !vector_or_fp_kind(op)) return;
  const std::int64_t now = dispatch::now();
  Uniq_steering_tag& e = own_entry(map, op);
  const Uniq_steering_tag& p = partner_entry(map, op);
  if (e.xtime == now) {
    op.myside = e.side;
  } else {
    op.myside = p.xtime == now ? (p.side + 2) % 4 : 2 * map.next_gen_side;
    ++map.uniq_toggle_count;
    ++map.uniq_toggle_side[op.myside / 2].count;
    map.next_gen_side = 1 - map.next_gen_side;
    e = {now, op.myside};
  }
  check_conflict(map, op);
}

// Four threads: sides 0 and 1; the first op of a side in a decode cycle is
// marked (issue_flag bit 3).
void count_side(Count_tag& side, inst& op) {
  if (++side.count == 1) op.issue_flag |= 0x8;
}

[[maybe_unused]] void steer_four_threads(mapper& map, inst& op) {
  const std::int64_t now = dispatch::now();
  const std::int64_t u = unit_class(op);
  if (u == 1 && !fixed_point_kind(op)) {
    op.myside = 0;
  } else if (u == 8) {
    op.myside = op.vmx_sub_type == 4 ? 1 : op.trace_grup % 2;
    if (has(op.etype, 0x30) && !has(op.issue_flag, 0x40)) {
      map.last_fpu_side = map.next_fpu_side;
      map.fp_store_time = now;
      map.next_fpu_side = (op.myside + 1) % 2;
    }
    count_side(map.ls_side_count[op.myside], op);
  } else if (fixed_point_kind(op)) {
    op.myside = op.trace_grup % 2;
    count_side(map.fx_side_count[op.myside], op);
  } else if (u == 2) {
    op.myside = map.next_fpu_side;
    map.next_fpu_side = 1 - map.next_fpu_side;
    if (map.fp_store_time == now) {
      map.fp_store_time = 0;
      map.next_fpu_side = map.last_fpu_side;
    }
    if ((op.etype & (0x8 | 0x80 | 0x2000 | 0x8000000)) == 0) op.myside = 0;
    count_side(map.fp_side_count[op.myside], op);
  }
}

}  // namespace

void assign_units(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return;
  mapper& map = *d.map;
  inst& op = *d.op;
  const bool as_load_store = lsu_fixed_point(op, d.st->use_lsu_only);
  if (as_load_store) op.access = 1;
  op.myslot = op.myfxside = kUnset;
  if constexpr (kOneThread)
    steer_one_thread(map, *d.st, op);
  else if constexpr (kFourThreads)
    steer_four_threads(map, op);
  else
    steer_by_group(map, op);
  if (op.myslot == kUnset) op.myslot = op.myside;
  if (op.myfxside == kUnset) op.myfxside = op.myside;
  if (as_load_store) op.access = 2;
  Op_tag& m = d.group()->op[op.op_number];
  m.my_side = op.myside;
  m.my_slot = op.myslot;
  if (debug(*d.st, d.st->issue_debug != 0)) {
    std::fprintf(stderr,
                 "assign_units return - Inst id %d trace %d trace_grup %d groop_slot %d image %08x arch %d "
                 "access %d flags %08x",
                 w(op.id), w(op.trace), w(op.trace_grup), w(op.groop_slot), static_cast<unsigned>(op.image),
                 w(op.arch_id), w(op.access), static_cast<unsigned>(op.issue_flag));
    std::fprintf(stderr, " etpye %08x myside %d myfxside %d myslot %d", static_cast<unsigned>(op.etype),
                 w(op.myside), w(op.myfxside), w(op.myslot));
    std::fprintf(stderr, " expType %d expSeq %d expMax %d fxu %d opcode %d ext %d at %f\n",
                 w(op.expand_type), w(op.expand_seq), w(op.expand_max), w(op.fxu), w(op.opcode), w(op.opcode_ext),
                 pass_time());
  }
}

// Vector steering of the four-thread build; the other builds leave the
// operation as steered.
void assign_vsx_units(Ctx c) {
  if constexpr (kFourThreads) {
    Dispatch d(c.object, c.agent_data);
    mapper& map = *d.map;
    inst& op = *d.op;
    if (!vector_op(op)) return;
    const std::int64_t e = op.etype;
    const auto toggle = [&map] {
      const std::int64_t side = map.next_fpu_side;
      map.next_fpu_side = 1 - side;
      return side;
    };
    if (has(e, 0x400)) {
      if (has(e, 0x4000000)) op.myside = 0;
      if (has(e, 0x2000000)) op.myside = op.myslot = toggle();
    }
    if (has(e, 0x800)) op.myside = 1;
    if (has(e, 0x40)) op.myside = 0;
    if (has(e, 0x8000)) {
      if (has(e, 0x2000)) op.myside = toggle();
      if (has(e, 0x8000000)) op.myside = 1;
    }
    if ((e & (0x400 | 0x800 | 0x40 | 0x8000)) == 0) op.myside = 0;
    count_side(map.fp_side_count[op.myside], op);
  }
}

// A dispatch reject leaves the steering as it is.
void reset_units(Ctx) {}

void steer_op(Ctx c) {
  run_built_here<methods::mapper::assign_units_inst, &assign_units>(c);
  if (failed()) return;
  run_built_here<methods::mapper::assign_vsx_units_inst, &assign_vsx_units>(c);
  if (failed()) return;
  run_built_here<methods::mapper::log_units_inst, &log_units>(c);
}

namespace {

// The half with fewer operations placed in the unified queue.
void pick_best_side(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  d.op->myside = d.map->unified_queue_count[0].count < d.map->unified_queue_count[1].count ? 0 : 1;
}

const bool defined = define_method<&assign_units>(methods::mapper::assign_units_inst) &&
                     define_method<&assign_vsx_units>(methods::mapper::assign_vsx_units_inst) &&
                     define_method<&reset_units>(methods::mapper::reset_units_inst) &&
                     define_method<&pick_best_side>(methods::mapper::pick_best_side_inst);

}  // namespace
}  // namespace model
