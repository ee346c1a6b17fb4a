// Issue tags per register class: allocation, the releases, the check and the
// dumps of the two tables.
#include <string>

#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

// Takes ops through allocation, check, release and dump of the issue tags, and compares the two
// tables, the op's tag and the printed lines. An op lives in an Op value between calls: fill
// copies it into the record a method runs on, and run brings the resulting tag back, so a release
// knows what an earlier allocation took. The tables themselves stay in the mapper from call to
// call.
constexpr bool kOne = CORVANE_THREADS == 1;
// The value of issue_rtag_i in an op that holds no tag. Zero cannot serve for that, as it is the
// tag of the first entry.
constexpr std::int64_t kNone = 999999999;
// One register number for each kind of target: 5 needs a gpr entry and 105 an fpr entry, while 205
// and 999 need neither.
constexpr std::int64_t kGpr = 5, kFpr = 105, kCr = 205, kOther = 999;

// An op as the tests keep it between the method calls on its record.
struct Op {
  std::int64_t id;
  std::int64_t targets[3];
  // grup selects the row in the gpr table, grup_vsx the row in the fpr table.
  std::int64_t grup = 0, grup_vsx = 0;
  std::int64_t trace = 0;
  std::int64_t issue_rtag_i = kNone;
};

class IssueRtags : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    // The printed lines are part of the expectations, so the debug switch is on and the window
    // covers the cycles used here.
    out->issue_rtag_debug = 1;
    out->scroll_begin2 = 0;
    out->scroll_end2 = 1000000;
  }

  static void fill(model::inst& r, const Op& op) {
    r.id = op.id;
    r.trace = op.trace;
    r.reg_write_A = op.targets[0];
    r.reg_write_B = op.targets[1];
    r.reg_write_C = op.targets[2];
    r.trace_grup = op.grup;
    r.trace_grup_vsx = op.grup_vsx;
    r.issue_rtag_i = op.issue_rtag_i;
  }
  // Runs the method on the op's record in the cycle.
  void run(model::MethodId id, std::int64_t cycle, Op& op) {
    const model::inst* r = run_on_op(id, cycle, [&](model::inst& rec) { fill(rec, op); });
    // Only the tag is carried back; other changes the method makes to its record do not reach the
    // Op.
    op.issue_rtag_i = r->issue_rtag_i;
  }
  // The same; returns its lines.
  std::string on(model::MethodId id, std::int64_t cycle, Op& op) {
    testing::internal::CaptureStderr();
    run(id, cycle, op);
    return testing::internal::GetCapturedStderr();
  }
  bool may_go(std::int64_t cycle, const Op& op) {
    return ask(m::mapper::check_issue_rtag_inst, cycle, [&](model::inst& rec) { fill(rec, op); });
  }
  // With one thread, every group number folds to row 0.
  model::Gpr_issue_rtag_tag& gpr(int g) { return map->gpr_issue_rtag[kOne ? 0 : g][0]; }
  model::Gpr_issue_rtag_tag& fpr(int g) { return map->fpr_issue_rtag[kOne ? 0 : g][0]; }
};

TEST_F(IssueRtags, AnOpWithoutTargetsOfEitherClassTakesFreesAndChecksNothing) {
  Op op{.id = 40, .targets = {kCr, kOther, 310}};
  EXPECT_EQ(on(m::mapper::allocate_issue_rtag_inst, 10, op), "");
  EXPECT_EQ(op.issue_rtag_i, kNone);
  EXPECT_EQ(gpr(0).iid, 0);
  EXPECT_EQ(fpr(0).iid, 0);
  EXPECT_TRUE(may_go(11, op));
  EXPECT_EQ(on(m::mapper::reject_issue_rtag_inst, 12, op), "") << "holds no tag";
}

