// The completion CPI stacks on hand-filled statistics objects: a thread's
// stack under its gates, the Wait_for_sources sum, the combined
// stack of two threads and the runs that would give undefined counts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kernel/parms/access_codes.hpp"
#include "stats/cmpl_stack.hpp"
#include "stats_fixture.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class CmplStack : public StatsTest {
 protected:
  // Standard output of the stack of one slot, or of all stacks; the empty
  // instruction mix also writes its note on standard error.
  std::string stack(int slot, double cycles) {
    CaptureStderr();
    CaptureStdout();
    stats::print_cmpl_stack(slot, cycles);
    GetCapturedStderr();
    return GetCapturedStdout();
  }
  std::string stacks(int traces, double cycles) {
    p.number_of_traces = traces;
    stats::Report r;
    r.cycles = cycles;
    r.traces = traces;
    CaptureStderr();
    CaptureStdout();
    stats::print_sections(stats::ReportPart::cmpl_stacks, r);
    GetCapturedStderr();
    return GetCapturedStdout();
  }
  model::Count_tag* w(int slot) { return stat->CMPL_WAIT[slot]; }
  model::Count_tag* r(int slot) { return stat->CMPL_WAIT_NOWAIT[slot]; }

  // One thread: 1000 instructions, a reason of every kind of line, and a
  // source wait past 32 bits.
  void fill_thread() {
    stat->print_count = stat->print_trace[0].number = 1000;
    model::Count_tag* w = this->w(0);
    model::Count_tag* r = this->r(0);
    w[1].count = 100;
    w[2].count = 10;
    w[3].count = 20;
    w[5].count = 30;
    w[7].count = 6;
    w[8].count = 0x100000001ll;
    w[9].count = 4;
    w[11].count = 5;
    w[18].count = 7;
    w[29].count = 1;
    w[25].count = 2;
    w[41].count = 3;
    w[58].count = 2;
    w[59].count = 1;
    w[60].count = 4;
    w[86].count = 6;
    w[85].count = 8;
    w[100].count = 50;
    w[105].count = 3;
    w[110].count = 9;
    w[128].count = 11;
    w[120].count = 1;
    w[0].count = 13;
    w[99].count = 500;
    w[140].count = 1200;
    r[0].count = 5;
    r[3].count = 1;
    r[4].count = 2;
    r[9].count = 3;
    r[10].count = 2;
  }
};

// hovl_stats drops the guarded and virtual-queue lines but not their share of
// the parents; the access code adds the two defunct lines. Wait_for_sources
// is the 64-bit sum of reasons 7 to 17, reason 7 its written_by_other line,
// and printing leaves the counters as they are; refill reason 4 counts within
// all_non_branch_flushes.
TEST_F(CmplStack, ThreadStackUnderItsGates) {
  const struct {
    int hovl;
    bool access_code;
    int banner;
    const char* golden;
  } cases[] = {{0, false, 0, "cmpl_stack_thread.golden"}, {1, true, 1, "cmpl_stack_thread_hovl_code.golden"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    fill_thread();
    p.hovl_stats = c.hovl;
    p.hide_stats = c.access_code ? kernel::kFirstAccessCode : 0;
    p.zor_confidential = c.banner;
    EXPECT_EQ(stack(0, 2000), golden(c.golden));
    EXPECT_EQ(w(0)[7].count, 6);
  }
}

// The glossary prints before the stack of thread 0 only, with the stack's
// gates; the frequency box before every thread's stack.
TEST_F(CmplStack, GlossaryBeforeTheFirstStackOnly) {
  p.explain_stats = 1;
  p.zor_confidential = 0;
  const std::string out = stacks(2, 100);
  const auto first = out.find("CPI Stack");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("CPI Stack", first + 1), std::string::npos);
  EXPECT_LT(first, out.find("Completion_Unit_CPI_STACK__trace 0"));
  EXPECT_NE(out.find("Instruction Frequency", out.find("Completion_Unit_CPI_STACK__trace 0")), std::string::npos);
  EXPECT_THAT(out, HasSubstr("   erat_miss_store_guarded"));
  EXPECT_THAT(out, Not(HasSubstr("xfor_dispatched")));
  p.hovl_stats = 1;
  p.hide_stats = kernel::kSecondAccessCode;
  const std::string gated = stacks(1, 100);
  EXPECT_THAT(gated, Not(HasSubstr("erat_miss_store_guarded")));
  EXPECT_THAT(gated, Not(HasSubstr("load_issued_with_virtual_lrq")));
  EXPECT_THAT(gated, HasSubstr("   xfor_dispatched"));
  EXPECT_THAT(gated, HasSubstr("   load_store_tlb_miss_not_ntc_defunct"));
}

