// The rows of the ready-count histogram that the occupancy pass closes each
// cycle, in every thread build: the one-thread core closes the rows of the
// two-thread one.
#include <type_traits>

#include "model/common/common.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

struct Rows {
  int threads;
  int closed;  // rows 0 .. closed - 1 are closed
};
constexpr Rows kRows[] = {{1, 3}, {2, 3}, {4, 5}, {8, 9}};

TEST_F(IssueTest, TheReadyCountsOfTheBuildsRowsAreBookedAndTheOthersKept) {
  const int closed = model::build_row(kRows, CORVANE_THREADS).closed;
  constexpr int kRowsInTable = std::extent_v<decltype(model::stat_::fx_ready)>;
  for (int r = 0; r < kRowsInTable; ++r)
    for (int h = 0; h < 2; ++h) out->fx_ready[r][h][100].count = r + 1;
  model::inst scratch{};
  ASSERT_TRUE(model::issue::count_fx_occupancy(*map, scratch, *out, 10));
  for (int r = 0; r < kRowsInTable; ++r)
    for (int h = 0; h < 2; ++h) {
      const bool booked = r < closed;
      EXPECT_EQ(out->fx_ready[r][h][r + 1].count, booked ? 1 : 0) << "row " << r << " half " << h;
      EXPECT_EQ(out->fx_ready[r][h][100].count, booked ? 0 : r + 1) << "row " << r << " half " << h;
    }
}

}  // namespace
}  // namespace issue_test
