// The search of the paired-swap table for a swap that holds an operation.
#include "model/mapper/operands/dual_swap.hpp"

#include <iterator>

#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using model::Swap_dual_issue_tag;

class DualSwap : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    op = new_op();
    op->trace = 1;
    op->arch_id = 9;
  }
  int found_at(std::uint64_t now) const { return model::operands::dual_swap_in_flight(*map, *op, now); }

  model::inst* op = nullptr;
};

// One entry at a time, each row at the table's first and last positions.
TEST_F(DualSwap, OnlyAnotherOperationsSwapOfTheRegisterInFlightHolds) {
  constexpr std::uint64_t kNow = 40;
  struct Row {
    const char* what;
    Swap_dual_issue_tag entry;  // iid, ttrace, aarch_id, new_index_time, tstamp
    bool holds;
  };
  const Row rows[] = {
      {"in flight, no end time yet", {77, 1, 9, 0, 0}, true},
      {"ends in the next cycle", {77, 1, 9, 41, 0}, true},
      {"ends in this cycle", {77, 1, 9, 40, 0}, false},
      {"ended", {77, 1, 9, 12, 0}, false},
      {"another register", {77, 1, 8, 0, 0}, false},
      {"another thread", {77, 0, 9, 0, 0}, false},
      {"the operation's own swap", {100, 1, 9, 0, 0}, false},
  };
  const int last = static_cast<int>(std::size(map->swap_dual_issue)) - 1;
  for (const Row& r : rows) {
    for (const int at : {0, last}) {
      SCOPED_TRACE(testing::Message() << r.what << " at " << at);
      map->swap_dual_issue[at] = r.entry;
      EXPECT_EQ(found_at(kNow), r.holds ? at : -1);
      map->swap_dual_issue[at] = {};
    }
  }
}

TEST_F(DualSwap, TheFirstHoldingSwapIsTheAnswer) {
  map->swap_dual_issue[3] = {77, 1, 9, 0, 0};
  map->swap_dual_issue[20] = {78, 1, 9, 0, 0};
  map->swap_dual_issue[2] = {100, 1, 9, 0, 0};  // the operation's own, passed over
  EXPECT_EQ(found_at(40), 3);
  map->swap_dual_issue[3].new_index_time = 40;
  EXPECT_EQ(found_at(40), 20);
}

}  // namespace
}  // namespace operands_test
