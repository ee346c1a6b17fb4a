// The fetch unit's one_decode_stage method (stage_step.hpp) and the stop at
// a second claim of a thread's XER string count.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/decode_pipe/stage_step.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {

void decode_pipe::xer_owner_claimed_twice(const Pipe& p, const Mf_xer_id_tag& e) {
  using dispatch::w;
  const inst& op = *p.op;
  std::fprintf(stderr, "ERROR: found id %d in mf_xer_id[%d] id %d trace %d at %f\n", w(e.iid), w(op.trace),
               w(op.id), w(op.trace), kernel::pass_time());
  java_exit(kernel::pass_time());
}

namespace {

using namespace kernel;
using namespace decode_pipe;

bool one_decode_stage(Ctx c) { return one_stage(Pipe(c.object, c.agent_data)); }

const bool defined = define_method<&one_decode_stage>(methods::ifetch_unit::one_decode_stage_inst);

}  // namespace
}  // namespace model
