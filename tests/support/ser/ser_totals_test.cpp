/*
 * Logs waits through the log_ser functions and compares the growth of the ser_total rows with sums
 * worked out by hand.
 */
#include "support/ser/ser_totals.hpp"

#include <gtest/gtest.h>

namespace {

// The totals are process-wide and never reset: each case measures their growth.
struct IssueCase {
  std::uint32_t first, second;
  std::int32_t first_arch, second_arch, first_flag;
  std::uint64_t added;
};

TEST(SerTotals, IssueQueueKeepsTheLongerWaitOfOneInstruction) {
  // Each case uses new arch numbers, so its first entry cannot merge with the last one of the case
  // before. Where the merge applies, the second entry adds the larger wait: 5 then 3 adds 5 + 5 =
  // 10. Unmerged, 9 and 2 add 11, not 18.
  const IssueCase cases[] = {
      {5, 3, 100, 100, 0, 10},  // the same instruction: 5 and 5
      {3, 5, 101, 101, 0, 8},   // 3 and 5
      {9, 2, 102, 102, 1, 11},  // the flag stops the merge
      {9, 2, 103, 104, 0, 11},  // another instruction
  };
  for (const IssueCase& c : cases) {
    const std::uint64_t before = ser_total(SerStructure::IssueQueue);
    log_ser_issq(c.first, c.first_arch, c.first_flag);
    log_ser_issq(c.second, c.second_arch, 0);
    EXPECT_EQ(ser_total(SerStructure::IssueQueue) - before, c.added) << c.first_arch;
  }
}

TEST(SerTotals, EachFunctionAddsToItsOwnRowAsUnsigned32) {
  struct Row {
    void (*log)(std::uint32_t);
    SerStructure row;
  };
  const Row rows[] = {{log_ser_ibuf, SerStructure::IBuffer},  {log_ser_decode, SerStructure::Decode},
                      {log_ser_dispatch, SerStructure::Dispatch}, {log_ser_gct, SerStructure::Gct},
                      {log_ser_finish, SerStructure::Finish}, {log_ser_complete, SerStructure::Complete},
                      {log_ser_lrq, SerStructure::Lrq},       {log_ser_srq, SerStructure::Srq},
                      {log_ser_lmq, SerStructure::Lmq},       {log_ser_sdq, SerStructure::Sdq}};
  for (const Row& r : rows) {
    // The rows are all read before the call, so that an add to a wrong row shows as well.
    std::uint64_t all[static_cast<int>(SerStructure::Count)];
    for (int s = 0; s < static_cast<int>(SerStructure::Count); ++s) all[s] = ser_total(SerStructure(s));
    // As 32 bits, -1 becomes 4294967295; a sign-extended add would lower the row by 1 instead.
    const std::int64_t minus_one = -1;
    r.log(static_cast<std::uint32_t>(minus_one));
    for (int s = 0; s < static_cast<int>(SerStructure::Count); ++s)
      EXPECT_EQ(ser_total(SerStructure(s)) - all[s], SerStructure(s) == r.row ? 4294967295u : 0u);
  }
}

}  // namespace
