// The FX/LS selector on prepared queues and ports, with issue-test answers
// set by the test.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

constexpr bool kFour = CORVANE_THREADS == 4;
// The pass a test sees, by mode and testing_fx_ops_to_lsu (D: four threads).
constexpr std::int64_t kPassB = 1, kPassC = 2, kPassD = 3;

// An issue test that passes the ops of `passing` (in the passes of their
// mask, bit 0 pass A, 1 pass B, 2 pass C, 3 pass D) and, as the real test
// does, marks an op it passes in an FX-on-LSU pass as going to the LSU.
std::map<std::int64_t, int> passing;
struct Tested {
  std::int64_t id, pass, unit;
  bool operator==(const Tested&) const = default;
};
std::vector<Tested> tested;
std::map<std::int64_t, const void*> first_source;  // by id, when last tested
std::map<std::int64_t, std::function<void(model::mapper&)>> on_test;  // by id: what its test also changes
int dumps = 0;

bool issue_test_stand_in(Ctx c) {
  const model::inst& s = *c.data<model::inst>();
  auto& m = *c.self<model::mapper>();
  const std::int64_t testing = m.testing_fx_ops_to_lsu;
  const std::int64_t pass = s.mode == 0 ? 0 : testing == 0 ? kPassB : testing == 1 ? kPassC : kPassD;
  tested.push_back({s.id, pass, s.myside});
  first_source[s.id] = s.read[0].rename.addr;
  if (const auto also = on_test.find(s.id); also != on_test.end()) also->second(m);
  const auto it = passing.find(s.id);
  const bool passed = it != passing.end() && (it->second >> pass & 1) != 0;
  if (passed) m.issueing_fx_ops_to_lsu = m.testing_fx_ops_to_lsu != 0 ? 1 : 0;
  return passed;
}
bool never(Ctx) { return false; }
Task<> dump(Ctx) {
  ++dumps;
  co_return;
}

const bool replaced = model::replace_method_for_test<&issue_test_stand_in>(m::mapper::test_fx_issue_inst) &&
                      model::replace_method_for_test<&never>(m::mapper::test_fx_issue_2_ls_inst) &&
                      model::replace_method_for_test<&dump>(m::mapper::look_at_lsqa_srq_lrq_inst);

constexpr int kAllPasses = 15, kOnlyA = 1, kOnlyC = 4, kOnlyD = 8;

class FxlsSelect : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    passing.clear();
    tested.clear();
    first_source.clear();
    on_test.clear();
    dumps = 0;
    map->fxu_eligible = 1;
    for (int u = 0; u < 8; ++u) map->issue_unit_control_lsu[u] = map->issue_unit_control_fxu[u] = {5, 0, 0, 0};
  }

  // A waiting entry of half z at position p, of quad and side `unit`.
  model::Fx_slot_tag& put(int z, int p, std::int64_t id, std::int64_t unit, int passes = kAllPasses) {
    model::Fx_slot_tag& e = fx_entry(*map, z, p);
    e = {};
    e.iid = id;
    e.slot = e.side = e.fxside = unit;
    model::Mail_tag& box = out->mail[id];
    box = {};
    box.go = 2;
    box.iid = id;
    ptr_assign(&e.exec, header_of(map), &box, header_of(out));
    passing[id] = passes;
    model::issue::rebuild_fx_taken(*map);  // an entry written by hand
    return e;
  }
  std::int64_t go(std::int64_t id) const { return out->mail[id].go; }

  void port(model::Issue_unit_control_lsu_tag& p, std::int64_t type, std::int64_t quad, std::int64_t scan = 0) {
    p = {type, quad, scan, 0};
  }

  // A tour in `cycle`, after the manager's clearing of the unit marks; the
  // tour's record.
  model::inst* select(std::int64_t cycle) {
    for (int u = 0; u < 8; ++u) {
      map->lsu_reuse[u] = {};
      map->fxu_issue[u] = {};
    }
    map->testing_fx_ops_to_lsu = 0;
    return run_on_op(m::mapper::schedule_fxls_old_inst, cycle, [](model::inst&) {});
  }
};

