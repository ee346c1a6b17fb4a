// The swap's final step (T + 5), all in one cycle: a valid record of the
// register's last swap answers for it; a queued castout of the register or a
// busy cache row cancels the swap; a hit in the cache answers with the rename
// entry that holds the value. On a miss the least recent way is the victim:
// its value is copied into the SAR, and the rename entry that held it (or,
// for an empty way or a value without one, the group's swap rtag) takes the
// swapped value, which the way then holds.
#include <cstdio>
#include <span>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/named_entries.hpp"
#include "model/mapper/swap_queue/swap_queue.hpp"
#include "model/mapper/swap_queue/swap_words.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::swap_queue {
namespace {

using namespace kernel;
using rename::now;
namespace mm = methods::mapper;

constexpr std::int64_t kNoCastout = 1000;
constexpr std::int64_t kFreshLock = 4;    // cycles a swapped-in entry and its way stay locked
constexpr std::int64_t kRtagRefill = 6;   // cycles before the swap rtag is refilled
// The counters the report prints as "swap dup fail ANY" and "swap dup pass ANY".
constexpr int kDuplicateFailed = 73;
constexpr int kDuplicatePassed = 74;

const char* upper_name(std::int64_t cls) { return cls == kGprClass ? "GPR" : "FPR"; }

MethodId dump_of(std::int64_t cls) { return cls == kGprClass ? mm::print_gpr_all_inst : mm::print_fpr_all_inst; }

// The pool half of a class that a thread group uses.
std::span<Rename_entry_tag> pool_half(mapper& m, std::int64_t cls, std::int64_t group) {
  if (cls == kGprClass) return m.gpr_rename[rename::half(group)];
  return m.fpr_rename[rename::half(group)];
}

// The first queued castout of the op's register of its thread and class;
// kNoCastout when none is queued.
std::int64_t queued_castout(const mapper& m, const inst& op, std::int64_t cls) {
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(m.castout_queue)); ++i) {
    const Castout_queue_tag& e = m.castout_queue[i];
    if (e.iid != 0 && e.rreg == op.reg && e.ttype == cls && e.ttrace == op.trace) return i;
  }
  return kNoCastout;
}

// The rename entry that holds the value a hit finds: valid, of the op's
// register and thread; for a traced op the youngest one older than the op
// (the greatest `wid` below its id), else the oldest; the higher index on
// equal `wid`. -1 when there is none.
int hit_value_entry(std::span<const Rename_entry_tag> pool, const inst& op) {
  const bool traced = op.id <= kLastTracedId;
  const auto id = static_cast<std::uint64_t>(op.id);
  int found = -1;
  std::uint64_t best = 0;
  for (int i = 0; i < static_cast<int>(pool.size()); ++i) {
    const Rename_entry_tag& e = pool[i];
    if (e.valid == 0 || e.arch_reg != op.reg || e.trace_reg != op.trace) continue;
    const auto wid = static_cast<std::uint64_t>(e.wid);
    if (traced ? wid < id && (found < 0 || wid >= best) : found < 0 || wid <= best) {
      best = wid;
      found = i;
    }
  }
  return found;
}

Task<> kill_for(Ctx c, KillCause cause, std::int64_t cls) {
  name_kill(*c.data<inst>(), cause, cls);
  co_await call(mm::kill_swap_inst, c.object);  // ends the swap agent
}

