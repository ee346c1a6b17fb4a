// The steps of a completing operation that the fixed-point and store-data
// pipes share.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"

namespace model::fx {

using namespace kernel;

void log_completion(Ctx c) {
  View v(c);
  if (v.op->csi != 0) ++v.map->flush[v.op->trace].context_switch;
  run_now<methods::mapper::log_iss_cmpl_inst>(v.unit->cmpl);
  // A failure in the first log step leaves the serialisation statistics unwritten.
  if (failed()) return;
  run_now<methods::mapper::log_ser_stats_inst>(v.unit->cmpl);
}

void start_leaving(Ctx c) {
  View v(c);
  inst& op = *v.op;
  if (op.pseudo_rename == 1) {
    // Clearing the mark before the subtraction lets the operation's targets leave GPR_POST_FIN
    // once, even if this step ran again.
    op.pseudo_rename = 0;
    v.st->GPR_POST_FIN -= gpr_target_parity(op);
  }
  if constexpr (!kShortPipe) run_now<methods::mapper::check_false_casout_inst>(v.unit->cmpl);
}

void finish_leaving(Ctx c) {
  View v(c);
  const FatPtr map = v.unit->cmpl;
  if constexpr (!kShortPipe) {
    run_now<methods::mapper::update_amc_inst>(map);
    if (failed()) return;
  }
  run_now<methods::mapper::complete_dependency_inst>(map);
  if (failed()) return;
  // Ending the operation comes last because the steps above still work for it; a failure in one of
  // them returns before this call.
  op_destroy_end(*v.op);
}

}  // namespace model::fx
