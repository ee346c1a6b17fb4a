// The second FP/VSX selection and its one-place checks, started directly on
// prepared queues and ports, with issue-test answers set by the test.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

// Hand-built entries in map->fp_slot and ports in issue_unit_control_fpu go through the model's
// selection or a check of one place, and the marks left on the place, the unit and the pipe are
// compared. The stubbed issue tests share `passing`, `tested` and vector_type_seen, which SetUp
// resets because they outlive a test. put admits its id to `passing`, so a test that wants an
// entry refused erases the id after put.
constexpr bool kFour = CORVANE_THREADS == 4;

// Issue tests that pass the ids of `passing` and record (id, side) of what
// they test, and the vmx_type the vector test sees.
std::set<std::int64_t> passing;
std::vector<std::pair<std::int64_t, std::int64_t>> tested;
std::int64_t vector_type_seen = -1;
// Logs the attempt before answering, so refused entries show up in `tested` too, in the order the
// model tried them.
bool answer(const model::inst& s) {
  tested.emplace_back(s.id, s.myside);
  return passing.count(s.id) != 0;
}
Task<bool> fp_test(Ctx c) { co_return answer(*c.data<model::inst>()); }
Task<bool> vsx_test(Ctx c) {
  vector_type_seen = c.data<model::inst>()->vmx_type;
  co_return answer(*c.data<model::inst>());
}
const bool replaced = model::replace_method_for_test<&fp_test>(m::mapper::test_fp_issue_inst) &&
                      model::replace_method_for_test<&vsx_test>(m::vmx_unit::test_vmx_issue_inst);

using Tested = std::vector<std::pair<std::int64_t, std::int64_t>>;

class FpSelectPairs : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    passing.clear();
    tested.clear();
    vector_type_seen = -1;
    // Type 5 closes a port to the selection until port() opens it; the one-place checks issue even
    // with the ports closed.
    for (auto& port : map->issue_unit_control_fpu) port = {5, 0, 0, 0};
  }

  // A waiting entry at place p of slot `slot`, dispatched at `dispatched`.
  model::Fp_slot_tag& put(int p, std::int64_t id, std::int64_t slot, std::int64_t dispatched = 0) {
    model::Fp_slot_tag& f = map->fp_slot[p];
    // Wiping the place drops the exec, side and issued marks of an earlier entry, so a test can
    // reuse it.
    f = {};
    f.iid = f.iid_orig = id;
    f.slot = slot;
    f.tstamp = dispatched;
    passing.insert(id);
    return f;
  }
  // The third value is the scan order. To the selection in fp_select_test.cpp 1 means lowest place
  // first, yet the one tested here starts at the top.
  void port(int u, std::int64_t slot) { map->issue_unit_control_fpu[u] = {0, slot, 1, 0}; }

  model::inst* select(std::int64_t cycle) {
    for (auto& unit : map->fpu_issue) unit = {};
    return run_on_op(m::mapper::schedule_fp_new_inst, cycle, [](model::inst&) {});
  }

  // Runs a check on place v for unit `side` in `cycle`; the record after it.
  model::inst* check(model::MethodId id, std::int64_t cycle, std::int64_t v, std::int64_t side, bool* issued) {
    reach(cycle);
    model::inst* op = start_question(id, [&](model::inst& s) {
      s.v = v;
      s.myside = side;
      // A nonzero seed tells a check that clears u from one that leaves it alone.
      s.u = 7;
    });
    run_cycles(1);
    *issued = answer_to(op);
    return op;
  }
};

// Slot 3 on a port opens slot 2 as well. Unit 0 is refused at 70 and takes 50; unit 6 is refused
// at 70 again, passes over the taken 50 and takes 40.
TEST_F(FpSelectPairs, EachUnitTakesTheFirstPlaceOfItsSlotPairFromTheTop) {
  port(0, 3);
  port(6, 3);
  put(40, 1, 3);
  put(50, 2, 2);
  put(60, 3, 0);  // no port of slots 0 and 1
  put(70, 4, 2);
  passing.erase(4);
  const model::inst* scratch = select(10);
  EXPECT_EQ(tested, (Tested{{4, 0}, {2, 0}, {4, 6}, {1, 6}}));
  EXPECT_EQ(map->fp_slot[50].side, 0);
  EXPECT_EQ(map->fp_slot[40].side, 6);
  EXPECT_EQ(map->fpu_issue[6].issued, 1);
  EXPECT_EQ(map->fp_slot[60].exec + map->fp_slot[70].exec, 0);
  EXPECT_EQ(scratch->myhalf, 0);
}