// The register is in the cache (way `y`): the rename entry that holds it
// answers, when there is one.
Task<> take_hit(Ctx c, std::int64_t cls) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = rename::stat_of(&m);
  rename::amc_row_of(m, *op, cls)[op->y].tstamp = now();
  op->a = 1000;
  if (const int holder = hit_value_entry(pool_half(m, cls, class_group(*op, cls)), *op); holder >= 0) {
    op->a = holder;
    answer(*op, op->a);
    co_await call(mm::swap_dual_set_inst, c.object);
    duplicate_record(m, *op, cls) = {now() + kRecordWindow, 1, op->a};
  }
  print_gated(st, "HIT AMC %s swap queue - amc_%s[%d][%d] id %d -trace %d trace_grup %d new index %d SWAP_STATUS 11 hit AMC at %f\n",
              upper_name(cls), rename::class_name(cls), as_int(op->w), as_int(op->y), as_int(op->id), as_int(op->trace),
              as_int(op->trace_grup), as_int(op->a));
  if (rename::amc_gate(st, 4)) co_await call(dump_of(cls), c.object);
  op_milestone(807, *op);
  rename::count_event(st.AMC_stats, op->trace_grup, op->trace, cls == kGprClass ? 3 : 4);
}

// Stops the run when the swapped register's SAR entry belongs to another
// thread.
Task<> check_sar_owner(Ctx c, std::int64_t cls) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  const Rename_entry_tag& own = sar_entry(m, cls, op->trace, op->reg);
  if (own.trace_reg == op->trace) co_return;
  const char* name = rename::class_name(cls);
  std::fprintf(stderr, "ERROR: id %d trace %d trace_grup %d doing swap and found %s_sar.trace_reg != trace at %f\n",
               as_int(op->id), as_int(op->trace), as_int(op->trace_grup), name, pass_time());
  std::fprintf(stderr, "reg = %d %s_sar.reg = %d ", as_int(op->reg), name, as_int(own.arch_reg));
  std::fprintf(stderr, "trace = %d %s_sar.trace_reg = %d\n", as_int(op->trace), name, as_int(own.trace_reg));
  co_await call(dump_of(cls), c.object);
  java_exit(pass_time());
}

// Takes the rename entry for the swapped value into `a`: the one that holds
// the victim's value, whose copy goes to the victim's SAR entry, else the
// group's swap rtag. False when neither is there: the swap is cancelled.
Task<bool> free_a_rename(Ctx c, std::int64_t cls, bool victim_valid) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = rename::stat_of(&m);
  const char* name = rename::class_name(cls);
  if (victim_valid) {
    const std::span<Rename_entry_tag> pool = pool_half(m, cls, op->c);
    op->a = rename::oldest_value_entry(pool, op->x, op->b);
    if (op->a >= 0) {
      print_gated(st, "CASTOUT AMC %s - id %d -trace %d reg %d SWAP_STATUS 10 both at %f\n", name, as_int(op->id),
                  as_int(op->trace), as_int(op->reg));
      Rename_entry_tag& out = sar_entry(m, cls, op->b, op->x);
      out = pool[op->a];
      out.stop_dealloc = 1;
      co_return true;
    }
    print_gated(st, "counld not find rename swap - id %d trace %d replace amc_%s[%d][%d] (trace %d reg %d) by reg %d at %f\n",
                as_int(op->id), as_int(op->trace), name, as_int(op->w), as_int(op->y), as_int(op->b), as_int(op->x),
                as_int(op->reg));
  }
  Gpr_swap_rtag_tag& rtag = (cls == kGprClass ? m.gpr_swap_rtag : m.fpr_swap_rtag)[rename::half(op->trace_grup)];
  op->a = rtag.index;
  rtag.index = kNoRtag;
  rtag.fill_time = now() + kRtagRefill;
  if (op->a == kNoRtag) {
    answer(*op, kCancelled);
    co_await call(mm::swap_dual_set_inst, c.object);
    rename::count_event(st.AMC_stats, op->trace_grup, op->trace, cls == kGprClass ? 53 : 54);
    print_gated(st, "KILL SWAP %s no swap_rtag - id %d -trace %d reg %d SWAP_STATUS 00 cancel at %f\n", upper_name(cls),
                as_int(op->id), as_int(op->trace), as_int(op->reg));
    op_milestone(830, *op);
    co_return false;
  }
  print_gated(st, "EMPTY AMC got swap_rtag %s - id %d -trace %d reg %d index %d SWAP_STATUS 01 amc empty at %f\n", name,
              as_int(op->id), as_int(op->trace), as_int(op->reg), as_int(op->a));
  op_milestone(839, *op);
  co_return true;
}

