/*
 * Reports a fatal message, flushes standard output and exits with status 1.
 */
#include "kernel/fatal.hpp"

#include <cstdio>
#include <cstdlib>

void error(const char* message) {
  std::fprintf(stderr, "FATAL ERROR: %s\n", message);
  std::fflush(stdout);
  std::exit(1);
}
