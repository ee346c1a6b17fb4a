#include "support/bcplus8/stop.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace bcplus8 {

void stop(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::exit(1);
}

void say(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

}  // namespace bcplus8
