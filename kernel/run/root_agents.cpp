/*
 * Puts the model's periodic work in motion: each pass starts one kind of agent on every thread's
 * fetch unit before the next kind begins. It reads the control type id, thread count and fetch
 * units from the driver state, so find_instances must have run first.
 */
#include "kernel/run/root_agents.hpp"

#include <cstdio>
#include <cstdlib>

#include "kernel/agents.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/registry.hpp"
#include "kernel/run/driver_state.hpp"

namespace run {
namespace {

constexpr double kRootPeriod = 1.0;

struct RootPass {
  const char* method;
  const char* label;  // the method's name in the start lines
};

// The label only feeds the start lines and differs from the method name for "btcalc" and "decode";
// the registry lookup uses the method name.
constexpr RootPass kStage{"stage", "stage"};
constexpr RootPass kFetch{"fetch", "fetch"};
constexpr RootPass kBtcalc{"btcalc", "btcal"};
constexpr RootPass kDecode{"decode", "decod"};

void start_pass(const RootPass& pass) {
  DriverState& s = state();
  for (int t = 0; t < s.threads; ++t) {
    std::fprintf(stderr, "  SMT START %s i %d \n", pass.label, t);
    std::fflush(stderr);
    MethodFn method = T_get_method(s.fetch_units[t], "ctrl", pass.method);
    if (method == nullptr) {
      std::fprintf(stderr, "The model's root method %s_ctrl of ifetch_unit is not registered\n", pass.method);
      std::exit(1);
    }
    // Instance numbers run on across passes: with two threads the first pass takes 1000000000 and
    // 1000000001, the second starts at 1000000002.
    void* ctrl = T_attach(s.ctrl_type, static_cast<int>(s.next_ctrl_instance++));
    T_inject(ctrl, s.fetch_units[t], method, kRootPeriod);
    T_detach(ctrl);
    std::fprintf(stderr, "  SMT STARTED %s i %d \n", pass.label, t);
    std::fflush(stderr);
  }
}

}  // namespace

void start_root_agents() {
  const bool decode_early = kernel::run_parameters.dec_before_if > 0;
  start_pass(kStage);
  if (decode_early) start_pass(kDecode);
  start_pass(kFetch);
  start_pass(kBtcalc);
  if (!decode_early) start_pass(kDecode);
}

}  // namespace run
