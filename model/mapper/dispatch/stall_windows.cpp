// The dispatch stall windows: the one-cycle marks a short virtual LRQ/SRQ
// room leaves, a thread's dispatch-hold window and a thread group's window;
// and four small methods of the family that nothing starts.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kMarkRing = std::extent_v<decltype(mapper::block_dispatch_lsrq)>;
constexpr std::int64_t kLastFlushBin = 19;  // cycles from a flush to a dispatch: bins 0-18, 19 for more

// The half-open window start <= now < end.
bool inside(const Block_completion_tag& window) {
  return reached(window.start) && !reached(window.end);
}

// True when no window blocks the op's thread in this cycle. The admission
// test ends an op found flushed just before it asks.
bool test_delay_dispatch(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  const mapper& map = *d.map;
  const inst& op = *d.op;
  const std::int64_t now = dispatch::now();
  if (map.block_dispatch_lsrq[ring_index(now, kMarkRing)].xtime == now) {
    count_stall(*d.st, op, 17);
    count_stall(*d.st, op, 18);
    dispatch_milestone(81, op);
    return false;
  }
  if (inside(map.block_dispatch[d.t()]) || inside(map.block_dispatch_grup[op.trace_grup_vsx])) {
    count_stall(*d.st, op, 24);
    dispatch_milestone(65, op);
    return false;
  }
  return true;
}

bool test_stall3(Ctx c) {
  mapper& map = *c.self<mapper>();
  ++deref<stat_>(map.stat_)->STALL3[0].count;
  const std::int64_t now = dispatch::now();
  map.block_fp_issue_start = now;
  map.block_fp_issue_end = now + 5;
  map.block_dispatch_stall3_start = now;
  map.block_dispatch_stall3_end = now + 6;
  return true;
}

// False when a condition-register source was last written by a unit whose
// result comes late.
bool check_stall3_brcr(Ctx c) {
  const inst& op = *c.data<inst>();
  const std::int64_t sources[] = {op.reg_read_A, op.reg_read_B, op.reg_read_C};
  for (int k = 0; k < 3; ++k) {
    const auto* e = static_cast<const Rename_entry_tag*>(op.read[k].rename.addr);
    if (sources[k] / 100 != 2 || e == nullptr) continue;
    switch (e->written_from_unit) {
      case 2: case 10: case 11: case 17: case 18: return false;
      default: break;
    }
  }
  return true;
}

bool tally_fcmp_histo(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return false;
  const int t = d.t();
  Flush_tag& f = d.map->flush[t];
  const std::uint64_t j = cycle() - static_cast<std::uint64_t>(f.flush_time);
  const std::int64_t bin = j < kLastFlushBin ? static_cast<std::int64_t>(j) : kLastFlushBin;
  if (f.saw_disp == 0) {
    f.saw_disp = 1;
    ++d.st->FLSH_DSP[t][bin].count;
  }
  if (f.saw_cr_disp == 0 && d.group()->reg_type[2].nwrite != 0) {
    f.saw_cr_disp = 1;
    ++d.st->FLSH_DSP_CR[t][bin].count;
  }
  return true;
}

bool test_use_cr_flushed(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  if (!has_group_record(d)) return false;
  const inst& op = *d.op;
  const auto* e = static_cast<const Rename_entry_tag*>(op.write[0].rename.addr);
  if (d.group()->reg_type[2].nwrite != 0 && e != nullptr && e->flushed != 0)
    d.st->dispatched_flushed_cr[op.trace].count = op.id;
  return true;
}

const bool defined = define_method<&test_delay_dispatch>(methods::mapper::test_delay_dispatch_inst) &&
                     define_method<&test_stall3>(methods::mapper::test_stall3_inst) &&
                     define_method<&check_stall3_brcr>(methods::mapper::check_stall3_brcr_inst) &&
                     define_method<&tally_fcmp_histo>(methods::mapper::tally_fcmp_histo_inst) &&
                     define_method<&test_use_cr_flushed>(methods::mapper::test_use_cr_flushed_inst);

}  // namespace
}  // namespace model
