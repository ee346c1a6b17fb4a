// The decode stage's step past a free next stage, the fetch unit's
// one_decode_stage method (stage_step.hpp) and the stop at a second claim of
// a thread's XER string count.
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

// The holds of a stage whose next stage is free: a held dispatcher backing
// the pipe up, another group's claim of the XER string count, the bubble
// after a long microcoded sequence.
bool held_by_other_rules(const decode_pipe::Pipe& p) {
  using namespace decode_pipe;
  if (dispatch_busy(p)) {
    p.map()->last_decode_stage_hold = 1;
    return true;
  }
  if (p.stage == kXerStage && xer_owner_holds(p)) return true;
  return p.stage == kUcodeStage && ucode_bubble(p);
}

}  // namespace

bool decode_pipe::step_past_free_stage(Pipe& p) {
  if (held_by_other_rules(p)) {
    count_stall(p);
    return false;
  }
  const auto now = static_cast<std::int64_t>(cycle());
  const std::int64_t left = p.stage;
  p.occupy(left + 1, now + 1);
  p.st()->in_dispatch_path_time = now + 1;
  count_stage_pass(p);
  p.move_on();
  return p.leave(left);
}

namespace {

using namespace kernel;
using namespace decode_pipe;

bool one_decode_stage(Ctx c) {
  Pipe p(c.object, c.agent_data);
  return one_stage(p);
}

const bool defined = define_method<&one_decode_stage>(methods::ifetch_unit::one_decode_stage_inst);

}  // namespace
}  // namespace model
