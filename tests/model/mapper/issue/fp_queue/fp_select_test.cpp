// The FP/VSX selection on prepared queues and ports, with issue-test answers
// set by the test.
#include <set>
#include <utility>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fp_queue/fp_queue.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

// Entries and ports are set by hand, schedule_fp_old_inst runs on them, and the tests compare
// which places were tried, which were taken and what was booked. Even units match an entry's slot
// against their port and follow the port's scan order, while odd units match the entry's side.
// With four threads no port is read, so some tests are skipped or expect less. put resets the
// entry and admits its id, so changes to either come after it.
constexpr bool kFour = CORVANE_THREADS == 4;

// Issue tests that pass the ids of `passing` and record (id, side) of what they test.
std::set<std::int64_t> passing;
std::vector<std::pair<std::int64_t, std::int64_t>> tested;
int vsx_tests = 0;
bool answer(const model::inst& s) {
  tested.emplace_back(s.id, s.myside);
  return passing.count(s.id) != 0;
}
Task<bool> fp_test(Ctx c) { co_return answer(*c.data<model::inst>()); }
Task<bool> vsx_test(Ctx c) {
  ++vsx_tests;
  co_return answer(*c.data<model::inst>());
}
const bool replaced = model::replace_method_for_test<&fp_test>(m::mapper::test_fp_issue_inst) &&
                      model::replace_method_for_test<&vsx_test>(m::vmx_unit::test_vmx_issue_inst);

using Tested = std::vector<std::pair<std::int64_t, std::int64_t>>;

class FpSelect : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    passing.clear();
    tested.clear();
    vsx_tests = 0;
    for (auto& port : map->issue_unit_control_fpu) port = {5, 0, 0, 0};
  }

  // A waiting entry at place p of side and slot `unit`, dispatched at `dispatched`.
  model::Fp_slot_tag& put(int p, std::int64_t id, std::int64_t unit, std::int64_t dispatched = 0) {
    model::Fp_slot_tag& f = map->fp_slot[p];
    f = {};
    f.iid = f.iid_orig = id;
    f.side = f.slot = unit;
    f.tstamp = dispatched;
    // The entry is written straight into the array, so the queue's record of taken places has to
    // be told.
    model::issue::note_fp_place(*map, p);
    passing.insert(id);
    return f;
  }
  // Scan order 0 walks from the highest place down, 1 from the lowest up.
  void port(int u, std::int64_t slot, std::int64_t scan = 0) { map->issue_unit_control_fpu[u] = {0, slot, scan, 0}; }

  void select(std::int64_t cycle) {
    for (auto& unit : map->fpu_issue) unit = {};
    run_on_op(m::mapper::schedule_fp_old_inst, cycle, [](model::inst&) {});
  }
};

TEST_F(FpSelect, EntriesMatchingNoPortIssueNothing) {
  if (kFour) GTEST_SKIP() << "four threads read no ports";
  for (int u = 0; u < 4; ++u) port(u, u);
  // Units 0 and 2 look for slots 0 and 2, units 1 and 3 for sides 1 and 3. Side 0 with slot 1 and
  // side 2 with slot 3 fit none of them, so the issue test is not even called.
  put(10, 1, 0).slot = 1;
  put(20, 2, 2).slot = 3;
  select(10);
  EXPECT_TRUE(tested.empty());
  EXPECT_EQ(map->fp_slot[10].exec + map->fp_slot[20].exec, 0);
}

TEST_F(FpSelect, OddUnitsTakeEntriesBySideWhateverTheirPortsSlot) {
  // Neither entry has slot 7, so only their sides can bring them to units 1 and 3.
  port(1, 7);
  port(3, 7);
  put(50, 1, 1).slot = 2;
  put(60, 2, 3).slot = 0;
  select(10);
  EXPECT_EQ(tested, (kFour ? Tested{{1, 1}} : Tested{{1, 1}, {2, 3}}));
  EXPECT_EQ(map->fp_slot[50].exec, 1);
  EXPECT_EQ(map->fp_slot[50].side, 1);
  EXPECT_EQ(map->fpu_issue[1].issued, 1);
  EXPECT_EQ(map->fpu_issue[3].issued, kFour ? 0 : 1);
}