// The register is not in the cache: the least recent way of its row (`y`)
// gives way to it.
Task<> replace_victim(Ctx c, std::int64_t cls) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = rename::stat_of(&m);
  const bool gpr = cls == kGprClass;
  auto& row = rename::amc_row_of(m, *op, cls);
  op->y = rename::least_recent_way(row);
  if (op->y < 0) co_await unhandled_value();
  Amc_gpr_tag& victim = row[op->y];
  if (victim.locked >= now()) {
    print_gated(st, " SWAP AMC LOCKED amc_%s[%d][%d] - id %d -trace %d reg %d SWAP_STATUS 00 cancel at %f\n",
                rename::class_name(cls), as_int(op->w), as_int(op->y), as_int(op->id), as_int(op->trace),
                as_int(op->reg));
    co_await kernel::call<&kill_for>(c.object, kVictimLocked, cls);
  }

  // The victim's bank write port: its register's row under the swap's own
  // thread.
  op->v = op->w;
  op->dtag = op->reg;
  op->reg = op->x = op->z = victim.reg_amc;
  co_await call(mm::amc_hash_inst, c.object);
  op->x = op->w;
  op->w = op->v;
  op->reg = op->dtag;
  op->z = rename::sar_bank(cls, victim.reg_amc, op->x);
  Gpr_sar_bank_used_tag& bank = bank_used(m, cls, op->z, now());
  if (bank.xtime_write == now()) {
    print_gated(st, " SWAP GPR BANK HIT write %s_sar_bank_used[%d][%d] - id %d -trace %d reg %d SWAP_STATUS 00 cancel at %f\n",
                rename::class_name(cls), as_int(op->z), as_int(now()), as_int(op->id), as_int(op->trace),
                as_int(op->reg));
    Swap_duplicate_tag& record = duplicate_record(m, *op, cls);
    record.xtime = now() + kRecordWindow;
    record.status = 0;
    co_await kernel::call<&kill_for>(c.object, kBankTaken, cls);
  }
  bank.xtime_write = now();
  rename::count_event(st.AMC_stats, op->trace_grup, op->trace, gpr ? 7 : 8);
  op->x = victim.reg_amc;
  op->b = victim.trace_amc;
  op->c = victim.trace_grup_amc;
  co_await kernel::call<&check_sar_owner>(c.object, cls);
  if (static_cast<std::uint64_t>(op->b) > 7 ||
      static_cast<std::uint64_t>(op->x) > static_cast<std::uint64_t>(rename::sar_last_register(cls)))
    co_await unhandled_value();
  if (!co_await kernel::test<&free_a_rename>(c.object, cls, victim.valid != 0)) co_return;

  // The swap-in: the SAR value moves into entry `a`; the victim's register
  // now lives in the SAR.
  const std::int64_t group = class_group(*op, cls);
  const std::span<Rename_entry_tag> pool = pool_half(m, cls, group);
  if (static_cast<std::uint64_t>(op->a) >= pool.size()) co_await unhandled_value();
  Rename_entry_tag& in = pool[op->a];
  in = sar_entry(m, cls, op->trace, op->reg);
  operands::NamedEntries::named(m, in);
  in.number = op->a;
  in.not_in_amc = 0;
  in.stop_dealloc = 0;
  in.locked = now() + kFreshLock;
  arch_map(m, cls)[op->b][op->x].index = rename::kNotMapped;
  Rename_entry_tag& out = sar_entry(m, cls, op->b, op->x);
  out.not_in_amc = 1;
  out.new_index = out.new_index_id = out.new_index_time = 0;
  answer(*op, op->a);
  co_await call(mm::swap_dual_set_inst, c.object);

  // The install.
  duplicate_record(m, *op, cls) = {now() + kRecordWindow, 1, op->a};
  victim.valid = 1;
  victim.reg_amc = op->reg;
  victim.trace_amc = op->trace;
  victim.trace_grup_amc = group;
  victim.tstamp = now();
  victim.locked = now() + kFreshLock;
  victim.usage = 1;
  if (victim.age_out != 0) rename::count_event(st.AMC_stats, op->trace_grup, op->trace, gpr ? 67 : 68);
  victim.age_out = 0;
  arch_map(m, cls)[op->trace][op->reg].index = rename::kNotMapped;
  ++m.amc_age_out[cls][rename::group_slot(group)].count;
  print_gated(st, "CMPL swap queue %s - id %d -trace %d reg %d amc_gpr[%d][%d] new_index %d at %f\n", upper_name(cls),
              as_int(op->id), as_int(op->trace), as_int(op->reg), as_int(op->w), as_int(op->y), as_int(op->a));
  if (rename::amc_gate(st, 4)) co_await call(dump_of(cls), c.object);
}

}  // namespace

