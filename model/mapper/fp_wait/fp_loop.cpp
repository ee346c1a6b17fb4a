/*
 * Reports a lost queue slot on stderr, then ends the run.
 */
#include "model/mapper/fp_wait/fp_loop.hpp"

#include <cstdio>

#include "support/fatal/java_exit.hpp"

namespace model::fp_wait {

using namespace operands;

void slot_lost(const inst& op, const char* lost) {
  // Messages with only %d are fine: printf ignores the surplus time argument.
  std::fprintf(stderr, lost, as_int(op.id), time_now());
  std::fprintf(stderr, "\n");
  java_exit(time_now());
}

}  // namespace model::fp_wait