TEST_F(FpSelectPairs, ABlockedUnitAndATypeFivePortTakeNothingWhileTheOthersGoOn) {
  for (int u = 0; u < 3; ++u) port(u, 0);
  map->issue_unit_control_fpu[1].type = 5;
  // The record sits at the cycle modulo 256 and carries the full cycle, since index 30 also stands
  // for cycle 286.
  map->block_fpu[0][30 % 256].xtime = 30;
  put(10, 1, 0);
  put(20, 2, 1);
  out->issue_debug = 2;
  out->scroll_begin2 = 0;
  testing::internal::CaptureStderr();
  select(30);
  const std::string err = testing::internal::GetCapturedStderr();
  // Unit 2 alone selects: from the top it meets place 20 before place 10 and stops there.
  EXPECT_EQ(tested, (Tested{{2, 2}}));
  if (kScrollPrints) {
    EXPECT_NE(err.find("FPU0 BLOCK ISSUE @ 30.000000\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Issuing FPU side 1 type 5 slot 0 order 1 tr 0 at 30.000000\nFPU1 SKIP ISSUE @ 30.000000\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find(" - ID        2 issued from fp_slot[20] to fpu side 2 at 30.000000\n"), std::string::npos);
  }
}

TEST_F(FpSelectPairs, AFloatingPointIssueMarksThePlaceBooksThePipeAndClearsU) {
  const std::int64_t window = kFour ? 3 : 4;
  struct Case {
    const char* what;
    std::int64_t dispatched, complex, issued, held;
  };
  const Case cases[] = {
      {"at the end of the window", 100 - window, 11, 2, kFour ? 39 : 42},
      {"one cycle after it", 100 - window - 1, 17, 1, kFour ? 22 : 25},
      {"a single-pass op", 100, 0, 2, 3},
  };
  std::int64_t cycle = 100;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The first row books the pipe to 142 (139 with four threads), beyond the second row's 135
    // (132); an empty record makes free_time the current op's own.
    map->fp_unit[5] = {};
    // Later rows run at 110 and 120, so dispatch times shift along to keep each age. Row two is
    // dispatched at 95 + 10 = 105 and issues 5 cycles later, one past the window of 4.
    put(30, 1, 0, k.dispatched + cycle - 100).complex = k.complex;
    bool issued = false;
    const model::inst* op = check(m::mapper::check_fp_issue_inst, cycle, 30, 5, &issued);
    EXPECT_TRUE(issued);
    EXPECT_EQ(tested.back(), (std::pair<std::int64_t, std::int64_t>{1, 5}));  // the caller's side
    EXPECT_EQ(op->u, 0);
    EXPECT_EQ(map->fp_slot[30].exec, 1);
    EXPECT_EQ(map->fp_slot[30].side, 5);
    EXPECT_EQ(map->fp_slot[30].issued, k.issued);
    EXPECT_EQ(map->fp_slot[30].last_issue_time, cycle);
    EXPECT_EQ(map->fpu_issue[5].issued, 1);
    EXPECT_EQ(map->fp_unit[5].free_time, cycle + k.held);
    EXPECT_EQ(map->fp_unit[5].issue_type, k.complex);
    cycle += 10;
  }
  put(30, 2, 0);
  passing.erase(2);
  bool issued = true;
  const model::inst* op = check(m::mapper::check_fp_issue_inst, cycle, 30, 5, &issued);
  EXPECT_FALSE(issued);
  EXPECT_EQ(op->u, 7);
  EXPECT_EQ(map->fp_slot[30].exec, 0);
}

// The entry is 20 cycles old, where a floating-point issue would set issued to 1 and book the
// pipe; a vector issue leaves both at 0. v is cleared on success only, so it still holds 71 after
// the refusal.
TEST_F(FpSelectPairs, AVsxIssueClearsVAndTestsWithTheEntrysVectorType) {
  put(70, 1, 0).vmx_type2 = 4;
  bool issued = false;
  const model::inst* op = check(m::mapper::check_vsx_issue_inst, 20, 70, 3, &issued);
  EXPECT_TRUE(issued);
  EXPECT_EQ(op->v, 0);
  EXPECT_EQ(vector_type_seen, 4);
  EXPECT_EQ(map->fp_slot[70].exec, 1);
  EXPECT_EQ(map->fp_slot[70].side, 3);
  EXPECT_EQ(map->fp_slot[70].issued, 0);
  EXPECT_EQ(map->fp_unit[3].free_time, 0);
  put(71, 2, 0).vmx_type2 = 2;
  passing.erase(2);
  op = check(m::mapper::check_vsx_issue_inst, 21, 71, 3, &issued);
  EXPECT_FALSE(issued);
  EXPECT_EQ(op->v, 71);
}

// EXPECT_EXIT matches the child process's stderr only, so stdout is sent there first. Place 112 is
// one past the last place, 111.
TEST_F(FpSelectPairs, AClassOutsideTheLatencyTableOrAPlaceOutsideTheQueueStopsTheRun) {
  put(10, 1, 0).complex = 12;
  bool issued = false;
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        check(m::mapper::check_fp_issue_inst, 10, 10, 0, &issued);
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        check(m::mapper::check_vsx_issue_inst, 10, 112, 0, &issued);
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

}  // namespace
}  // namespace issue_test