TEST_F(FxlsSelect, PortsChooseTheKindTheQuadAndTheScanOrder) {
  if (kFour) GTEST_SKIP() << "four threads read no ports";
  put(0, 0, 1, 0);
  put(0, 111, 2, 0);
  put(0, 40, 3, 2).access_fx = 1;  // a load of quad 2
  put(0, 41, 4, 2);                // not a load
  port(map->issue_unit_control_lsu[0], 3, 0, 0);
  port(map->issue_unit_control_lsu[1], 3, 0, 1);
  port(map->issue_unit_control_lsu[2], 1, 2);
  select(10);
  EXPECT_EQ(go(2), 0);   // scan 0 starts at 111
  EXPECT_EQ(go(1), 1);   // scan 1 at 0
  EXPECT_EQ(go(3), 12);  // unit 2
  EXPECT_EQ(go(4), 2);
  EXPECT_EQ(map->lsu_reuse[2].issued, 1);
}

TEST_F(FxlsSelect, TheScansReachEveryHeldPositionOfEitherHalfInPortOrder) {
  if (kFour) GTEST_SKIP() << "four threads read no ports";
  put(1, 0, 1, 0, 0);
  put(1, 111, 2, 0, 0);
  put(0, 55, 3, 0, 0);
  put(1, 63, 4, 0, 0);  // either side of the taken bits' word boundary
  put(1, 64, 5, 0, 0);
  fx_entry(*map, 0, 56).iid = 999999998;  // released: no op holds it
  port(map->issue_unit_control_lsu[0], 3, 0);
  for (const std::int64_t scan : {0, 1}) {
    SCOPED_TRACE(scan);
    tested.clear();
    for (const std::int64_t id : {1, 2, 3, 4, 5}) out->mail[id].go = 2;
    port(map->issue_unit_control_fxu[0], 0, 0, scan);
    select(10 + scan);
    // scan 0 from position 111 down, scan 1 from 0 up
    const std::vector<std::int64_t> down{2, 5, 4, 1}, up{1, 4, 5, 2};
    const std::vector<std::int64_t>& order = scan == 0 ? down : up;
    std::vector<Tested> expected{{3, 0, 0}};
    for (const std::int64_t id : order) expected.push_back({id, kPassB, 0});
    EXPECT_EQ(tested, expected);
  }
}

