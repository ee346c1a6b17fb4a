// The register-cache row hash of an operation, and the probes that look an
// operation's registers up in the cache without changing it (no model method
// calls the probes).
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/group_wait.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/rename/amc_access.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;
namespace mm = methods::mapper;

// The row of the op's `reg` for its thread into `w`.
void amc_hash(Ctx c) {
  // The register number in `reg` must already be reduced to its place within the class (n % 100),
  // as both probes below do before they call this method. Only `w` is written.
  inst* op = c.data<inst>();
  if (!has_row_mask(op->trace)) return fail_unhandled();
  // Registers 32 apart share a row: in a build with masks, register 35 of thread 3 becomes 3, then
  // 3 ^ 16 gives row 19, the same row as register 3. A row match alone therefore proves nothing,
  // and way_holding compares register and thread as well.
  op->w = amc_row(op->reg, op->trace);
}

// Declared with an empty body: calling it is a runtime error.
void bank_hash(Ctx) { fail_unhandled(); }

// The classes the probes look at (four threads: the GPRs only).
bool probed(std::uint64_t cls) { return cls == kGprClass || (cls == kFprClass && !kFourThreads); }

// Looks up the five sources one by one and sorts each into cache hit, in-flight hit or miss. The
// cache stays as it was, but the op's `x`, `reg`, `w` and `y` serve as working words and are
// overwritten; `x` ends at 5.
Task<> check_amc(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = stat_of(&m);
  const std::int64_t sources[5] = {op->reg_read_A, op->reg_read_B, op->reg_read_C, op->reg_read_D, op->reg_read_E};
  // Each event goes to its class's counter and to the combined one, so an op with both classes
  // adds two to AMC_all for events 4 and 6.
  const auto count = [&](std::int64_t cls, int k) {
    count_event(cls == kGprClass ? st.AMC_gpr : st.AMC_fpr, op->trace_grup, op->trace, k);
    count_event(st.AMC_all, op->trace_grup, op->trace, k);
  };
  if (amc_gate(st))
    std::fprintf(stderr, "CHECK AMC  - id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                 static_cast<int>(op->id), static_cast<int>(op->trace), static_cast<int>(op->trace_grup),
                 static_cast<int>(op->trace_grup_vsx), pass_time());
  for (const std::int64_t cls : {kGprClass, kFprClass}) {
    bool present = false;
    // A negative register number turns into a huge unsigned class here and so matches neither
    // class.
    for (const std::int64_t n : sources) present |= class_of(n) == static_cast<std::uint64_t>(cls);
    if (present && probed(cls)) count(cls, 4);
  }
  count_event(st.AMC_all, op->trace_grup, op->trace, 2);
  bool missed[2] = {false, false};
  for (op->x = 0; op->x < 5; ++op->x) {
    const std::uint64_t cls = class_of(sources[op->x]);
    if (!probed(cls)) continue;
    count(cls, 3);
    // Number 103 is register 3 of class 1. `reg` has to be set before the hash call, and the row
    // reference below is valid only once that call has set `w`.
    op->reg = sources[op->x] % 100;
    co_await call(mm::amc_hash_inst, c.object);
    const auto& row = amc_row_of(m, *op, cls);
    const auto print = [&](const char* text) {
      if (amc_gate(st))
        std::fprintf(stderr, text, class_name(cls), static_cast<int>(op->reg), static_cast<int>(op->x),
                     static_cast<int>(op->id), static_cast<int>(op->trace), static_cast<int>(op->trace_grup),
                     static_cast<int>(op->trace_grup_vsx), pass_time());
    };
    op->y = way_holding(row, op->reg, op->trace);
    if (op->y >= 0) {
      if (amc_gate(st)) print_amc_line("   hit ", cls, *op, true);
      continue;
    }
    // A source without a rename entry counts as neither a hit nor a miss.
    const auto* entry = deref<Rename_entry_tag>(op->read[op->x].rename);
    if (entry == nullptr) continue;
    if (static_cast<std::uint64_t>(entry->gtag) < static_cast<std::uint64_t>(m.complete[op->trace].cur_gtag)) {
      print("   hit in-flight %s reg %d x %d id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n");
      continue;
    }
    if (amc_gate(st))
      std::fprintf(stderr, "   miss all reg %d x %d id %d -trace %d trace_grup %d trace_grup_vsx %d at %f\n",
                   static_cast<int>(op->reg), static_cast<int>(op->x), static_cast<int>(op->id),
                   static_cast<int>(op->trace), static_cast<int>(op->trace_grup),
                   static_cast<int>(op->trace_grup_vsx), pass_time());
    missed[cls] = true;
    count(cls, 5);
  }
  for (const std::int64_t cls : {kGprClass, kFprClass})
    if (missed[cls]) count(cls, 6);
  // Event 7 is counted once per op, even when both classes missed.
  if (missed[0] || missed[1]) count_event(st.AMC_all, op->trace_grup, op->trace, 7);
}

// Adds one to the completion entry's `castout_needed` for each probed target that neither way of
// its row holds. The probe allocates nothing, so two targets naming the same absent register count
// twice.
Task<> calc_castout_count(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  for (const std::int64_t n : {op->reg_write_A, op->reg_write_B, op->reg_write_C}) {
    const std::uint64_t cls = class_of(n);
    if (!probed(cls)) continue;
    op->reg = n % 100;
    co_await call(mm::amc_hash_inst, c.object);
    if (way_holding(amc_row_of(m, *op, cls), op->reg, op->trace) < 0) {
      ++m.cmpl[op->cmpl_index].castout_needed;
      wake_serializer_waiters();
    }
  }
}

const bool defined = define_method<&amc_hash>(mm::amc_hash_inst) && define_method<&bank_hash>(mm::bank_hash_inst) &&
                     define_method<&check_amc>(mm::check_amc_inst) &&
                     define_method<&calc_castout_count>(mm::calc_castout_count_inst);

}  // namespace
}  // namespace model
