/*
 * Turns the driver's argument array into range-checked numbers and a workload description. A bad
 * argument prints its reason and the usage to stderr and exits with status 1, so the caller gets
 * back only a complete result. The limit returned already includes the warm-up count.
 */
#include "kernel/run/command_line.hpp"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace run {
namespace {

[[noreturn]] void usage_stop() {
  std::fputs("Usage: <program> <trace arguments> <parameter file> <instruction limit> <workload description>"
             " [<progress interval> [<warm-up count>]]\n",
             stderr);
  std::exit(1);
}

// A base-10 number that fills the whole text and lies in [low, INT32_MAX].
std::int32_t number(const char* what, const char* text, long low) {
  char* end = nullptr;
  // strtol leaves errno alone on success, so an old ERANGE would reject a good number.
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // Empty text leaves end at text, and "12x" leaves it at the x.
  if (end == text || *end != '\0' || errno == ERANGE || value < low || value > INT32_MAX) {
    std::fprintf(stderr, "The %s \"%s\" is not a number from %ld to %d\n", what, text, low, INT32_MAX);
    usage_stop();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

DriverArguments read_driver_arguments(int n, char** args) {
  if (n < 4) {
    std::fputs("The driver arguments need a parameter file, an instruction limit and a workload description\n",
               stderr);
    usage_stop();
  }
  DriverArguments a;
  a.limit = number("instruction limit", args[2], 0);
  a.workload = args[3];
  if (n > 4) a.progress_interval = number("progress interval", args[4], 1);
  if (n > 5) a.warm_up = number("warm-up count", args[5], 0);
  if (n > 6) {
    std::fprintf(stderr, "The driver argument \"%s\" after the warm-up count is one too many\n", args[6]);
    usage_stop();
  }
  // Subtracting cannot overflow, as the limit is at least 0; adding first could. With limit
  // 2000000000, a warm-up of 147483647 still fits.
  if (a.warm_up > INT32_MAX - a.limit) {
    std::fprintf(stderr, "The instruction limit %d plus the warm-up count %d is more than %d\n", a.limit, a.warm_up,
                 INT32_MAX);
    usage_stop();
  }
  a.limit += a.warm_up;
  return a;
}

}  // namespace run
