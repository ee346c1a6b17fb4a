// The FX/LS manager's per-cycle dumps, built with and without scroll prints:
// the register-cache, mailbox, architected-map, SRQ and load-miss-queue dumps
// are scroll prints,
// while the issue-tag dump and the op-level rename dump with its line print
// in both builds.
#include <string>
#include <vector>

#include "kernel/build_config.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;

// The manager route_fx_ops_inst is run for a few cycles with its dump methods replaced by stubs
// that append a name to this list, so both the choice and the order of the dumps can be compared.
// Lines the manager prints itself are captured from stderr instead. Each test sets the debug
// levels and the print window in `out` before it starts the manager, then picks the expected list
// by kScrollPrints. The list grows over all cycles of a test and is emptied in SetUp.
std::vector<std::string> dumps;  // the dumps called, with their record's group or thread

// The number only makes a separate function for each method that is silenced.
template <int>
void none(Ctx) {}
// A string literal cannot be a template argument, so each name is a constexpr array declared
// below.
template <char const* Name>
void dump(Ctx) {
  dumps.emplace_back(Name);
}
// Keeps the thread group the manager put in its record, so a call for the wrong group shows in the
// list.
void rename_states(Ctx c) { dumps.push_back("rename " + std::to_string(c.data<model::inst>()->trace_grup)); }
void gpr_arch(Ctx c) { dumps.push_back("arch " + std::to_string(c.data<model::inst>()->trace)); }

constexpr char kGprAll[] = "gpr all";
constexpr char kFprAll[] = "fpr all";
constexpr char kMailbox[] = "mailbox";
constexpr char kRtags[] = "rtags";
constexpr char kSrqs[] = "srqs";
constexpr char kLmqs[] = "lmqs";

// The chain stops at the first replacement that reports false, leaving the later methods
// unreplaced; SetUp asserts the result so that no test runs on such a mixture.
const bool replaced = model::replace_method_for_test<&none<0>>(m::mapper::amc_clear_old_inst) &&
                      model::replace_method_for_test<&none<1>>(m::mapper::calc_castout_hold_cmpl_inst) &&
                      model::replace_method_for_test<&dump<kGprAll>>(m::mapper::print_gpr_all_inst) &&
                      model::replace_method_for_test<&dump<kFprAll>>(m::mapper::print_fpr_all_inst) &&
                      model::replace_method_for_test<&dump<kMailbox>>(m::mapper::print_mailbox_inst) &&
                      model::replace_method_for_test<&dump<kRtags>>(m::mapper::print_issue_rtag_all_inst) &&
                      model::replace_method_for_test<&rename_states>(m::mapper::print_rename_states_i_inst) &&
                      model::replace_method_for_test<&gpr_arch>(m::mapper::print_gpr_arch_inst) &&
                      model::replace_method_for_test<&dump<kSrqs>>(m::L1Dcache::print_srqs_inst) &&
                      model::replace_method_for_test<&dump<kLmqs>>(m::L1Dcache::look_at_lmqs_inst);

class FxManagerDumps : public IssueTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(replaced);
    IssueTest::SetUp();
    dumps.clear();
    map->the_real_number_of_traces = CORVANE_THREADS;
  }

  // Starts the manager to run from cycle `cycle` on.
  void start_manager(std::int64_t cycle) {
    // The clock is brought to `cycle` first, so the next run_cycles(1) is the manager's pass for
    // that very cycle.
    reach(cycle);
    start_on_op(m::mapper::route_fx_ops_inst, [](model::inst&) {});
  }

  // Runs the manager's next `cycles` cycles and returns what it printed.
  std::string printed_in(int cycles) {
    testing::internal::CaptureStderr();
    run_cycles(cycles);
    return testing::internal::GetCapturedStderr();
  }
};