// Unit 0 rises through slot 1: 10 is refused, 30 passes and 100 is not reached. Unit 2 descends
// through slot 2 and takes 90 before it gets to 20.
TEST_F(FpSelect, EvenUnitsScanTheirPortsSlotInItsOrderAndTakeTheFirstThatPasses) {
  if (kFour) GTEST_SKIP() << "four threads read no ports";
  port(0, 1, 1);
  port(2, 2, 0);
  put(10, 1, 0).slot = 1;
  passing.erase(1);
  put(30, 2, 0).slot = 1;
  put(100, 3, 0).slot = 1;
  put(20, 4, 2);
  put(90, 5, 2);
  select(10);
  EXPECT_EQ(tested, (Tested{{1, 0}, {2, 0}, {5, 2}}));
  EXPECT_EQ(map->fp_slot[30].exec, 1);
  EXPECT_EQ(map->fp_slot[100].exec, 0);  // a unit takes one entry
  EXPECT_EQ(map->fp_slot[90].exec, 1);
  EXPECT_EQ(map->fp_slot[90].side, 2);
}

// The scan takes the places in its order on both sides of the places'
// words, to the last place at either end.
TEST_F(FpSelect, AScanVisitsItsSlotsPlacesInOrderFromEitherEnd) {
  if (kFour) GTEST_SKIP() << "four threads read no ports";
  for (const std::int64_t scan : {0, 1}) {
    tested.clear();
    for (model::Fp_slot_tag& f : map->fp_slot) f = {};
    for (const int p : {0, 62, 63, 64, 65, 111}) put(p, 1000 + p, 0).slot = 1;
    // Emptied after the puts, so that every entry is refused and the scan runs to the far end
    // instead of stopping at its first place.
    passing.clear();
    port(0, 1, scan);
    select(10 + scan);
    const Tested down{{1111, 0}, {1065, 0}, {1064, 0}, {1063, 0}, {1062, 0}, {1000, 0}};
    EXPECT_EQ(tested, scan == 0 ? down : Tested(down.rbegin(), down.rend())) << scan;
  }
}

TEST_F(FpSelect, IssuedMarksTheThirdAndFourthCycleAfterDispatch) {
  port(0, 0);
  // With a window of 4, dispatch at 96 gives 2 for an issue at 100 and 1 for an issue at 101. Four
  // threads have a window of 3, and both entries are then dispatched at 97.
  const std::int64_t window = kFour ? 3 : 4;
  put(10, 1, 0, 100 - window);
  select(100);
  EXPECT_EQ(map->fp_slot[10].issued, 2);
  EXPECT_EQ(map->fp_slot[10].last_issue_time, 100);
  put(10, 2, 0, 101 - window - 1);
  select(101);
  EXPECT_EQ(map->fp_slot[10].issued, 1);
  put(10, 3, 0, 99);
  select(102);
  // Issued at 102, three cycles after its dispatch, the entry stamps the next cycle, 103, at index
  // 103 % 2 = 1.
  EXPECT_EQ(map->allow_dsp_3_fp[0][103 % 2].xtime, 103);
}

TEST_F(FpSelect, ALongOpHoldsItsPipeAndALaterIssueLeavesTheRecord) {
  port(1, 0);
  put(10, 1, 1).complex = 10;
  select(1000);
  EXPECT_EQ(map->fp_unit[1].free_time, kFour ? 1028 : 1031);
  EXPECT_EQ(map->fp_unit[1].issue_type, 10);
  EXPECT_EQ(map->fp_unit[1].issue_time, 1000);
  // The stubbed test passes this op although the pipe is booked. Its own booking would end well
  // before 1031 (1028 with four threads), so replacing the record would free the pipe too early.
  put(10, 2, 1).complex = 0;
  select(1005);
  EXPECT_EQ(map->fp_slot[10].exec, 1);
  EXPECT_EQ(map->fp_unit[1].free_time, kFour ? 1028 : 1031);
  EXPECT_EQ(map->fp_unit[1].issue_time, 1000);
}

