// Tests of the admission of a dispatch group: a leading op tests its group
// record (mapper's grup[thread][0]) as the dispatch process would, with
// stand-ins for the flushes of the front end, which record what they were
// asked and end the agent.
#pragma once

#include <vector>

#include "tests/model/mapper/dispatch/dispatch_fixture.hpp"

namespace dispatch_test {

constexpr bool kFour = kThreads == 4;
constexpr bool kRetries = kThreads == 1 || kThreads == 4;  // a reject answers true: the failed test repeats

// A flush of the front end that a stand-in received.
struct FrontFlush {
  std::int64_t thread, code, z, x, w, id;
  double at;
};
extern std::vector<FrontFlush> hold_flushes;     // dispatch-hold flushes
extern std::vector<FrontFlush> balance_flushes;  // balance flushes

class AdmissionTest : public DispatchTest {
 protected:
  void SetUp() override;

  // A group leader of thread t with its group record of `members` ops (group
  // positions 0, 1, ...) that makes the calls; it stays readable after its
  // agent ends.
  model::inst* leader(std::initializer_list<model::MethodId> calls, int members = 1, std::int64_t t = 0);
  model::Grup_tag& group(std::int64_t t = 0) const { return map_->grup[t][0]; }
  // Puts a rename entry on every rail of the rename pipeline.
  void fill_rails() const;
  // Keeps the record of an op whose agent may end readable.
  void keep(model::inst* op);
  // Whether an agent runs on the record.
  static bool alive(const model::inst* op);
  // The dispatch-stall count of a column in thread t's row.
  std::int64_t stalls(int column, std::int64_t t = 0) const { return st_->DISPATCH[t][column].count; }

 private:
  std::vector<FatPtr> kept_;
};

}  // namespace dispatch_test