// Two threads with equal instruction counts each bring half of their stall
// fractions, spread over the 400 cycles in which neither completed; the
// combined stack prints after the thread stacks, with two line ends.
TEST_F(CmplStack, CombinedStackOfTwoEqualThreads) {
  p.zor_confidential = 0;
  stat->print_count = 200;
  for (int t = 0; t < 2; ++t) {
    stat->print_trace[t].number = 100;
    w(t)[99].count = 400;
  }
  stat->at_least_1_cmpl = 600;
  w(0)[1].count = 300;
  w(1)[100].count = 600;
  w(0)[140].count = 150;
  w(1)[140].count = 50;
  r(0)[2].count = 60;
  r(1)[2].count = 120;
  w(8)[5].count = 77;  // left from an earlier report
  const std::string out = stacks(2, 1000);
  EXPECT_EQ(w(8)[1].count, 100);
  EXPECT_EQ(w(8)[100].count, 200);
  EXPECT_EQ(r(8)[2].count, 60);
  EXPECT_EQ(w(8)[5].count, 0);
  EXPECT_EQ(w(8)[99].count, 600);
  EXPECT_EQ(w(8)[140].count, 200);
  EXPECT_THAT(out, HasSubstr("Instruction histogram for trace 1.\n"));
  EXPECT_THAT(out, HasSubstr("Instruction histogram for both traces.\nNo instructions counted.\nheader_cpi\n"
                             " Completion_Unit_CPI_STACK__trace  combined _____________CPI________CYC \n"));
  EXPECT_THAT(out, HasSubstr(" CMPL: Wait_for_dispatch_requirements                      0.50000        100\n"));
  EXPECT_THAT(out, testing::EndsWith(" CMPL: CPI---------------------------------------          5.00000 inst      200\n\n"
                                     " CMPL: Total_internal_inst                                     200 time     1000\n"
                                     "\n\n\n\n"));
}

// Shares with fractions (33.3, 33.3, 16.7, 16.7): the lines take whole
// cycles that add up to the cycles without completion (100), the larger
// leftovers first, and the refill reasons add up to the wait they split.
// Truncating each thread's term gave 32, 32, 16 and 16.
TEST_F(CmplStack, CombinedLinesAddUpToTheCyclesWithoutCompletion) {
  stat->print_count = 20;
  stat->at_least_1_cmpl = 200;
  for (int t = 0; t < 2; ++t) {
    stat->print_trace[t].number = 10;
    w(t)[99].count = 297;  // three cycles without completion, one a line
    w(t)[0].count = r(t)[0].count = 1;
  }
  w(0)[1].count = w(1)[1].count = 1;
  w(0)[2].count = 1;
  w(1)[3].count = 1;
  stacks(2, 300);
  EXPECT_EQ(w(8)[0].count, 33);
  EXPECT_EQ(w(8)[1].count, 33);
  EXPECT_EQ(w(8)[2].count, 17);
  EXPECT_EQ(w(8)[3].count, 17);
  EXPECT_EQ(r(8)[0].count, 33);
  EXPECT_EQ(w(8)[99].count, 200);
}

// A thread that completed in every cycle (no cycle to spread), a run with no
// completed instruction: their NaN and infinite terms add nothing, so the
// combined stack holds counts the conversion defines.
TEST_F(CmplStack, UndefinedTermsAddNothing) {
  const std::string empty = stacks(2, 50);
  for (int i = 0; i < 150; ++i) EXPECT_EQ(w(8)[i].count, 0) << i;
  EXPECT_THAT(empty, HasSubstr(" CMPL: CPI---------------------------------------              inf inst        0\n"));

  stat->print_count = 20;
  stat->print_trace[0].number = stat->print_trace[1].number = 10;
  w(0)[99].count = 50;  // every cycle
  w(0)[2].count = 5;
  w(1)[2].count = 10;
  w(1)[99].count = 40;
  stat->at_least_1_cmpl = 50 - 20;
  stacks(2, 50);
  EXPECT_EQ(w(8)[2].count, 10);  // thread 1 alone: 10 / 10 x 1/2 x 20 cycles
}

}  // namespace
