#include "model/mapper/fp_wait/fp_loop.hpp"

#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/fp_wait/place_hint.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/rename/sar_reads.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::fp_wait {

using namespace operands;

Fp_slot_tag& own_slot(mapper& map, inst& op, const char* lost) {
  if (const int x = PlaceHint::first_place(map, op.id, op.trace); x >= 0) {
    op.x = x;
    return map.fp_slot[x];
  }
  std::fprintf(stderr, lost, as_int(op.id), time_now());
  std::fprintf(stderr, "\n");
  java_exit(time_now());
}

bool look_flushed(kernel::Ctx c) {
  run_built_here<methods::mapper::check_reads_amc_inst, &check_reads_amc>(c);
  if (kernel::failed()) return false;
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  own_slot(map, op, kSlotLost);
  return flushed(map, op);
}

}  // namespace model::fp_wait
