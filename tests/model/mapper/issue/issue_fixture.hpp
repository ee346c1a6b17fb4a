// The fixture of the issue-queue tests: the shipped model with the mapper,
// the statistics object and the L1 data cache at hand, and helpers that run a
// method once, as its own agent, in a chosen cycle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "model/inventory/inventory.hpp"
#include "tests/fixture/model_unit.hpp"

namespace issue_test {

namespace m = model::methods;

class IssueTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    fixture::ModelUnitTest::SetUp();
    map = instance<model::mapper>("MAP");
    out = instance<model::stat_>("OUT");
    l1d = instance<model::L1Dcache>("L1D");
  }

  // Runs the kernel up to `cycle`: an agent started now first runs in it.
  void reach(std::int64_t cycle) {
    const auto behind = cycle - static_cast<std::int64_t>(now());
    ASSERT_GE(behind, 0) << "cycle " << cycle << " has passed";
    run_cycles(static_cast<int>(behind));
  }

  // Starts the method on the mapper with a fresh operation record that
  // `prepare` fills, in cycle `cycle`, and runs that cycle; returns the record.
  template <class Prepare>
  model::inst* run_on_op(model::MethodId id, std::int64_t cycle, Prepare prepare) {
    reach(cycle);
    model::inst* op = start<model::inst>(id, map);
    ++header_of(op)->refcount;  // the record outlives the agent for the checks
    prepare(*op);
    run_cycles(1);
    return op;
  }

  model::mapper* map = nullptr;
  model::stat_* out = nullptr;
  model::L1Dcache* l1d = nullptr;
};

// Sends what the program prints on standard output to standard error, where
// death tests look (the runtime-error handler prints on standard output).
void stdout_to_stderr();

// The text of a file.
std::string read_file(const std::string& path);

}  // namespace issue_test
