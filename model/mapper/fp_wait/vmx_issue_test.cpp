// Whether a VSX or VMX operation may issue in this cycle on the pipe of its
// kind, asked by the schedulers on the vector unit: the issue hold, the
// serialisation, the sources, the pipe of the operation's side, and in the
// four-thread core the result bus of its finish cycle.
#include <array>

#include "model/inventory/steps.hpp"
#include "model/mapper/fp_wait/issue_tests.hpp"
#include "model/mapper/waiting/issue_rules.hpp"

namespace model::fp_wait {
namespace {

using namespace kernel;
using namespace operands;

constexpr std::int64_t kLongLatency = 0x800;

// The free times of the pipe of a kind, null for a kind without a pipe.
const Xtime_tag* pipe_of(const vmx_unit& u, std::int64_t vmx_type) {
  switch (vmx_type) {
    case 1: return u.vmx_simple_free_time;
    case 2: return u.vmx_complex_free_time;
    case 3: return u.vmx_float_free_time;
    case 4: return u.vmx_store_free_time;
    case 5: return u.vmx_permute_free_time;
    case 7: return u.vmx_crypto_free_time;
    default: return nullptr;
  }
}

// The four-thread core's expected latency of an operation, or -1 for a float
// operation of a class without one.
[[maybe_unused]] std::int64_t expected_latency(const inst& op) {
  const bool long_latency = (op.issue_flag & kLongLatency) != 0;
  switch (op.vmx_type) {
    case 1: return long_latency ? 10 : 5;
    case 4: return long_latency ? 10 : (op.myside == 1 ? 6 : 5);
    case 5: return long_latency ? 10 : 6;
    case 3: {
      constexpr std::array<std::array<std::int64_t, 2>, 5> kFloat = {{{0, 10}, {10, 33}, {11, 44}, {17, 27}, {18, 32}}};
      for (const auto& [cls, latency] : kFloat)
        if (op.complex == cls) return latency;
      return -1;
    }
    default: return 10;  // crypto and complex
  }
}

bool test_vmx_issue(Ctx c) {
  const vmx_unit& unit = *c.self<vmx_unit>();
  mapper& map = *deref<mapper>(unit.cmpl);
  inst& op = *c.data<inst>();
  const bool probe = map.check_fx_ready_on != 0;
  const Cycle now = cycle();
  auto refuse = [&](int stall, std::int64_t milestone) {
    op_milestone(milestone, op);
    add_stall(map, op, stall);
  };
  auto impossible = [](int line) {
    kernel::fail_body(15, line);
    return false;
  };
  if (held_by_other(map, op)) {
    if (!probe) refuse(87, 455);
    return false;
  }
  if (op.serialize != 0 && op.serialize != 1) return impossible(__LINE__);
  if (op.serialize == 1) {
    const bool passes = waiting::serialization_passes(map, op, now);
    op.x = op.b;
    if (!passes) {
      if (!probe) refuse(18, 450);
      return false;
    }
  }
  const bool ready = test_now<methods::mapper::get_sources_inst>(unit.cmpl);
  if (kernel::failed()) return false;
  if (!ready) {
    if (probe) count_sources_not_ready(map, op);
    return false;
  }
  if (probe) return true;
  const Xtime_tag* pipe = pipe_of(unit, op.vmx_type);
  if (pipe == nullptr) return impossible(__LINE__);
  if (now < cyc(pipe[op.myside].xtime)) {
    refuse(2, 44);
    return false;
  }
  if constexpr (kFourThreads) {
    op.x = expected_latency(op);
    if (op.x < 0) return impossible(__LINE__);
    const bool taken = test_now<methods::mapper::look_at_result_bus_vsx_inst>(unit.cmpl);
    if (kernel::failed()) return false;
    if (taken) {
      refuse(2, 28);
      return false;
    }
  }
  return true;
}

const bool defined = define_method<&test_vmx_issue>(methods::vmx_unit::test_vmx_issue_inst);

}  // namespace
}  // namespace model::fp_wait
