// The decode pipe's statistics of stage passages and stall cycles, by stage
// and by decode slot; and two fetch-unit methods that nothing starts.
#include <iterator>

#include "kernel/method.hpp"
#include "model/front/decode_pipe/pipe.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode_pipe;

template <std::size_t N, std::size_t R, std::size_t C>
void count_stage(const inst& op, Count_tag (&by_stage)[N], Count_tag (&by_slot)[R][C]) {
  const std::int64_t x = op.x;
  if (x < 0 || x >= static_cast<std::int64_t>(N) || (op.etype & 0x20) != 0) return;
  ++by_stage[x].count;
  if (op.groop_slot >= 0 && op.groop_slot < static_cast<std::int64_t>(R)) ++by_slot[op.groop_slot][x].count;
}

void update_stage_stat(Ctx c) {
  Pipe p(c.object, c.agent_data);
  count_stage(*p.op, p.st->decode_data, p.st->POWER_DECODE_STAGE);
}

void update_stall_stat(Ctx c) {
  Pipe p(c.object, c.agent_data);
  p.st->in_dispatch_path_time = static_cast<std::int64_t>(cycle()) + 1;
  count_stage(*p.op, p.st->decode_stall, p.st->POWER_DECODE_STALL);
}

// The fetch unit's logjam bits have no effect on the model.
void which_logjam(Ctx) {}

Task<> set_up_d_prefetch(Ctx) { co_await end_agent(); }

const bool defined = define_method<&update_stage_stat>(methods::ifetch_unit::update_stage_stat_inst) &&
                     define_method<&update_stall_stat>(methods::ifetch_unit::update_stall_stat_inst) &&
                     define_method<&which_logjam>(methods::ifetch_unit::which_logjam_inst) &&
                     define_method<&set_up_d_prefetch>(methods::ifetch_unit::set_up_d_prefetch_inst);

}  // namespace
}  // namespace model
