// The fetch unit's methods of the decode pipe's stage and stall statistics
// (the pipe counts them through the words of pipe.hpp itself), and two
// fetch-unit methods that nothing starts.
#include "kernel/method.hpp"
#include "model/front/decode_pipe/pipe.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode_pipe;

void update_stage_stat(Ctx c) { count_stage_pass(Pipe(c.object, c.agent_data)); }

void update_stall_stat(Ctx c) { count_stall(Pipe(c.object, c.agent_data)); }

// The fetch unit's logjam bits have no effect on the model.
void which_logjam(Ctx) {}

Task<> set_up_d_prefetch(Ctx) { co_await end_agent(); }

const bool defined = define_method<&update_stage_stat>(methods::ifetch_unit::update_stage_stat_inst) &&
                     define_method<&update_stall_stat>(methods::ifetch_unit::update_stall_stat_inst) &&
                     define_method<&which_logjam>(methods::ifetch_unit::which_logjam_inst) &&
                     define_method<&set_up_d_prefetch>(methods::ifetch_unit::set_up_d_prefetch_inst);

}  // namespace
}  // namespace model
