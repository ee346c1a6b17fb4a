// The fixture of the issue-queue tests: the shipped model with the mapper,
// the statistics object and the L1 data cache at hand, and helpers that run a
// method once, as its own agent, in a chosen cycle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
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
  // `prepare` fills, to run in the next cycle; returns the record, which
  // outlives the agent for the checks.
  template <class Prepare>
  model::inst* start_on_op(model::MethodId id, Prepare prepare) {
    model::inst* op = start<model::inst>(id, map);
    ++header_of(op)->refcount;
    prepare(*op);
    return op;
  }

  // The same, in cycle `cycle`, and runs that cycle.
  template <class Prepare>
  model::inst* run_on_op(model::MethodId id, std::int64_t cycle, Prepare prepare) {
    reach(cycle);
    model::inst* op = start_on_op(id, prepare);
    run_cycles(1);
    return op;
  }

  // Starts an agent that asks a method with a boolean result on a fresh
  // record that `prepare` fills; answer_to(record) holds the answer once the
  // cycle has run.
  template <class Prepare>
  model::inst* start_question(model::MethodId id, Prepare prepare) {
    model::inst* op = start_on_op(kAsker, prepare);
    questions()[header_of(op)] = id;
    return op;
  }
  static bool answer_to(model::inst* op) { return answers()[header_of(op)]; }

  // Asks once, in cycle `cycle`.
  template <class Prepare>
  bool ask(model::MethodId id, std::int64_t cycle, Prepare prepare) {
    reach(cycle);
    model::inst* op = start_question(id, prepare);
    run_cycles(1);
    return answer_to(op);
  }

  model::mapper* map = nullptr;
  model::stat_* out = nullptr;
  model::L1Dcache* l1d = nullptr;

 public:
  // The inventory place of the asking agent (a method no issue-queue method
  // reaches), and what it asks and was told, by its record.
  static constexpr model::MethodId kAsker = m::mapper::test_rtx_interface_inst;
  static std::map<const Header*, model::MethodId>& questions();
  static std::map<const Header*, bool>& answers();
};

// Sends what the program prints on standard output to standard error, where
// death tests look (the runtime-error handler prints on standard output).
void stdout_to_stderr();

// The text of a file.
std::string read_file(const std::string& path);

}  // namespace issue_test
