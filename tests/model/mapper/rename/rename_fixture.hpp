// Tests of the rename and register-cache unit: the shipped file's "MAP" and
// "OUT", the start-up agents started one per thread as the fetch units start
// them, and small readers of the register state.
#pragma once

#include <unistd.h>

#include <cstdio>

#include "kernel/parms/run_parameters.hpp"
#include "model/inventory/methods.hpp"
#include "tests/fixture/model_unit.hpp"

namespace rename_test {

constexpr int kThreads = CORVANE_THREADS;

class RenameTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    map_ = instance<model::mapper>("MAP");
    stat_ = instance<model::stat_>("OUT");
  }

  // Starts one start-up agent per thread, thread 0 first; they run in the
  // next cycle.
  void start_renames(int threads = kThreads) {
    for (int t = 0; t < threads; ++t)
      start<model::bb>(model::methods::mapper::initialize_renames_bb, map_)->trace_if = t;
  }

  // Thread groups of rename and the register cache for the next start-up.
  static void group_rule(int rule) {
    kernel::run_parameters.trace_grup_alg = rule;
    kernel::run_parameters.trace_grup_alg_vsx = rule;
  }

  // Runs n cycles with standard output joined to standard error, for the
  // death tests of stops that print on either stream.
  void run_to_stop(int n) {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    run_cycles(n);
  }

  model::mapper* map_ = nullptr;
  model::stat_* stat_ = nullptr;
};

}  // namespace rename_test
