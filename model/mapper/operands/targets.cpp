// Publication and withdrawal of an operation's results: the timing stamps of
// its target rename entries, which its dependants' source tests read, and the
// condition-register signal of an operation marked bcp8 10.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/mapper/operands/result_stamps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::operands {
namespace {

using namespace kernel;

// A shadow move produces nothing through its targets.
constexpr std::int64_t kShadowMoveMark = 0x40000;
constexpr std::int64_t kSignalBranch = 10;
// The tag the load and store-address pipes give an access across a double word.
constexpr std::int64_t kCrossesDoubleWord = 4;

// The cycle from which the operation's result can be taken.
Cycle write_cycle(const mapper& map, const inst& op, Cycle now) {
  const stat_& st = stat_of(map);
  Cycle written = now;
  if (op.opcode == 31 && (op.opcode_ext == 595 || op.opcode_ext == 627 || op.opcode_ext == 659)) written += 4;
  // This assigns where the other steps add, so it replaces the 4 cycles above: at cycle 100 a
  // cracked operation gets 101, not 105. The delays below still come on top.
  if (op.cracked_to_1 != 0) written = now + 1;
  // Address 0 means that no instruction is being delayed, so an operation at address 0 never
  // matches.
  if (st.track_pc_addr2 != 0 && st.track_pc_addr2 == op.iaddr) {
    written += cyc(st.track_pc_delay2);
    if (shows(st, st.issue_debug > 3))
      std::fprintf(stderr, "id %d trace %d iaddr %d matched PC at %f\n", as_int(op.id), as_int(op.trace),
                   as_int(op.iaddr), time_now());
  }
  if (map.use_lsqa != 0 && map.lsqa_dw_misalligned != 0 && op.lsqa_ls_tag == kCrossesDoubleWord) written += 1;
  return written;
}

// Stamps each filled target entry with both the present cycle and the cycle from write_cycle. The
// signal goes first, and if it fails the method returns false before any target is stamped. A
// shadow move returns true with neither touched.
bool set_targets(Ctx c) {
  const auto* map = c.self<mapper>();
  const auto* op = c.data<inst>();
  if ((op->issue_flag & kShadowMoveMark) != 0) return true;
  if (op->bcp8 == kSignalBranch) {
    run_now<methods::mapper::set_signal_inst>(c.object);
    if (failed()) return false;
  }
  const stat_& st = stat_of(*map);
  if (shows(st, st.issue_debug > 5))
    std::fprintf(stderr, "Set_targets id %d trace %d at %f\n", as_int(op->id), as_int(op->trace), time_now());
  const Cycle now = cycle();
  for (int j = 0, n = filled_targets(*op); j < n; ++j) {
    stamp_result(*entry_of(op->write[j].rename),
                 {word(now), word(write_cycle(*map, *op, now)), unit_of_side(op->myside), op->fx_on_lsu});
  }
  return true;
}

// Takes back what set_targets published, behind the same two tests, so that the signal and the
// stamps are withdrawn for the same operations that set them.
bool unset_targets(Ctx c) {
  const auto* map = c.self<mapper>();
  const auto* op = c.data<inst>();
  if ((op->issue_flag & kShadowMoveMark) != 0) return true;
  if (op->bcp8 == kSignalBranch) {
    run_now<methods::mapper::unset_signal_inst>(c.object);
    if (failed()) return false;
  }
  const stat_& st = stat_of(*map);
  if (shows(st, st.issue_debug > 5))
    std::fprintf(stderr, "unset_targets id %d trace %d at %f\n", as_int(op->id), as_int(op->trace), time_now());
  // The record is kept per thread, so its type counts only if it names this operation; otherwise
  // the delay is 0. recently_withdrawn reads it: for an entry with `written_from_unit` 0 and no
  // extra side cycle, a value withdrawn at cycle 100 with delay 0 is recent through cycle 103, and
  // with delay 5 through cycle 105.
  const Load_reject_type_tag& last_reject = map->load_reject_type[op->trace];
  const std::int64_t delay = last_reject.iid == op->id ? last_reject.ttype : 0;
  for (int j = 0, n = filled_targets(*op); j < n; ++j) {
    Rename_entry_tag& t = *entry_of(op->write[j].rename);
    // The write time must be saved before `written` is cleared below, as 0 there is what marks the
    // producer as not having written.
    t.old_written = t.written;
    t.unset_time = word(cycle());
    t.unset_delay_load = delay;
    t.written = 0;
  }
  return true;
}

// Stamps (or clears) the signal of the first condition-register source.
bool mark_signal(Ctx c, std::int64_t stamp) {
  const inst& op = *c.data<inst>();
  for (int k = 0, n = filled_sources(op); k < n; ++k) {
    Rename_entry_tag& r = *entry_of(op.read[k].rename);
    // Only the first source in the condition-register pool is marked; later ones keep their signal
    // as it was.
    if (r.raw_reg == kCrPool) {
      r.signal_t = stamp;
      return true;
    }
  }
  // An operation that reaches the signal methods must have a condition-register source: without
  // one the run ends here instead of returning false.
  std::fprintf(stderr, " set_signal: id %d no cr reg t %f \n", as_int(op.id), time_now());
  java_exit(time_now());
}

bool set_signal(Ctx c) { return kernel::invoke<&mark_signal>(c.object, word(cycle())); }
bool unset_signal(Ctx c) { return kernel::invoke<&mark_signal>(c.object, std::int64_t{0}); }

// For a load whose data returns from a miss: when its targets' values start.
bool set_targets_lsu_start(Ctx c) {
  const inst& op = *c.data<inst>();
  const auto* held = static_cast<const LMQ_tag*>(op.lmq_slot_held.addr);
  // An operation that holds no LMQ slot counts as not fast.
  const std::int64_t fast = held != nullptr && held->lsu_start_fast == 1 ? 1 : 0;
  for (int j = 0, n = filled_targets(op); j < n; ++j) {
    Rename_entry_tag& t = *entry_of(op.write[j].rename);
    // The start lies two cycles ahead: a call at cycle 100 stamps 102.
    t.lsu_start_time = word(cycle() + 2);
    t.lsu_start_parent = fast;
  }
  return true;
}

// Sets one field of every target entry.
template <std::int64_t Rename_entry_tag::*Field, std::int64_t Value>
bool set_each_target(Ctx c) {
  const inst& op = *c.data<inst>();
  for (int j = 0, n = filled_targets(op); j < n; ++j) entry_of(op.write[j].rename)->*Field = Value;
  return true;
}

// Looks at the operation's sources, not its targets: true at the first source entry that carries
// the `delay5` mark, false if none does or no source is filled.
bool check_targets_delay5(Ctx c) {
  const inst& op = *c.data<inst>();
  for (int k = 0, n = filled_sources(op); k < n; ++k)
    if (entry_of(op.read[k].rename)->delay5 != 0) return true;
  return false;
}

// The methods are registered while this constant is initialised. The chain stops at the first
// define_method that yields false, which would leave those after it undefined.
const bool defined =
    define_method<&set_targets>(methods::mapper::set_targets_inst) &&
    define_method<&unset_targets>(methods::mapper::unset_targets_inst) &&
    define_method<&set_signal>(methods::mapper::set_signal_inst) &&
    define_method<&unset_signal>(methods::mapper::unset_signal_inst) &&
    define_method<&set_targets_lsu_start>(methods::mapper::set_targets_lsu_start_inst) &&
    define_method<&set_each_target<&Rename_entry_tag::written_from_unit, 16>>(methods::mapper::set_targets_L1_5_inst) &&
    define_method<&set_each_target<&Rename_entry_tag::written_from_unit, 0>>(methods::mapper::set_targets_nest_inst) &&
    define_method<&set_each_target<&Rename_entry_tag::delay5, 1>>(methods::mapper::set_targets_delay5_inst) &&
    define_method<&check_targets_delay5>(methods::mapper::check_targets_delay5_inst);

}  // namespace
}  // namespace model::operands
