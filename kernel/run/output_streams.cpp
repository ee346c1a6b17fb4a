#include "kernel/run/output_streams.hpp"

#include <unistd.h>

#include <cstdio>

namespace run {
namespace {

void flush_and_force(std::FILE* stream) {
  std::fflush(stream);
  fsync(fileno(stream));
}

}  // namespace

void flush_and_force_output() {
  flush_and_force(stdout);
  flush_and_force(stderr);
}

void flush_and_force_errors() { flush_and_force(stderr); }

}  // namespace run
