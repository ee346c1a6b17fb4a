// The prefetch engine's tests: the shipped file's mapper, L1 data cache and
// statistics object, the scheduler started on the mapper, and stand-ins that
// record the calls the scheduler makes into the issue queue, the register
// cache and the scheduling steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace prefetch_test {

namespace m = model::methods;

// The stand-ins' calls in order, as "name@cycle".
extern std::vector<std::string> calls;

// The port counts the bypass-arbitration stand-in raises, as the register
// cache's agents would during a cycle.
inline constexpr std::int64_t kRaisedPorts = 3;

class PrefetchTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override;

  // The scheduler on the mapper, first run in the next cycle.
  model::inst* start_scheduler() { return start<model::inst>(m::mapper::prefetch_scheduler_inst, map); }

  // Runs the method as an agent on the object with `record` as its data; the
  // record outlives it.
  void run_on(model::inst* record, model::MethodId id, void* object) {
    T_inject(record, object, model::method_fn(id), 1.0);
  }

  // A prefetched line of stream s whose report at `level` the nest makes in
  // `cycle`, in LMQ entry x.
  model::LMQ_tag& report(int x, std::int64_t s, std::int64_t level, std::int64_t cycle);

  // The stand-ins' calls made in a cycle, by name.
  static std::vector<std::string> calls_in(std::int64_t cycle);

  std::int64_t fdcp(int k) const { return st->FDCP[k].count; }

  model::mapper* map = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::stat_* st = nullptr;
};

}  // namespace prefetch_test
