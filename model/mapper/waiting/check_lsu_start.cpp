// The four-thread core's load-start check of a spinning operation: a source
// whose load started on a load-store pipe in the previous cycle, not fast,
// makes the operation retry.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::waiting {
namespace {

using namespace kernel;
using namespace operands;

void check_lsu_start(Ctx c) {
  const stat_& st = stat_of(*c.self<mapper>());
  auto* op = c.data<inst>();
  const bool print = shows(st, st.issue_debug != 0);
  const Cycle now = cycle();
  op->x = 0;
  for (int k = 0, n = filled_sources(*op); k < n; ++k) {
    const Rename_entry_tag& r = *entry_of(op->read[k].rename);
    if (print) {
      op->x = r.lsu_start_time;
      op->y = r.lsu_start_parent;
      std::fprintf(stderr, "checking lsu_start_time %d parent %d from id %d trace %d at %f\n", as_int(op->x),
                   as_int(op->y), as_int(op->id), as_int(op->trace), time_now());
    }
    const Cycle start = cyc(r.lsu_start_time);
    if (r.lsu_start_parent != 0 || !(now - 2 < start && start < now)) continue;
    if (print) {
      op->x = r.lsu_start_time;
      std::fprintf(stderr, "retry_issue = 1 lsu start time %d from id %d trace %d at %f\n", as_int(op->x),
                   as_int(op->id), as_int(op->trace), time_now());
    }
    op->retry_issue_type = 4;
    op->retry_issue = 1;
  }
}

const bool defined = define_method<&check_lsu_start>(methods::mapper::check_lsu_start_inst);

}  // namespace
}  // namespace model::waiting
