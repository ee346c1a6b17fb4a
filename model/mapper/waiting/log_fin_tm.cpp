// The finish cycle of an operation into its target rename entries, once the
// unit has fixed it: the source-bypass statistics read it later. Empty target
// slots are skipped and the scan goes on.
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::waiting {
namespace {

using namespace kernel;

bool log_fin_tm(Ctx c) {
  auto* op = c.data<inst>();
  for (const Rename_tag& w : op->write)
    if (Rename_entry_tag* t = operands::entry_of(w.rename)) t->vsx_finish_time = op->finish_time;
  return true;
}

const bool defined = define_method<&log_fin_tm>(methods::mapper::log_fin_tm_inst);

}  // namespace
}  // namespace model::waiting