// A scan tests only the ops of its unit's place (quad; four threads: side),
// in either half: the ops of another place are passed over untested, and an
// op of its place that fails does not end the scan.
TEST_F(FxlsSelect, AScanTestsOnlyTheOpsOfItsUnitsPlace) {
  put(0, 111, 1, 1);
  put(1, 111, 2, 1).issue_flag = 0x200;
  put(0, 100, 3, 0, 0);
  put(1, 90, 4, 0, kOnlyA).issue_flag = 0x200;
  put(0, 80, 5, 0);
  map->fxu_eligible = 0;
  if (!kFour) port(map->issue_unit_control_lsu[0], 3, 0);
  select(10);
  std::vector<std::int64_t> unit_0;
  for (const Tested& t : tested)
    if (t.unit == 0) unit_0.push_back(t.id);
  EXPECT_EQ(unit_0, (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(go(3), 3);
  EXPECT_NE(go(4), 2);  // issued from the marked half
  EXPECT_EQ(go(5), 2);
  if (!kFour) EXPECT_EQ(go(1), 2);
}

// The ids unit 0 tested, in order.
std::vector<std::int64_t> tested_by_unit_0() {
  std::vector<std::int64_t> ids;
  for (const Tested& t : tested)
    if (t.unit == 0) ids.push_back(t.id);
  return ids;
}

// An examination may change the unit's place (here the issue test of op 1
// moves the port to quad 1): the scan goes on below over the new place's ops,
// in either half, and no longer tests the old place's.
TEST_F(FxlsSelect, AScanGoesOnOverThePlaceAnExaminationLeavesItsUnitIn) {
  if (kFour) GTEST_SKIP() << "four threads: the place is the unit's side";
  put(0, 100, 1, 0, 0);
  put(0, 90, 2, 0, 0);
  put(1, 80, 3, 1, 0).issue_flag = 0x200;
  put(0, 50, 4, 1, 0);
  on_test[1] = [](model::mapper& m) { m.issue_unit_control_lsu[0].slot = 1; };
  map->fxu_eligible = 0;
  port(map->issue_unit_control_lsu[0], 3, 0);
  select(10);
  EXPECT_EQ(tested_by_unit_0(), (std::vector<std::int64_t>{1, 3, 4}));
}

// An examination that changes the pass gives the units after its own the
// new pass's turns: here unit 1, whose FXU is unassigned, tests its op on
// the LSU kept for fixed-point ops.
TEST_F(FxlsSelect, AnExaminationThatChangesThePassGivesTheNextUnitsTheNewPassesTurns) {
  if (kFour) GTEST_SKIP() << "four threads read no ports";
  put(1, 0, 1, 0, 0);
  put(1, 1, 2, 1, 0);
  on_test[1] = [](model::mapper& m) { m.testing_fx_ops_to_lsu = 1; };
  port(map->issue_unit_control_fxu[0], 0, 0);
  port(map->issue_unit_control_lsu[1], 2, 1, 1);
  select(10);
  EXPECT_EQ(tested, (std::vector<Tested>{{1, kPassB, 0}, {2, kPassC, 1}}));
}

// Places share a set of positions by their low three bits: a scan finds the
// ops of its place, below zero and beyond the first eight places too, and
// not those of the places sharing its set.
TEST_F(FxlsSelect, AScanTestsItsPlacesOpsAndNotThoseOfThePlacesSharingItsSet) {
  if (kFour) GTEST_SKIP() << "four threads: the place is the unit's side";
  const struct {
    std::int64_t place, id;
  } cases[] = {{0, 1}, {8, 2}, {-8, 3}, {7, 4}, {-1, 5}};
  for (const auto& k : cases) put(0, static_cast<int>(60 - 10 * k.id), k.id, k.place, 0);
  map->fxu_eligible = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.place);
    tested.clear();
    for (const auto& other : cases) out->mail[other.id].go = 2;
    port(map->issue_unit_control_lsu[0], 3, k.place);
    select(10 + k.id);
    EXPECT_EQ(tested_by_unit_0(), std::vector<std::int64_t>{k.id});
  }
}

TEST_F(FxlsSelect, ALoadStorePassDeferralSkipsItOnceAndNoFixedPointWorkEndsTheTour) {
  put(0, 10, 1, 0);
  put(1, 11, 2, 0);
  port(map->issue_unit_control_lsu[0], 3, 0);
  port(map->issue_unit_control_fxu[0], 0, 0);
  map->defer_lsu_issue = 1;
  map->fxu_eligible = 0;
  select(10);
  EXPECT_EQ(map->defer_lsu_issue, 0);
  EXPECT_TRUE(tested.empty());
  select(11);
  EXPECT_EQ(go(1), 0);
  EXPECT_EQ(tested, (std::vector<Tested>{{1, 0, 0}}));  // the tour ended after pass A
}

TEST_F(FxlsSelect, AnLsuKeptForFixedPointOpsTakesOneThatFailedForItsFxu) {
  put(0, 10, 1, kFour ? 1 : 0);
  put(1, 20, 2, 0, kOnlyC);
  if (!kFour) {
    port(map->issue_unit_control_lsu[0], 2, 0, 1);
    port(map->issue_unit_control_fxu[0], 0, 0);
  }
  select(10);
  if (!kFour) EXPECT_EQ(go(1), 2);  // deferred in pass A
  EXPECT_EQ(go(2), 20);
  EXPECT_EQ(map->lsu_reuse[0].issued, 1);
  EXPECT_EQ(map->fxu_issue[0].issued, 0);
  const std::vector<Tested> expected =
      kFour ? std::vector<Tested>{{1, 0, 1}, {2, kPassB, 0}, {2, kPassC, 0}}
            : std::vector<Tested>{{2, kPassB, 0}, {2, kPassC, 0}};
  if (kFour) EXPECT_EQ(go(1), 1);
  EXPECT_EQ(tested, expected);
}