TEST_F(IssueRtags, ASecondOpOfTheGroupWaitsUntilTheFirstReleasesAndTakesTheEntryACycleLater) {
  Op first{.id = 40, .targets = {kGpr, kOther, kOther}};
  Op second{.id = 41, .targets = {kOther, kGpr, kOther}};
  EXPECT_EQ(on(m::mapper::allocate_issue_rtag_inst, 10, first),
            "allocate_issue_rtag OK - id 40 trace 0 gpr_issue_rtag[0][0] at 10.000000\n");
  EXPECT_EQ(first.issue_rtag_i, 0);
  EXPECT_EQ(gpr(0).iid, 40);
  EXPECT_EQ(on(m::mapper::allocate_issue_rtag_inst, 11, second),
            "allocate_issue_rtag FAIL - id 41 trace 0 gpr_issue_rtag[0] at 11.000000\n");
  EXPECT_EQ(second.issue_rtag_i, kNone);
  EXPECT_FALSE(may_go(12, second));
  EXPECT_TRUE(may_go(13, first));
  // The release and the second op's try in one cycle, in that order.
  reach(14);
  // Both methods are only started here and run together in run_cycles below. Their results must be
  // read from the records, since this path does not write the tag back into first or second.
  const model::inst* released = start_on_op(m::mapper::complete_issue_rtag_inst, [&](model::inst& r) { fill(r, first); });
  const model::inst* retried = start_on_op(m::mapper::allocate_issue_rtag_inst, [&](model::inst& r) { fill(r, second); });
  testing::internal::CaptureStderr();
  run_cycles(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "complete_issue_rtag - id 40 trace 0 gpr_issue_rtag[0][0] ready 15 at 14.000000\n"
            "allocate_issue_rtag FAIL - id 41 trace 0 gpr_issue_rtag[0] at 14.000000\n");
  EXPECT_EQ(released->issue_rtag_i, kNone);
  EXPECT_EQ(retried->issue_rtag_i, kNone) << "not in the cycle of the release";
  // The release in cycle 14 makes the entry available from 14 + 1 = 15, which is why the try in 14
  // fails although it comes after the release.
  EXPECT_EQ(gpr(0).ready_time, 15);
  on(m::mapper::allocate_issue_rtag_inst, 15, second);
  EXPECT_EQ(second.issue_rtag_i, 0);
  EXPECT_EQ(gpr(0).iid, 41);
}

TEST_F(IssueRtags, EntriesByClassAndGroup) {
  struct Case {
    const char* name;
    Op op;
    bool gpr_taken, fpr_taken;  // of row 0 (gpr) and row grup_vsx (fpr)
  };
  const Case cases[] = {
      {"gpr only", {.id = 50, .targets = {kGpr, kOther, kOther}}, true, false},
      {"fpr only, vector-scalar group 1", {.id = 51, .targets = {kOther, kFpr, kCr}, .grup_vsx = 1}, false, true},
      {"both classes", {.id = 52, .targets = {kFpr, kOther, kGpr}}, true, true},
  };
  std::int64_t cycle = 10;
  // The cycle does not advance between cases: each allocates at 10 and flushes at 11, so a taken
  // entry ends with ready_time 12. An untaken one must still show 0, so nothing may remain from
  // the case before.
  for (const Case& k : cases) {
    restart();
    Op op = k.op;
    on(m::mapper::allocate_issue_rtag_inst, cycle, op);
    const int row = static_cast<int>(op.grup_vsx);
    EXPECT_EQ(gpr(0).iid, k.gpr_taken ? op.id : 0) << k.name;
    EXPECT_EQ(fpr(row).iid, k.fpr_taken ? op.id : 0) << k.name;
    // Skipped with one thread, where 1 - row would fold back to the entry just checked.
    if (!kOne) EXPECT_EQ(fpr(1 - row).iid, 0) << k.name;
    const std::string lines = on(m::mapper::flush_issue_rtag_inst, cycle + 1, op);
    EXPECT_EQ(gpr(0).iid, 0) << k.name;
    EXPECT_EQ(fpr(row).iid, 0) << k.name;
    EXPECT_EQ(gpr(0).ready_time, k.gpr_taken ? cycle + 2 : 0) << k.name;
    EXPECT_EQ(fpr(row).ready_time, k.fpr_taken ? cycle + 2 : 0) << k.name;
    EXPECT_EQ(lines.find("flush_issue_rtag - id") == 0, true) << k.name << lines;
    EXPECT_EQ(op.issue_rtag_i, kNone) << k.name;
  }
}