// The first counter serves units 0 and 1, the second units 2 and 3. A VSX op of type 2 on unit 2
// counts in the second, but the floating-point op on the same unit counts in neither.
TEST_F(FpSelect, LongIssuesAreCountedPerPairOfSides) {
  if (kFour) GTEST_SKIP() << "four threads have no units 2 and 3";
  struct Case {
    const char* what;
    int unit;
    std::int64_t vmx_type, access, opcode_ext;
    std::int64_t pair0, pair1;
  };
  const Case cases[] = {
      {"a floating-point op on unit 1", 1, 0, 0, 18, 1, 0},
      {"a floating-point op on unit 2", 2, 0, 0, 18, 0, 0},
      {"a status register move on unit 0", 0, 0, 0, 583, 0, 0},
      {"a floating-point load half on unit 3", 3, 0, 1, 18, 0, 0},
      {"a VSX op on unit 2", 2, 2, 0, 18, 0, 1},
      {"a VSX op of type 4", 1, 4, 0, 18, 0, 0},
  };
  std::int64_t cycle = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    for (auto& pair : map->vsx_long_issued) pair = {};
    // Ports opened by earlier rows stay open, but the entry's side and slot both name this row's
    // unit, so no other unit matches it.
    port(k.unit, k.unit);
    model::Fp_slot_tag& f = put(10, 1, k.unit);
    f.vmx_type2 = k.vmx_type;
    f.access = k.access;
    f.oopcode = 63;
    f.oopcode_ext = k.opcode_ext;
    select(++cycle);
    EXPECT_EQ(map->fp_slot[10].exec, 1);
    EXPECT_EQ(map->vsx_long_issued[0].count, k.pair0);
    EXPECT_EQ(map->vsx_long_issued[1].count, k.pair1);
  }
}

TEST_F(FpSelect, AVsxEntryTakesTheVectorTestAndUnitZeroLeavesItsIssuedMark) {
  port(0, 0);
  // Dispatched at 3 and issued at 20, far past the window, a floating-point entry would be marked
  // 1.
  put(10, 1, 0, 3).vmx_type2 = 2;
  select(20);
  EXPECT_EQ(vsx_tests, 1);
  EXPECT_EQ(map->fp_slot[10].exec, 1);
  EXPECT_EQ(map->fp_slot[10].issued, 0);
  EXPECT_EQ(map->fp_unit[0].free_time, 0);  // no floating-point pipe record
}

TEST_F(FpSelect, ABlockedUnitOrATypeFivePortTakesNothing) {
  port(0, 0);
  port(1, 1);
  put(10, 1, 0);
  put(20, 2, 1);
  // Four threads ignore the port type, so there the block closes unit 0 and unit 1 still takes id
  // 2. Otherwise the block closes unit 1 and type 5 closes unit 0.
  map->block_fpu[kFour ? 0 : 1][30 % 256].xtime = 30;
  // Has to follow port(0, 0), which sets the type to 0.
  if (!kFour) map->issue_unit_control_fpu[0].type = 5;
  select(30);
  EXPECT_EQ(tested, (kFour ? Tested{{2, 1}} : Tested{}));
}

TEST_F(FpSelect, AnUnknownScanOrderStopsTheRun) {
  if (kFour) GTEST_SKIP() << "four threads read no ports";
  port(2, 0, 2);
  put(10, 1, 2);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        select(10);
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

}  // namespace
}  // namespace issue_test