TEST_F(FxlsSelect, TheLoadStorePassLooksAtHalfZeroFirstAndAtHalfOneOnlyWithBit9) {
  put(0, 50, 1, 1);
  put(1, 50, 2, 1).issue_flag = 0x200;
  put(1, 60, 3, 1, kOnlyA);
  map->fxu_eligible = 0;
  if (!kFour) port(map->issue_unit_control_lsu[1], 3, 1);
  select(10);
  EXPECT_EQ(go(1), 1);
  EXPECT_EQ(go(2), 2);
  select(11);
  EXPECT_EQ(go(2), 1);  // the plain code of unit 1
  EXPECT_EQ(map->fx_unit[0][1].free_time, 14);
  for (const Tested& t : tested) EXPECT_NE(t.id, 3);
}

TEST_F(FxlsSelect, IssueCodesByUnitAndPass) {
  if (kFour) GTEST_SKIP() << "four threads serve units 0 and 1";
  put(0, 5, 1, 2);                                  // LSU2: 12
  put(1, 6, 2, 3, kOnlyC);                          // FX on LSU3: 23
  put(1, 7, 3, 3, kOnlyA).issue_flag = 0x200;       // marked op to LSU3 in pass A: 13
  port(map->issue_unit_control_lsu[2], 3, 2);
  port(map->issue_unit_control_lsu[3], 3, 3);
  select(10);
  EXPECT_EQ(go(1), 12);
  EXPECT_EQ(go(3), 13);
  EXPECT_EQ(go(2), 2);
  port(map->issue_unit_control_lsu[3], 2, 3, 1);
  port(map->issue_unit_control_fxu[3], 0, 3);
  select(11);
  EXPECT_EQ(go(2), 23);
}

TEST_F(FxlsSelect, ATypeThreeFxuPassesOverTheFirstSimpleOpThatPasses) {
  if (kFour) GTEST_SKIP() << "four threads read no ports";
  put(1, 30, 1, 0).simple_op = 1;
  port(map->issue_unit_control_fxu[0], 3, 0);
  select(10);
  EXPECT_EQ(go(1), 3);
  put(1, 31, 2, 0).simple_op = 1;
  out->mail[1].go = 2;
  select(11);
  EXPECT_EQ(go(2), 3);  // first in scan order, passed over
  EXPECT_EQ(go(1), 0);
}

// Each turn begins with the type-3 unit's mark clear and its unit in myside:
// a tour leaves the last turn's, whether that turn scanned or not.
TEST_F(FxlsSelect, ATourLeavesTheLastTurnsUnitAndAClearTypeThreeMark) {
  struct Row {
    const char* what;
    bool type_three_scan;  // an FXU of type 3 passes over a simple op
  };
  for (const Row r : {Row{"every turn ends before its scan", false}, Row{"a type-3 unit's scan", true}}) {
    if (kFour && r.type_three_scan) continue;  // four threads read no ports
    if (r.type_three_scan) {
      put(1, 30, 1, 3).simple_op = 1;
      port(map->issue_unit_control_fxu[3], 3, 3);
    }
    map->seen_one_simple = 1;
    const model::inst* s = select(10 + (r.type_three_scan ? 1 : 0));
    EXPECT_EQ(s->myside, kFour ? 1 : 3) << r.what;
    EXPECT_EQ(map->seen_one_simple, 0) << r.what;
    if (r.type_three_scan) EXPECT_EQ(go(1), 3) << r.what;
  }
}

