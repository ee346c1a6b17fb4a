// The stream engine's tests: the shipped file's L1 data cache, statistics
// object and first fixed-point unit, a kept instruction record the methods
// run on, and recording stand-ins for the page-crossing check and the
// stride check that the allocation calls and starts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace streams_test {

namespace m = model::methods;

inline constexpr int kStreams = CORVANE_THREADS == 4 ? 12 : 16;
inline constexpr int kL1Rows = CORVANE_THREADS == 4 ? 8 : 10;
inline constexpr int kL2Rows = 28;

// The stand-ins' calls in order, as "name@cycle" (the page check also with
// the next line it was asked about: "page:<v>@cycle").
extern std::vector<std::string> calls;
// What the page-crossing stand-in answers.
extern std::int64_t page_answer;

class StreamsTest : public fixture::ModelUnitTest {
 protected:
  void SetUp() override;

  // Runs the method as an agent on the first fixed-point unit with the kept
  // record, first in the next cycle.
  void start_on_record(model::MethodId id) { T_inject(rec, fxu, model::method_fn(id), 1.0); }
  // The same, run through that cycle.
  void run(model::MethodId id) {
    start_on_record(id);
    run_cycles(1);
  }

  std::int64_t fdcp(int k) const { return st->FDCP[k].count; }
  model::Tessel_prq_tag& prq(int s) { return l1->tessel_prq[s]; }

  // Row counts that disagree with the marks of the tables, as "L1 r" / "L2 r".
  std::vector<std::string> bad_row_counts() const;

  model::fx_unit* fxu = nullptr;
  model::L1Dcache* l1 = nullptr;
  model::stat_* st = nullptr;
  model::inst* rec = nullptr;
};

}  // namespace streams_test
