/*
 * Checks which group inspect_cmpl picks for a thread, by the instruction id it returns and the
 * group id it writes through the pointer. A test fills a few table entries with group(), adjusts
 * the global run parameters that set the count and the direction of the search, and then calls it.
 */
#include "support/analysis/inspect_cmpl.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "kernel/parms/run_parameters.hpp"

namespace {

// Takes the array type from the mapper's own member, so the tests follow its size without building
// a whole mapper.
struct Table {
  decltype(model::mapper::cmpl) cmpl;
};

class InspectCmpl : public testing::Test {
 protected:
  // The parameters are global and no teardown restores them, so each one that a test changes has
  // to be set here.
  void SetUp() override {
    kernel::RunParameters& p = kernel::run_parameters;
    p.number_of_traces = 2;
    p.cmpl_size = 20;
    p.balance_flush_number = 2;
    p.flush_middle_milli = 0;
    p.keep_oldest_groups = 0;
  }
  // Entry i: thread, group id, instruction id, architected flag.
  void group(int i, int thread, std::int64_t gid, std::int64_t iid, bool arch) {
    model::Cmpl_tag& e = table->cmpl[i];
    e.valid = 1;
    e.trace_cmp = thread;
    e.gid = gid;
    e.iid = iid;
    e.grp_number[0].number_in_group_arch = arch ? 1 : 0;
  }
  std::unique_ptr<Table> table = std::make_unique<Table>();
  std::int64_t out = -1;
};

TEST_F(InspectCmpl, NewestFirstPicksTheLastArchitectedGroupWithinTheCount) {
  group(0, 0, 10, 100, true);
  group(1, 0, 12, 120, true);
  group(2, 0, 11, 110, false);
  group(3, 1, 13, 130, true);  // another thread
  EXPECT_EQ(inspect_cmpl(table->cmpl, 0, 0, &out), 120);  // slots: 12, 11: the count reaches 2 at 11
  EXPECT_EQ(out, 12);
}

TEST_F(InspectCmpl, CountLargerThanTheGroupsTakesTheLastCandidateOrNothing) {
  kernel::run_parameters.balance_flush_number = 9;
  group(0, 0, 10, 100, true);
  group(1, 0, 12, 120, false);
  EXPECT_EQ(inspect_cmpl(table->cmpl, 0, 0, &out), 100);
  EXPECT_EQ(out, 10);
  // Reset to show that a search without a candidate leaves the output unwritten.
  out = -1;
  table->cmpl[0].grp_number[0].number_in_group_arch = 0;
  EXPECT_EQ(inspect_cmpl(table->cmpl, 0, 0, &out), 0);
  EXPECT_EQ(out, -1);
}

TEST_F(InspectCmpl, WideSpanOrdersTheGroupsThroughTheSortedList) {
  group(0, 0, 1000, 10, true);
  group(1, 0, 5, 50, false);
  group(2, 0, 700, 70, false);
  group(3, 0, 5, 51, true);  // equal group ids keep their order
  kernel::run_parameters.balance_flush_number = 3;
  EXPECT_EQ(inspect_cmpl(table->cmpl, 0, 0, &out), 10);  // 1000, 700, 5: the candidate is 1000
  // A count of 4 reaches the second group 5, entry 3, which is architected and replaces 1000 as
  // the last candidate.
  kernel::run_parameters.balance_flush_number = 4;
  EXPECT_EQ(inspect_cmpl(table->cmpl, 0, 0, &out), 51);
  EXPECT_EQ(out, 5);
}

TEST_F(InspectCmpl, MiddleSearchAndOldestFirst) {
  kernel::run_parameters.flush_middle_milli = 1;
  group(0, 0, 20, 200, false);
  group(1, 0, 19, 190, false);
  group(2, 0, 17, 170, true);
  EXPECT_EQ(inspect_cmpl(table->cmpl, 0, 0, &out), 170);  // no candidate at the count: search on
  kernel::run_parameters.keep_oldest_groups = 1;
  kernel::run_parameters.balance_flush_number = 1;
  group(1, 0, 19, 190, true);
  EXPECT_EQ(inspect_cmpl(table->cmpl, 0, 0, &out), 170);  // from slot 255 down: 17 first, then 19
  kernel::run_parameters.balance_flush_number = 2;
  EXPECT_EQ(inspect_cmpl(table->cmpl, 0, 0, &out), 0);  // a third never follows
}

TEST_F(InspectCmpl, SizeBeyondTheTableIsHeldToIt) {
  kernel::run_parameters.cmpl_size = 100000;
  // Entry 27 lies past the fixture's size of 20, so only the raised size brings it into the
  // search.
  group(27, 1, 4, 40, true);
  EXPECT_EQ(inspect_cmpl(table->cmpl, 1, 0, &out), 40);
}

}  // namespace
