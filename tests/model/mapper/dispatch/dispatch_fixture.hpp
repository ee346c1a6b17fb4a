// Tests of the dispatch methods: operations are agents on the shipped file's
// "MAP" that sub-call the methods under test in order (a stand-in in the place
// of the dispatch process) and then stay, so their records can be read.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

#include "kernel/structures.hpp"
#include "model/inventory/methods.hpp"
#include "model/meta/vocabulary.hpp"
#include "tests/fixture/model_unit.hpp"

namespace dispatch_test {

namespace m = model::methods;
constexpr int kThreads = CORVANE_THREADS;

// Type words of the unit classes (bits 28-31).
constexpr std::int64_t kCrUnit = 0x10000000;
constexpr std::int64_t kFloatingPoint = 0x20000000;
constexpr std::int64_t kFixedPoint = 0x40000000;
constexpr std::int64_t kLoadStore = 0x80000000;

class DispatchTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override;

  // A new operation of thread `trace` that, in the next cycle it runs, makes
  // the calls in order; its record stays readable after them.
  model::inst* op(std::initializer_list<model::MethodId> calls, std::int64_t trace = 0);
  // The result word of the operation's last call (-1 before it returned).
  static std::int64_t answer(const model::inst* op);
  // Whether the operation's agent has made all its calls and waits.
  static bool done(const model::inst* op);
  // Points the operation at a dispatch-group record of the mapper.
  void in_group(model::inst* op, model::Grup_tag& g) const;
  // The guarded-storage checks made (a stand-in counts them).
  static int guarded_checks();

  // The cycle of the next pass that run_cycles makes.
  std::int64_t next_cycle() const { return static_cast<std::int64_t>(now()); }

  // Runs n cycles with standard output joined to standard error, for the
  // death tests of stops that print on either stream.
  void run_to_stop(int n) {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    run_cycles(n);
  }

  model::mapper* map_ = nullptr;
  model::stat_* st_ = nullptr;
  model::L1Dcache* dc_ = nullptr;
};

// A model pointer of an operation names this word of the mapper.
template <class T>
bool names(const FatPtr& p, const T& word) {
  return p.addr == static_cast<const void*>(&word);
}

}  // namespace dispatch_test
