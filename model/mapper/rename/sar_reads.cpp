// Source reads against the register cache: a source whose mapped entry was
// given away by a castout after dispatch (a castout victim) is re-pointed at
// its SAR entry, also in the op's issue-queue slot; and the question whether
// any source must be read from the SAR.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/rename/sar_reads.hpp"
#include "model/mapper/rename/sar_sources.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;
namespace mm = methods::mapper;

// Copies source k's mapping into the same record of an issue-queue slot.
template <class Slot>
void copy_source(mapper& m, const inst& op, int k, Slot& slot) {
  ptr_assign(&slot.read[k].rename, header_of(&m), op.read[k].rename.addr, op.read[k].rename.hdr);
  slot.read[k].inst_wid = op.read[k].inst_wid;
}

// The first slot of a queue that holds the op; -1 when none does.
template <class Slot, int N, class Matches>
int slot_of(Slot (&queue)[N], Matches matches) {
  for (int i = 0; i < N; ++i)
    if (matches(queue[i])) return i;
  return -1;
}

[[noreturn]] void slot_gone(const char* text, const inst& op) {
  std::fprintf(stderr, text, static_cast<int>(op.id));
  java_exit(pass_time());
}

// Copies a re-pointed source into the op's issue-queue slot of its unit class.
void copy_into_issue_slot(Ctx c, int k, std::int64_t cls) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  const std::uint64_t unit = unit_class(*op);
  if (unit == 1 && op->br_type == 0) {
    const int i = slot_of(m.cr_slot, [op](const Cr_slot_tag& s) { return s.trace_iss == op->trace && s.iid == op->id; });
    if (i < 0) slot_gone("2 issue slot dispeared %d\n", *op);
    copy_source(m, *op, k, m.cr_slot[i]);
  } else if (unit == 4 || unit == 8) {
    const bool split_store = (op->etype & 32) != 0 && (op->etype & 16) == 0;
    const bool plain = op->vmx_sub_type == 0 && (op->issue_flag & 4) == 0;
    const bool exception = op->opcode == 62 && op->opcode_ext == 2 && op->expand_seq == 3;
    if (op->access == 2 && plain && !exception) return;
    const int i = first_fx_position(m, op->fxu, [op](const Fx_slot_tag& s) {
      return s.trace_iss == op->trace && s.iid == op->id && s.sub_iid == op->sub_id;
    });
    if (i < 0) {
      std::fprintf(stderr, "9 fx issue slot dispeared %d trace %d image %08x at %f\n", static_cast<int>(op->id),
                   static_cast<int>(op->trace), static_cast<unsigned>(op->image), pass_time());
      run_now<mm::print_order_fx_issue_inst>(c.object);
      java_exit(pass_time());
    }
    Fx_slot_tag& entry = fx_entry(m, op->fxu, i);
    copy_source(m, *op, k, entry);
    if (split_store && plain) copy_source(m, *op, k, fx_entry(m, 0, i));
    issue::fx_entry_pointer_written(m, entry.read[k].rename);  // both copies point alike
  } else if (unit == 2 && cls == kFprClass) {
    const int i = slot_of(m.fp_slot, [op](const Fp_slot_tag& s) { return s.trace_iss == op->trace && s.iid == op->id; });
    if (i < 0) slot_gone("5 issue slot dispeared %d\n", *op);
    copy_source(m, *op, k, m.fp_slot[i]);
  }
}

void print_victim(const stat_& st, const inst& op, int k, std::int64_t cls, std::int64_t reg,
                  const Rename_entry_tag& old) {
  if (!amc_gate(st)) return;
  print_op_line(cls == kGprClass ? "VICTUM OF CASTOUT GPR" : "VICTUM OF CASTOUT FPR", op, "reg %d index %d ",
                static_cast<int>(reg), static_cast<int>(old.number));
  std::fprintf(stderr, " arch_reg %d", static_cast<int>(old.arch_reg));
  std::fprintf(stderr, " wid %d", static_cast<int>(old.wid));
  std::fprintf(stderr, " inst_wid %d", static_cast<int>(op.read[k].inst_wid));
  std::fprintf(stderr, " at %f\n", pass_time());
}

// Re-points source k, which lost its entry, at its SAR entry when it is a
// castout victim. Kept out of line: most calls find no such source.
[[gnu::noinline]] void repoint_victim(Ctx c, int k) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  stat_& st = stat_of(&m);
  const Rename_entry_tag* old = source_entry(*op, k);
  Inst_read_tag& source = op->read[k];
  const std::int64_t cls = static_cast<std::int64_t>(class_of(source_number(*op, k)));
  if (cls > kFprClass) return;
  const std::int64_t reg = source_number(*op, k) % 100;
  // A register the SAR has no column for (a vector register of the FPR
  // class) is never a castout victim.
  if (reg > sar_last_register(cls)) return;
  count_event(st.AMC_stats, op->trace_grup, op->trace, cls == kGprClass ? 20 : 21);
  print_victim(st, *op, k, cls, reg, *old);
  Rename_entry_tag& sar = cls == kGprClass ? m.gpr_sar[op->trace][reg] : m.fpr_sar[op->trace][reg];
  ptr_assign(&source.rename, header_of(op), &sar, header_of(&m));
  sar.not_in_amc = 1;
  source.swap_requested = kNoRequest;
  source.inst_wid = 0;
  if (sar.arch_reg == reg && sar.valid == 1 && sar.trace_reg == op->trace) source.inst_wid = sar.wid;
  copy_into_issue_slot(c, k, cls);
}

}  // namespace

void rename::repoint_lost(Ctx c, int k) {
  const inst& op = *c.data<inst>();
  for (; k < kSources; k = next_lost(op, k + 1)) {
    if (op.rq != 0) return;
    repoint_victim(c, k);
  }
}

namespace {

bool check_not_in_amc(Ctx c) {
  const inst& op = *c.data<inst>();
  for (int k = 0; k < kSources; ++k) {
    const Rename_entry_tag* e = source_entry(op, k);
    if (e == nullptr) break;
    if (sar_read(*e)) return true;
  }
  return false;
}

const bool defined = define_method<&check_reads_amc>(mm::check_reads_amc_inst) &&
                     define_method<&check_not_in_amc>(mm::check_not_in_amc_inst);

}  // namespace
}  // namespace model