TEST_F(IssueRtags, AReleaseFreesOnlyTheEntriesThatNameTheOp) {
  // Op 60 occupies the gpr entry, so op 61, which needs both classes, gets only the fpr one. It
  // still counts as holding tag 0, and its release must match entries by id: going by register
  // class alone would free op 60's entry too.
  gpr(0) = {.iid = 60, .ttrace = 0};
  Op both{.id = 61, .targets = {kGpr, kFpr, kOther}};
  on(m::mapper::allocate_issue_rtag_inst, 10, both);
  EXPECT_EQ(both.issue_rtag_i, 0) << "the fpr entry";
  EXPECT_EQ(fpr(0).iid, 61);
  EXPECT_EQ(on(m::mapper::reject_issue_rtag_inst, 11, both),
            "reject_issue_rtag - id 61 trace 0 fpr_issue_rtag[0][0] ready 12 at 11.000000\n");
  EXPECT_EQ(gpr(0).iid, 60) << "another op's entry";
  EXPECT_EQ(gpr(0).ready_time, 0);
  EXPECT_EQ(fpr(0).iid, 0);
}

TEST_F(IssueRtags, AnNtfEntryIsNeverTaken) {
  // The entry bears no id, so the ntf mark is what turns the op away.
  gpr(0).ntf = 1;
  Op op{.id = 70, .targets = {kGpr, kOther, kOther}};
  on(m::mapper::allocate_issue_rtag_inst, 30, op);
  EXPECT_EQ(op.issue_rtag_i, kNone);
  EXPECT_EQ(gpr(0).iid, 0);
}

TEST_F(IssueRtags, AnAllocationByAnOpThatHoldsATagEndsTheRun) {
  struct Allocation {
    model::MethodId id;
    const char* name;
  };
  for (const Allocation& a : {Allocation{m::mapper::allocate_issue_rtag_inst, "allocate_issue_rtag"},
                              Allocation{m::mapper::allocate_issue_rtag_ntf_inst, "allocate_issue_rtag_ntf"}}) {
    // A tag of 0 counts as held. The message names the op's own group, 1, even with one thread.
    Op op{.id = 80, .targets = {kGpr, kOther, kOther}, .grup = 1, .issue_rtag_i = 0};
    // The run ends in a child process, so the model here is untouched and the next allocation can
    // use cycle 20 again. The expected text is a regular expression, hence the escaped brackets.
    EXPECT_EXIT(run(a.id, 20, op), testing::ExitedWithCode(1),
                std::string("ERROR: ") + a.name +
                    " - id 80 trace 0 alreay has issue_rtag_i -> gpr_issue_rtag\\[1\\]\\[0\\] at 20.000000\n");
  }
  // This op holds no tag, and the ntf allocation still ends the run, with a different message. The
  // exit check matches the error stream only, so standard output is redirected there first.
  Op free_op{.id = 81, .targets = {kGpr, kOther, kOther}};
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        run(m::mapper::allocate_issue_rtag_ntf_inst, 20, free_op);
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line");
}

TEST_F(IssueRtags, TheDumpShowsEveryGroupOfBothTablesAndLeavesTheCallersGroupsAtZero) {
  gpr(1) = {.iid = 90, .ttrace = 1};
  fpr(0) = {.iid = 91, .ttrace = 0, .ntf = 1};
  testing::internal::CaptureStderr();
  // Both groups start at 1, so the zeros checked at the end must come from the method. They do not
  // narrow the dump either, which still covers row 0.
  const model::inst* r = run_on_op(m::mapper::print_issue_rtag_all_inst, 40, [](model::inst& rec) {
    rec.trace_grup = 1;
    rec.trace_grup_vsx = 1;
  });
  const std::string two =
      "+---- gpr_issue_rtag[0] at 40.000000\n+------------\n"
      "+---- gpr_issue_rtag[1] at 40.000000\n| gpr_issue_rtag[1][0] iid 90 trace 1 ntf 0\n+------------\n"
      "+---- fpr_issue_rtag[0] at 40.000000\n| fpr_issue_rtag[0][0] iid 91 trace 0 ntf 1\n+------------\n"
      "+---- fpr_issue_rtag[1] at 40.000000\n+------------\n";
  // With one thread gpr(1) lands in row 0, so op 90 is printed under group 0.
  const std::string one =
      "+---- gpr_issue_rtag[0] at 40.000000\n| gpr_issue_rtag[0][0] iid 90 trace 1 ntf 0\n+------------\n"
      "+---- fpr_issue_rtag[0] at 40.000000\n| fpr_issue_rtag[0][0] iid 91 trace 0 ntf 1\n+------------\n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kOne ? one : two);
  EXPECT_EQ(r->trace_grup, 0);
  EXPECT_EQ(r->trace_grup_vsx, 0);
}

}  // namespace
}  // namespace issue_test
