// Unit tests of the decode side: the thread's fetch unit, trace ring, mapper
// and statistics object of the shipped parameter file, a ctrl record that the
// tests keep, sub-calls of one method from a test agent, instruction records
// and fetch-group buffers built by hand, and stand-ins that record the
// dispatch agents and group records the decode step and its expanders start.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/meta/ring.hpp"
#include "tests/fixture/model_unit.hpp"

namespace decode_test {

using model::Decode_buf_save0_tag;
using model::Inst_tag;
namespace m = model::methods;

// A plain instruction: no registers, one operation, the address of its slot.
Inst_tag plain(std::int64_t id, std::int64_t iaddr);

// What the stand-ins saw.
struct Seen {
  std::vector<model::inst> dispatched;  // the dispatch agents' records, in spawn order
  std::vector<std::int64_t> groups;     // the id of each group's first instruction
  bool group_after_its_agent = true;    // each group record was opened after its first agent's spawn
};
Seen& seen();

class DecodeTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override;

  // The cycle of the next kernel pass (run_cycles, sub_call and agents
  // started now run in it).
  std::int64_t pass_cycle() const { return static_cast<std::int64_t>(now()); }

  // Sub-calls the method on the object from a test agent with the test's ctrl
  // record, in the next pass; its result.
  std::int64_t sub_call(model::MethodId id, void* object);
  std::int64_t sub_call(model::MethodId id) { return sub_call(id, u); }

  // One decode cycle of the unit as the master decoder runs it: the
  // per-cycle counters cleared and stage 0 (start_cycle), then the sub-call.
  void start_cycle();
  std::int64_t decode_cycle(model::ifetch_unit* unit = nullptr);

  // Fills buffer n (of the ring of fetch groups) from the fetch address's
  // slot on, valid from `valid`, and copies the records into the trace ring.
  Decode_buf_save0_tag& fetch_group(int n, std::int64_t fetch_addr, std::initializer_list<Inst_tag> records,
                                   std::int64_t valid);

  // The thread's register-writer table with its first `used` entries taken.
  void fill_writers(int used);

  // Points ctrl pointer inst_1 or inst_2 at a record of the fetch unit.
  void point(FatPtr& slot, Inst_tag& record);

  model::ifetch_unit* u = nullptr;
  model::mapper* map = nullptr;
  model::stat_* st = nullptr;
  model::trace_read* tr = nullptr;
  model::ctrl* d = nullptr;
};

}  // namespace decode_test
