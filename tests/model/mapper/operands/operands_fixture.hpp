// The fixture of the operand and wait-loop tests: the shipped model with the
// mapper and the statistics object at hand, operation records built by hand
// with their sources and targets linked to rename entries, and a method run
// as a sub-call in an operation's agent in a chosen cycle.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "model/inventory/inventory.hpp"
#include "tests/fixture/model_unit.hpp"

namespace operands_test {

namespace m = model::methods;

class OperandsTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override;

  // Runs the kernel up to `cycle`: an agent started now first runs in it.
  void reach(std::int64_t cycle);

  // A fresh operation record of thread 0 with id 100, kept alive by the test.
  model::inst* new_op();

  // Links source k (target k) of the operation to a rename entry; the source
  // was read from the writer `wid`.
  void link_source(model::inst* op, int k, model::Rename_entry_tag* e, std::int64_t wid);
  void link_target(model::inst* op, int k, model::Rename_entry_tag* e);

  // Every bypass delay of the mapper's table, which rename's start-up fills.
  void all_bypass_delays(std::int64_t delay);

  // A general rename entry of group 0, written by operation `wid` of thread 0.
  model::Rename_entry_tag* gpr(int index, std::int64_t wid = 50);

  // A fresh memory-reference record of thread 0, kept alive by the test.
  model::ref* new_ref();

  // Runs the method as a sub-call in the operation's own agent in cycle
  // `cycle` and returns its result.
  std::int64_t call_at(std::int64_t cycle, model::MethodId id, model::inst* op);
  // The same in a reference's own agent.
  std::int64_t call_at(std::int64_t cycle, model::MethodId id, model::ref* r);
  // The same for several operations, each in its own agent, one after the
  // other in the same cycle; returns their results in order.
  std::vector<std::int64_t> call_each_at(std::int64_t cycle, model::MethodId id, std::vector<model::inst*> ops);
  // Each operation's agent sub-calls the methods in turn, in the same cycle.
  std::vector<std::int64_t> calls_at(std::int64_t cycle, std::vector<model::MethodId> ids,
                                     std::vector<model::inst*> ops);

  // Starts the method as the operation's agent, first run in the current
  // cycle (the next that run_cycles runs).
  void start_on_op(model::MethodId id, model::inst* op);

  model::mapper* map = nullptr;
  model::stat_* out = nullptr;

 private:
  // Each record's agent runs the test's caller of its kind in cycle `cycle`.
  template <int Kind, class Record>
  std::vector<std::int64_t> run_calls(std::int64_t cycle, std::vector<model::MethodId> ids,
                                      const std::vector<Record*>& records);
};

// Sends what the program prints on standard output to standard error, where
// death tests look (the runtime-error handler prints on standard output).
void stdout_to_stderr();

}  // namespace operands_test
