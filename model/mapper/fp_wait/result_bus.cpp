// The VSX result-bus look-ups of the pipes and the wait loop, and the
// latency bookkeeping of the same family that nothing in the model calls.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::fp_wait {
namespace {

using namespace kernel;
using namespace operands;

constexpr std::int64_t kLongLatency = 0x800;

// The VSX bus of `side` is reserved for cycle t.
bool vsx_bus_taken(const mapper& map, std::int64_t side, Cycle t) {
  return cyc(map.result_bus_vsx[side][t % 128].bbusy_time) == t;
}

bool look_at_result_bus_vsx_ft(Ctx c) {
  const inst& op = *c.data<inst>();
  return vsx_bus_taken(*c.self<mapper>(), op.myside, cyc(op.finish_time));
}

bool look_at_result_bus_lsu(Ctx c) {
  const inst& op = *c.data<inst>();
  const Cycle t = cycle() + 3;
  return cyc(c.self<mapper>()->result_bus_lsu[op.myside][t % 10].bbusy_time) == t;
}

// The bus `x` cycles ahead, for an operation more than four cycles past its
// dispatch while no operation switches the test off.
bool look_at_result_bus_vsx(Ctx c) {
  const mapper& map = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  const Cycle now = cycle();
  if (cyc(op.cycle_dispatched) + 4 >= now || map.no_check_bus_issue_id != 0) return false;
  return vsx_bus_taken(map, op.myside, now + cyc(op.x));
}

// Counts the operation as short or long latency in its thread group's words,
// which the per-cycle statistics fold into vsx_dynamic_count; the lines
// print in the builds with scroll prints, inside the print window.
bool log_vsx_latency(Ctx c) {
  mapper& map = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  Temp_vsx_dynamic_count_tag& t = map.temp_vsx_dynamic_count[op.trace_grup];
  const bool print = shows(stat_of(map), true);
  if ((op.issue_flag & kLongLatency) != 0) {
    ++t.num_long;
    if (print)
      std::fprintf(stderr, "VSX op long  id %d trace %d trace_grup %d groop_slot %d num_long %d at %f\n", as_int(op.id),
                   as_int(op.trace), as_int(op.trace_grup), as_int(op.groop_slot), as_int(t.num_long), time_now());
  } else {
    ++t.num_short;
    if (print)
      std::fprintf(stderr, "VSX op short id %d trace %d trace_grup %d groop_slot %d num_short %d at %f\n",
                   as_int(op.id), as_int(op.trace), as_int(op.trace_grup), as_int(op.groop_slot), as_int(t.num_short),
                   time_now());
  }
  return true;
}

// Its statistics and its switch condition are not known: it answers true and
// changes nothing.
bool set_vsx_latency(Ctx) { return true; }

const bool defined = define_method<&look_at_result_bus_vsx_ft>(methods::mapper::look_at_result_bus_vsx_ft_inst) &&
                     define_method<&look_at_result_bus_lsu>(methods::mapper::look_at_result_bus_lsu_inst) &&
                     define_method<&look_at_result_bus_vsx>(methods::mapper::look_at_result_bus_vsx_inst) &&
                     define_method<&log_vsx_latency>(methods::mapper::log_vsx_latency_inst) &&
                     define_method<&set_vsx_latency>(methods::mapper::set_vsx_latency_inst);

}  // namespace
}  // namespace model::fp_wait