// Levels are set high enough for all of these dumps at once. The line with the rename dump is
// expected in both builds, so its check does not depend on kScrollPrints.
TEST_F(FxManagerDumps, InTheWindowOnlyTheIssueTagAndOpLevelRenameDumpsOutliveTheScrollPrints) {
  out->scroll_begin2 = 0;
  out->scroll_end2 = 1000;
  out->amc_debug = 5;
  out->issue_debug = 1000;
  out->issue_rtag_debug = 6;
  start_manager(5);
  const std::string lines = printed_in(1);
  const std::vector<std::string> scroll{"gpr all", "fpr all", "mailbox", "rtags", "rename 0", "rename 1", "arch 1"};
  const std::vector<std::string> no_scroll{"rtags", "rename 0", "rename 1"};
  EXPECT_EQ(dumps, kScrollPrints ? scroll : no_scroll);
  EXPECT_NE(lines.find("inst id 0 trace 0 reject Start opt renames at 5.000000\n"), std::string::npos) << lines;
}

// The SRQ dump at the window's last cycle and the load-miss-queue dump are
// scroll prints.
TEST_F(FxManagerDumps, TheSrqAndLoadMissQueueDumpsAreScrollPrints) {
  out->scroll_begin2 = 0;
  // Cycle 5 is both the window's end and the cycle run, which is when the SRQ dump is due.
  out->scroll_end2 = 5;
  out->ltag_debug = 2;
  out->print_hold_lmq = 2;
  l1d->LMQ[0].using_ = 1;
  start_manager(5);
  // The text is not needed; capturing only keeps it out of the test's own output.
  printed_in(1);
  const std::vector<std::string> scroll{"srqs", "lmqs"};
  EXPECT_EQ(dumps, kScrollPrints ? scroll : std::vector<std::string>());
}

TEST_F(FxManagerDumps, TheCycleTwoRegisterCacheDumpIsAScrollPrintThatNeedsNoWindow) {
  out->scroll_begin2 = 100;
  out->scroll_end2 = 200;
  out->amc_debug = 1;
  out->issue_debug = 12;
  start_manager(2);
  // Runs cycles 2 and 3, both before the window opens at 100. The expected list holds one pair of
  // dumps, so cycle 3 must add nothing.
  run_cycles(2);
  const std::vector<std::string> scroll{"gpr all", "fpr all"};
  EXPECT_EQ(dumps, kScrollPrints ? scroll : std::vector<std::string>());
}

// Two separate conditions hold at cycle 2, the open window and the cycle itself, and each brings
// its own pair of dumps.
TEST_F(FxManagerDumps, InTheWindowAtCycleTwoTheRegisterCacheDumpPrintsTwice) {
  out->scroll_begin2 = 0;
  out->scroll_end2 = 1000;
  out->amc_debug = 5;
  start_manager(2);
  run_cycles(1);
  const std::vector<std::string> twice{"gpr all", "fpr all", "gpr all", "fpr all"};
  EXPECT_EQ(dumps, kScrollPrints ? twice : std::vector<std::string>());
}

// The manager runs cycles 5 to 8 around a window of 6 to 7: nothing at 5, one set of dumps each at
// 6 and 7, nothing at 8.
TEST_F(FxManagerDumps, TheWindowsEndsAreItsFirstAndLastCycles) {
  out->scroll_begin2 = 6;
  out->scroll_end2 = 7;
  out->issue_debug = 12;
  start_manager(5);
  const std::string before = printed_in(1);
  EXPECT_EQ(dumps, std::vector<std::string>{});
  EXPECT_EQ(before.find("reject Start opt renames"), std::string::npos) << before;
  const std::string inside = printed_in(2);
  EXPECT_NE(inside.find("reject Start opt renames at 6.000000"), std::string::npos) << inside;
  EXPECT_NE(inside.find("reject Start opt renames at 7.000000"), std::string::npos) << inside;
  std::vector<std::string> one{"rename 0", "rename 1"};
  if (kScrollPrints) one.emplace_back("arch 1");
  // Two cycles inside the window give the same set twice, in the same order.
  std::vector<std::string> both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(dumps, both);
  const std::string after = printed_in(1);
  // The list is not emptied between the runs, so being unchanged here means that cycle 8 dumped
  // nothing.
  EXPECT_EQ(dumps, both);
  EXPECT_EQ(after.find("reject Start opt renames"), std::string::npos) << after;
}

}  // namespace
}  // namespace issue_test