TEST_F(FxlsSelect, AnIssueThreeCyclesAfterDispatchStampsTheBypassLog) {
  put(0, 10, 1, 0).tstamp = 7;
  put(1, 11, 2, 1).tstamp = 5;
  if (!kFour) {
    port(map->issue_unit_control_lsu[0], 3, 0);
    port(map->issue_unit_control_fxu[1], 0, 1);
  }
  select(10);
  EXPECT_EQ(map->allow_dsp_3_ls[0][1].xtime, 11);
  EXPECT_EQ(fx_entry(*map, 0, 10).issued, 2);
  EXPECT_EQ(fx_entry(*map, 0, 10).last_issue_time, 10);
  EXPECT_EQ(go(2), 1);
  EXPECT_EQ(map->fxu_issue[1].issued, 1);
  EXPECT_EQ(fx_entry(*map, 1, 11).issued, 1);  // 5 cycles after dispatch
  EXPECT_EQ(map->allow_dsp_3_fx[1][1].xtime, 0);
}

TEST_F(FxlsSelect, ABlockedOrPrefetchReservedLsuCountsAsUsed) {
  put(0, 10, 1, 0);
  put(0, 11, 2, 1);
  put(1, 12, 3, 0, kOnlyC);
  put(1, 13, 4, 1, kOnlyC);
  if (!kFour) {
    port(map->issue_unit_control_lsu[0], 3, 0);
    port(map->issue_unit_control_lsu[1], 3, 1);
  }
  map->block_lsu[0][20].xtime = 20;
  const std::int64_t reserved = kFour ? 24 : 25;  // the cycle the look-up asks for
  map->L1_prefetch_priority_cycle[1][reserved % 20].bbusy_time = reserved;
  select(20);
  EXPECT_EQ(map->lsu_reuse[0].issued, 1);
  EXPECT_EQ(map->lsu_reuse[1].issued, 1);
  for (const Tested& t : tested) EXPECT_NE(t.pass, 0);
  for (const Tested& t : tested) EXPECT_NE(t.pass, kPassC);
}

TEST_F(FxlsSelect, FourThreadsTryFixedPointOpsOnTheLsusTwiceAndNewStoresUseTheirAlternativeSources) {
  if (!kFour) GTEST_SKIP() << "the four-thread tour";
  model::Rename_entry_tag& source = map->gpr_rename[0][1];
  model::Rename_entry_tag& alternative = map->gpr_rename[0][2];
  put(1, 0, 1, 0, kOnlyD);
  model::Fx_slot_tag& store = put(1, 111, 2, 0, kOnlyD);
  store.access_fx = 2;
  store.tstamp = 37;
  ptr_assign(&store.read[0].rename, header_of(map), &source, header_of(map));
  ptr_assign(&store.read_alt[0].rename, header_of(map), &alternative, header_of(map));
  select(40);
  EXPECT_EQ(tested, (std::vector<Tested>{{2, kPassB, 0}, {1, kPassB, 0}, {1, kPassC, 0}, {2, kPassC, 0},
                                         {2, kPassD, 0}}));
  EXPECT_EQ(go(2), 20);
  EXPECT_EQ(go(1), 3);
  EXPECT_EQ(first_source[2], &alternative);
  EXPECT_EQ(store.issued, 2);
}

// The fixed-point pass takes no turn while every FXU port skips it and the
// tour prints nothing; one open port, the first or the last, still has its
// turn and issues; with the tour's lines on, each closed port's turn prints
// its line.
TEST_F(FxlsSelect, AFixedPointPassWithEveryPortSkippingItLeavesNothingButItsLines) {
  if (kFour) GTEST_SKIP() << "four threads read no ports";
  struct Row {
    const char* what;
    int open_unit;  // -1: none
    std::int64_t go;
  };
  const Row rows[] = {{"every port skipping", -1, 2}, {"the first open", 0, 0}, {"the last open", 3, 13}};
  std::int64_t id = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ++id;
    put(1, 30 + static_cast<int>(id), id, r.open_unit < 0 ? 1 : r.open_unit);
    for (int u = 0; u < 4; ++u) port(map->issue_unit_control_fxu[u], u == r.open_unit ? 0 : 5, u);
    select(10 + id);
    EXPECT_EQ(go(id), r.go);
  }
  out->issue_debug = 2;
  out->scroll_begin2 = 0;
  out->scroll_end2 = 100;
  for (int u = 0; u < 4; ++u) port(map->issue_unit_control_fxu[u], 5, u);
  testing::internal::CaptureStderr();
  select(20);
  const std::string lines = testing::internal::GetCapturedStderr();
  for (int u = 0; u < 4; ++u) {
    const std::string line = "FXU" + std::to_string(u) + " SKIP ISSUE @ 20.000000\n";
    EXPECT_NE(lines.find(line), std::string::npos) << line << lines;
  }
}

