/*
 * Keeps the driver's state in one function-local static, built on first use.
 */
#include "kernel/run/driver_state.hpp"

#include "kernel/run/driver.hpp"

namespace run {

DriverState& state() {
  static DriverState s;
  return s;
}

double global_time() { return state().time; }

}  // namespace run