Task<> final_step(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = rename::stat_of(&m);
  const std::int64_t cls = swap_class(*op);
  const Swap_duplicate_tag& last = duplicate_record(m, *op, cls);
  if (last.xtime >= now()) {
    op->a = last.index;
    const bool passed = last.status != 0;
    print_gated(st,
                passed ? "SWAP DUP PASS - id %d -trace %d reg %d index %d SWAP_STATUS 11 duplicate passa at %f\n"
                       : "SWAP DUP FAIL - id %d -trace %d reg %d index %d SWAP_STATUS 00 cancel at %f\n",
                as_int(op->id), as_int(op->trace), as_int(op->reg), as_int(op->a));
    op_milestone(passed ? 837 : 836, *op);
    rename::count_event(st.AMC_stats, op->trace_grup, op->trace, passed ? kDuplicatePassed : kDuplicateFailed);
    answer(*op, passed ? op->a : kCancelled);
    co_await call(mm::swap_dual_set_inst, c.object);
    co_return;
  }

  co_await call(mm::amc_hash_inst, c.object);
  op->stream = queued_castout(m, *op, cls);
  if (op->stream != kNoCastout) {
    const Castout_queue_tag& e = m.castout_queue[op->stream];
    print_gated(st, "SWAP MATCH reg %d - id %d -trace %d trace_grup %d match castout for id %d -trace %d SWAP_STATUS 00 cancel at %f\n",
                as_int(op->reg), as_int(op->id), as_int(op->trace), as_int(op->trace_grup), as_int(e.iid),
                as_int(e.ttrace));
    co_await kernel::call<&kill_for>(c.object, kCastoutQueued, cls);
  }

  co_await call(mm::amc_hash_inst, c.object);
  const auto& busy = (cls == kGprClass ? m.amc_row_busy_gpr : m.amc_row_busy_fpr)[rename::half(op->trace_grup)][op->w];
  const Sar_swap_here_tag& s = busy[now() & 15];
  if (s.count > 1 && s.xtime == now()) {
    print_gated(st, " SWAP AMC ROW amc_row_busy_%s[%d][%d][%d] - id %d -trace %d reg %d SWAP_STATUS 00 cancel at %f\n",
                rename::class_name(cls), as_int(op->trace_grup), as_int(op->w), as_int(s.xtime), as_int(op->id),
                as_int(op->trace), as_int(op->reg));
    co_await kernel::call<&kill_for>(c.object, kRowBusy, cls);
  }

  op->y = rename::way_holding(rename::amc_row_of(m, *op, cls), op->reg, op->trace);
  if (op->y >= 0) {
    co_await kernel::call<&take_hit>(c.object, cls);
  } else {
    co_await kernel::call<&replace_victim>(c.object, cls);
  }
}

}  // namespace model::swap_queue
