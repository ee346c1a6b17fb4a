/*
 * Formats the caller's arguments onto standard error first, because java_exit, handed the current
 * pass time, does not return.
 */
#include "model/nest/common/stop.hpp"

#include <cstdarg>
#include <cstdio>

#include "kernel/agents.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {

void nest_stop(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  java_exit(kernel::pass_time());
}

}  // namespace model
