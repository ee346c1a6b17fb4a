// The scheduling steps' and the L2 request path's tests: the shipped file's
// mapper, L1 data cache, statistics object and core interface, with every
// prefetch machine free for both kinds and the nest taking prefetches, a
// scheduler record of the test's own, and the streams and touches a case
// needs set by hand.
#pragma once

#include <cstdint>
#include <vector>

#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace touch_test {

namespace m = model::methods;

inline constexpr bool kFourThreads = CORVANE_THREADS == 4;

// A prefetch operation as a stand-in received it: the cycle, the object it
// ran on and a copy of its record.
struct Handoff {
  std::int64_t cycle;
  const void* object;
  model::inst op;
};

// The operation that reaches a stand-in, in this cycle.
Handoff handoff(const kernel::Ctx& c);

class TouchTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override;

  // Runs the method once on the scheduler's record, in the next cycle.
  void step(model::MethodId id) {
    T_inject(rec, map, model::method_fn(id), 1.0);
    run_cycles(1);
  }

  // Stream s with its L1 and L2 base records at addr (traced address xaddr),
  // its thread group, and the base records' stride and direction.
  void set_stream(int s, std::int64_t addr, std::int64_t xaddr, std::int64_t stride = 4, std::int64_t direction = 1);

  // A wanted touch at offset index x of stream s.
  void want_L1(int x, int s);
  void want_L2(int x, int s);

  std::int64_t fdcp(int k) const { return st->FDCP[k].count; }

  model::mapper* map = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::stat_* st = nullptr;
  model::core* io = nullptr;
  model::inst* rec = nullptr;  // the scheduler's record
};

}  // namespace touch_test
