// The warm preload of the register cache: one architected value of the op's
// thread goes into an empty way of its row, backed by a free rename entry
// marked as holding the architected value. Registered as entry points of the
// register cache; no model method starts them.
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/named_entries.hpp"
#include "model/mapper/rename/amc_access.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace rename;

// The first entry of a pool that is neither valid nor staged; -1 when none.
template <class Pool>
int first_unused(const Pool& pool) {
  for (int i = 0; i < static_cast<int>(std::size(pool)); ++i)
    if (pool[i].valid == 0 && pool[i].staged == 0) return i;
  return -1;
}

// Inputs in the op's record: `w` the row, `reg`, `trace`, the group, `id`.
// Leaves the way in `y` and the rename entry in `z`; true when installed.
template <std::int64_t Cls>
bool preload(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst* op = c.data<inst>();
  const stat_& st = stat_of(m);
  const bool gpr = Cls == kGprClass;
  const std::int64_t group = gpr ? op->trace_grup : op->trace_grup_vsx;
  // A row outside the cache is refused before anything is read.
  if (static_cast<std::uint64_t>(op->w) > 31) {
    fail_unhandled();
    return false;
  }
  auto& row = amc_row_of(m, *op, Cls);
  const int way = least_recent_way(row);
  if (way < 0) {
    fail_unhandled();
    return false;
  }
  op->y = way;
  if (row[way].valid != 0 && row[way].valid != 1) {
    fail_unhandled();
    return false;
  }
  if (row[way].valid == 1) return false;

  const int n = gpr ? first_unused(m.gpr_rename[half(group)]) : first_unused(m.fpr_rename[half(group)]);
  if (n < 0) return false;
  op->z = n;
  Rename_entry_tag& e = gpr ? m.gpr_rename[half(group)][n] : m.fpr_rename[half(group)][n];
  e.arch_reg = op->reg;
  e.valid = 1;
  operands::NamedEntries::named(m, e);
  e.wid = 0;
  e.written = 1;
  e.trace_reg = op->trace;
  e.mru = 1;
  e.uq_issued = 1;
  ++(gpr ? m.gpr_used : m.fpr_used)[half(group)].count;
  if (in_print_window(st) && (st.amc_debug > 1 || st.issue_debug > 5))
    std::fprintf(stderr, "%s INIT WARM id %d trace %d reg %d index %d at %f\n", gpr ? "GPR" : "FPR",
                 static_cast<int>(op->id), static_cast<int>(op->trace), static_cast<int>(op->reg), n, pass_time());

  Amc_gpr_tag& filled = row[way];
  filled.valid = 1;
  filled.reg_amc = op->reg;
  filled.trace_amc = op->trace;
  filled.trace_grup_amc = group;
  filled.tstamp = now() + 1;
  return true;
}

const bool defined = define_method<&preload<kGprClass>>(methods::mapper::test_preload_amc_gpr_inst) &&
                     define_method<&preload<kFprClass>>(methods::mapper::test_preload_amc_fpr_inst);

}  // namespace
}  // namespace model
