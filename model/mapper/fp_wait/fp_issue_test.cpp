// Whether a floating-point operation may issue in this cycle, asked by the FP selector and,
// in probe mode, by the readiness census. The first failing test ends it; outside probe mode
// the hold, the serialisation and the busy pipe are recorded, inside it the sources.
#include <span>

#include "model/mapper/fp_wait/issue_tests.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/mapper/operands/source_test.hpp"
#include "model/mapper/waiting/issue_rules.hpp"

namespace model::fp_wait {
namespace {

using namespace kernel;
using namespace operands;

// The open-cycle table of a long-running kind in `issue_type`, or null.
std::span<const Open_tag> open_cycles(const mapper& map, std::int64_t kind) {
  switch (kind) {
    case 10: return map.fdivide_intv;
    case 17: return map.fdivides_intv;
    case 11: return map.fsqrt_intv;
    case 18: return map.fsqrts_intv;
    default: return {};
  }
}

// A busy pipe takes the operation in an open cycle of the long operation that
// holds it: never a complex operation, never before the long operation's
// issue or past its table.
bool open_cycle(const mapper& map, const Fp_unit_tag& pipe, const inst& op, Cycle now) {
  if (op.complex != 0) return false;
  const std::span<const Open_tag> table = open_cycles(map, pipe.issue_type);
  const std::int64_t d = static_cast<std::int64_t>(now) - pipe.issue_time;
  return d >= 0 && d < std::ssize(table) && table[d].open == 1;
}

// The store's address operation in half 0 of the FX/LS queue: for the third
// piece of opcode 62/2 two ids back, else one id back; -1 when there is none.
int store_partner(const mapper& map, const inst& op) {
  const bool third_piece = !kFourThreads && op.expand_seq == 3 && op.opcode == 62 && op.opcode_ext == 2;
  const std::int64_t back = third_piece ? 2 : 1;
  for (int i = 0; i < 112; ++i) {
    const Fx_slot_tag& s = fx_entry(map, 0, i);
    if (s.trace_iss == op.trace && s.iid + back == op.id) return i;
  }
  return -1;
}

bool test_fp_issue(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  const bool probe = map.check_fx_ready_on == 1;
  const Cycle now = cycle();
  auto refuse = [&](int stall, std::int64_t milestone) {
    add_stall(map, op, stall);
    op_milestone(milestone, op);
  };
  if (held_by_other(map, op)) {
    if (!probe) refuse(33, 455);
    return false;
  }
  if (op.serialize != 0 && op.serialize != 1) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  if (op.serialize == 1) {
    const bool passes = waiting::serialization_passes(map, op, now);
    op.x = op.b;
    if (!passes) {
      if (!probe) refuse(33, 450);
      return false;
    }
  }
  const Fp_unit_tag& pipe = map.fp_unit[op.myside];
  if (cyc(pipe.free_time) > now + 2) {
    op.x = open_cycle(map, pipe, op, now) ? 0 : 1;
    if (op.x == 1 && !probe) {
      refuse(4, 44);
      return false;
    }
  }
  const bool ready =
      !first_source_fails(map, op) && test_built_here<methods::mapper::get_sources_inst, &get_sources>(c, c.object);
  if (kernel::failed()) return false;
  if (!ready) {
    if (probe) count_sources_not_ready(map, op);
    return false;
  }
  if (op.access == 2) {
    const int partner = store_partner(map, op);
    if (partner >= 0) {
      op.x = partner;
      const Fx_slot_tag& s = fx_entry(map, 0, partner);
      if (!waiting::real_entry(s.srq_used, s.srq_used_time, waiting::kRealSrqLimit, now)) {
        refuse(84, 48);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// The four-thread core has no probe mode: its probe applies the serialisation rule and asks the source test.
bool test_fp_ready(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  if constexpr (kFourThreads) {
    if (op.serialize != 0 && op.serialize != 1) {
      kernel::fail_body(15, __LINE__);
      return false;
    }
    if (op.serialize == 1 && !waiting::serialization_passes(map, op, cycle())) return false;
    return test_built_here<methods::mapper::get_sources_inst, &get_sources>(c, c.object);
  }
  map.check_fx_ready_on = 1;
  const bool ready = op.vmx_type == 0 ? test_fp_issue(c) : test_now<methods::vmx_unit::test_vmx_issue_inst>(map.vmxx);
  if (kernel::failed()) return false;
  map.check_fx_ready_on = 0;
  return ready;
}

const bool defined = define_method<&test_fp_issue>(methods::mapper::test_fp_issue_inst) &&
                     define_method<&test_fp_ready>(methods::mapper::test_fp_ready_inst);

}  // namespace model::fp_wait