// The tour's debug lines print in the print window's last cycle and not
// in the cycle after it.
TEST_F(FxlsSelect, TheToursDebugLinesPrintOnlyInThePrintWindow) {
  out->issue_debug = 2;
  out->scroll_begin2 = 0;
  out->scroll_end2 = 20;
  testing::internal::CaptureStderr();
  select(20);
  const std::string inside = testing::internal::GetCapturedStderr();
  EXPECT_NE(inside.find("Top of grand_tour mode 0 z 0 myhalf 0 on 20.000000\n"), std::string::npos) << inside;
  if (!kFour) EXPECT_NE(inside.find("LSU0 SKIP ISSUE @ 20.000000\nIssuing side 1"), std::string::npos) << inside;
  testing::internal::CaptureStderr();
  select(21);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Four threads: a fixed-point op found for LSU0 in an FX-on-LSU pass issues
// to the LSU of its fixed-point side, and its issue line names the unit
// that found it, as its failed-test line does.
TEST_F(FxlsSelect, FourThreadsIssueAnOpToItsFixedPointSideAndPrintTheUnitThatFoundIt) {
  if (!kFour) GTEST_SKIP() << "the four-thread tour";
  put(1, 20, 2, 0, kOnlyC).fxside = 1;
  out->issue_debug = 2;
  out->scroll_begin2 = 0;
  out->scroll_end2 = 20;
  testing::internal::CaptureStderr();
  select(10);
  const std::string lines = testing::internal::GetCapturedStderr();
  EXPECT_EQ(go(2), 21);
  EXPECT_EQ(map->lsu_reuse[1].issued, 1);
  EXPECT_EQ(map->lsu_reuse[0].issued, 0);
  EXPECT_NE(lines.find(" - ID        2 failed test_fx from fx_slot[1][20] to fxu  1 side  0 fx_on_lsu 0 at 10.000000\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find(" - id 2 trace 0 issued from fx_slot[1][20] to fxu  1 side  0 fx_on_lsu 1 at 10.000000\n"),
            std::string::npos)
      << lines;
}

TEST_F(FxlsSelect, AMailboxNamingAnotherOpStopsTheRunTwoCyclesLater) {
  put(0, 10, 1, 0);
  out->mail[1].iid = 9;
  if (!kFour) port(map->issue_unit_control_lsu[0], 3, 0);
  EXPECT_EXIT(
      {
        select(30);
        run_cycles(2);
      },
      testing::ExitedWithCode(1),
      "1ERROR mailbox id - id 1 trace 0 issued from fx_slot\\[0\\]\\[10\\] mailbox iid 9 tr 0 at 30.000000\n"
      "FATAL INTERNAL ERROR: zel based time 32.000000");
}

// A port type no rule handles stops the tour at the eligibility test, in the
// load-store pass (LSU port) and in the fixed-point pass (FXU port).
TEST_F(FxlsSelect, APortOfAnUnknownTypeStopsTheRunWithError15) {
  if (kFour) GTEST_SKIP() << "four threads read no ports";
  struct Row {
    int half;
    bool fxu_port;
    std::int64_t type;
  };
  for (const Row r : {Row{0, false, 4}, Row{1, true, 6}}) {
    fx_entry(*map, 0, 10) = fx_entry(*map, 1, 10) = {};
    put(r.half, 10, 1, 0);
    port(map->issue_unit_control_lsu[0], r.fxu_port ? 5 : r.type, 0);
    port(map->issue_unit_control_fxu[0], r.fxu_port ? r.type : 5, 0);
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          select(30);
        },
        testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15")
        << "type " << r.type;
  }
}

}  // namespace
}  // namespace issue_test
