// The FX/LS examine-test-issue step and the two-pass tour over eight units,
// started directly on prepared queues and ports, with issue-test answers set
// by the test.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

// The thread count changes two expectations below: the length of the dispatch window, and whether
// an LSU of type 1 takes a marked load.
constexpr bool kFour = CORVANE_THREADS == 4;

// An issue test that passes an op for the units of its mask and records
// (id, half, pass, unit) of what it tests; an op it passes goes to the LSU
// as a fixed-point op while `to_lsu` is set.
std::map<std::int64_t, int> passing;
bool to_lsu = false;
// Half and pass are kept apart because they can differ: a marked op of half 1 tested in the
// load-store pass is recorded with z 1 and mode 0.
struct Tested {
  std::int64_t id, z, mode, unit;
  bool operator==(const Tested&) const = default;
};
std::vector<Tested> tested;
int dumps = 0;

// Bit n of an op's mask stands for unit n: with mask 1 << 4 the op fails on unit 0 and passes on
// unit 4. An id without a mask fails everywhere. Each call is recorded before the answer is worked
// out, so `tested` holds failures too, in the order of the calls.
Task<bool> issue_test_stand_in(Ctx c) {
  const model::inst& s = *c.data<model::inst>();
  tested.push_back({s.id, s.z, s.mode, s.myside});
  const auto it = passing.find(s.id);
  const bool passed = it != passing.end() && (it->second >> s.myside & 1) != 0;
  if (passed) c.self<model::mapper>()->issueing_fx_ops_to_lsu = to_lsu ? 1 : 0;
  co_return passed;
}
Task<bool> never(Ctx) { co_return false; }
// Compared by address with the unit that asks; null matches none, so no LSU is held unless a test
// names a unit.
const void* held_fxu = nullptr;  // the fixed-point unit whose prefetch holds its LSUs
Task<bool> prefetch_stand_in(Ctx c) { co_return c.self<model::fx_unit>() == held_fxu; }
Task<> dump(Ctx) {
  ++dumps;
  co_return;
}

// The initializer does the replacing, during static initialization and so before any test body
// runs. The && chain stops at the first replacement that returns false.
const bool replaced = model::replace_method_for_test<&issue_test_stand_in>(m::mapper::test_fx_issue_inst) &&
                      model::replace_method_for_test<&never>(m::mapper::test_fx_issue_2_ls_inst) &&
                      model::replace_method_for_test<&prefetch_stand_in>(m::fx_unit::look_at_L1_prefetch_inst) &&
                      model::replace_method_for_test<&dump>(m::mapper::look_at_lsqa_srq_lrq_inst);

constexpr int kEveryUnit = 0xFF;

// Each test opens the ports it needs, places entries with `put`, then runs either a whole `tour`
// or one `check`, and reads the result from the mailbox code, the unit marks and `tested`.
class FxlsSelectPairs : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    passing.clear();
    tested.clear();
    to_lsu = false;
    held_fxu = nullptr;
    dumps = 0;
    // Type 5 closes a port, so a unit takes part in a tour only where a test gives it another
    // type. The fields are type, slot and scan order.
    for (int u = 0; u < 8; ++u) map->issue_unit_control_lsu[u] = map->issue_unit_control_fxu[u] = {5, 0, 0, 0};
  }

  // A waiting entry of half z at position p, of slot `slot`.
  model::Fx_slot_tag& put(int z, int p, std::int64_t id, std::int64_t slot, int units = kEveryUnit) {
    model::Fx_slot_tag& e = fx_entry(*map, z, p);
    // The whole entry is reset, so flags, time stamps and kinds have to be set through the
    // returned reference after the call.
    e = {};
    e.iid = id;
    e.slot = slot;
    model::Mail_tag& box = out->mail[id];
    box = {};
    // 2 is the code of a waiting op. It stays 2 if the op is never tested, becomes 3 after a
    // failed test and a unit code after an issue.
    box.go = 2;
    box.iid = id;
    ptr_assign(&e.exec, header_of(map), &box, header_of(out));
    passing[id] = units;
    return e;
  }
  std::int64_t go(std::int64_t id) const { return out->mail[id].go; }

  // Marks from an earlier cycle would otherwise still stand and be mistaken for issues of the
  // cycle under test.
  void clear_marks() {
    for (int u = 0; u < 8; ++u) {
      map->lsu_reuse[u] = {};
      map->fxu_issue[u] = {};
    }
  }

  model::inst* tour(std::int64_t cycle) {
    clear_marks();
    return run_on_op(m::mapper::schedule_fxls_new_inst, cycle, [](model::inst&) {});
  }

  // The check of fx_slot[z][p] for unit `unit` in pass `mode`, in `cycle`.
  bool check(std::int64_t cycle, std::int64_t z, std::int64_t p, std::int64_t mode, std::int64_t unit) {
    // Half and pass are separate arguments, and the unit is named directly, so no port setting is
    // needed to reach the entry.
    clear_marks();
    return ask(m::mapper::check_fxls_issue_inst, cycle, [&](model::inst& s) {
      s.z = z;
      s.w = p;
      s.mode = mode;
      s.myside = unit;
    });
  }
};

// The codes follow the unit: units 0 and 1 write their own number, higher units 10 more (unit 5
// writes 15), and a fixed-point op sent to an LSU 20 more (unit 1 writes 21). That last case marks
// the LSU although the pass is the fixed-point one.
TEST_F(FxlsSelectPairs, AnIssueWritesTheUnitsCodeAndMarksTheUnitOfItsPass) {
  struct Case {
    const char* what;
    std::int64_t unit, mode;
    bool fx_to_lsu;
    std::int64_t go;
    bool fxu_mark;
  };
  const Case cases[] = {
      {"unit 5, load-store pass", 5, 0, false, 15, false},
      {"unit 1, fixed-point pass", 1, 1, false, 1, true},
      {"unit 1, a fixed-point op to the LSU", 1, 1, true, 21, false},
      {"unit 0", 0, 0, false, 0, false},
      {"unit 2", 2, 1, false, 12, true},
  };
  std::int64_t cycle = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    to_lsu = k.fx_to_lsu;
    // The pass number also serves as the half here. Every row reuses id 1 and position 30, which
    // works because `put` rewrites both entry and mailbox.
    put(k.mode, 30, 1, 0);
    EXPECT_TRUE(check(++cycle, k.mode, 30, k.mode, k.unit));
    EXPECT_EQ(go(1), k.go);
    EXPECT_EQ(out->mail[1].half, 0);
    EXPECT_EQ(map->fxu_issue[k.unit].issued, k.fxu_mark ? 1 : 0);
    EXPECT_EQ(map->lsu_reuse[k.unit].issued, k.fxu_mark ? 0 : 1);
    EXPECT_EQ(fx_entry(*map, k.mode, 30).last_issue_time, cycle);
  }
}

// The edge is tested from both sides. With a window of 4, a stamp of 96 is 4 cycles old at 100 and
// gives 2; the same stamp is 5 cycles old at 101 and gives 1.
TEST_F(FxlsSelectPairs, IssuedIsTwoWithinTheWindowAfterDispatchAndAFailedTestWritesThree) {
  const std::int64_t window = kFour ? 3 : 4;
  put(0, 30, 1, 0).tstamp = 100 - window;
  EXPECT_TRUE(check(100, 0, 30, 0, 0));
  EXPECT_EQ(fx_entry(*map, 0, 30).issued, 2);
  put(0, 30, 2, 0).tstamp = 101 - window - 1;
  EXPECT_TRUE(check(101, 0, 30, 0, 0));
  EXPECT_EQ(fx_entry(*map, 0, 30).issued, 1);
  // An empty unit mask makes the test fail on every unit.
  put(0, 30, 3, 0, 0);
  EXPECT_FALSE(check(102, 0, 30, 0, 0));
  EXPECT_EQ(go(3), 3);
  EXPECT_EQ(fx_entry(*map, 0, 30).issued, 0);
  EXPECT_EQ(map->lsu_reuse[0].issued, 0);
}

// The message carries cycle 30 but the run ends at 32, so the two extra cycles must run inside the
// same exit statement.
TEST_F(FxlsSelectPairs, AMailboxNamingAnotherOpStopsTheRunTwoCyclesLater) {
  put(1, 10, 1, 0);
  out->mail[1].iid = 9;
  out->mail[1].trace_ml = 1;
  EXPECT_EXIT(
      {
        check(30, 1, 10, 1, 6);
        run_cycles(2);
      },
      testing::ExitedWithCode(1),
      "1ERRORx mailbox id - id 1 trace 0 issued from fx_slot\\[1\\]\\[10\\] mailbox iid 9 tr 1 at 30.000000\n"
      "FATAL INTERNAL ERROR: zel based time 32.000000");
}

// The exit statements run in a child process, so the parent's clock does not move and both can ask
// for cycle 10. Unit 8 is the first number past the eight units.
TEST_F(FxlsSelectPairs, AnEntryOrUnitOutsideTheQueueStopsTheRun) {
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        check(10, 0, 30, 0, 0);  // an empty entry has no mailbox
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
  put(0, 30, 1, 0);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        check(10, 0, 30, 0, 8);
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

// Op 1 would pass on any unit, so its code staying 2 and its absence from `tested` show that the
// LSU of type 2 never offered it a test.
TEST_F(FxlsSelectPairs, ADeferringLsuTakesNothingWhileItsFxuIsServed) {
  map->issue_unit_control_lsu[3] = {2, 0, 0, 0};
  map->issue_unit_control_fxu[3] = {0, 1, 0, 0};  // slot 1: the pair of slots 0 and 1
  put(0, 10, 1, 0);
  put(1, 20, 2, 0);
  const model::inst* scratch = tour(10);
  EXPECT_EQ(tested, (std::vector<Tested>{{2, 1, 1, 3}}));
  EXPECT_EQ(go(1), 2);
  EXPECT_EQ(go(2), 13);
  EXPECT_EQ(map->fxu_issue[3].issued, 1);
  EXPECT_EQ(scratch->myhalf, 0);
}

// Each entry's slot is the other one of its port's pair (3 for port slot 2, 2 for port slot 3).
// Unit 0 fails op 1, yet unit 4 still tests and issues it, so a failed code does not take an entry
// out of the tour. The load-store pass finishes before the fixed-point pass starts.
TEST_F(FxlsSelectPairs, AnEntryThatFailedIsOfferedAgainToALaterUnitOfEitherPass) {
  for (int u : {0, 4}) map->issue_unit_control_lsu[u] = {3, 2, 0, 0};
  for (int u : {1, 2}) map->issue_unit_control_fxu[u] = {0, 3, 0, 0};
  put(0, 50, 1, 3, 1 << 4);
  put(1, 60, 2, 2, 1 << 2);
  tour(10);
  EXPECT_EQ(tested, (std::vector<Tested>{{1, 0, 0, 0}, {1, 0, 0, 4}, {2, 1, 1, 1}, {2, 1, 1, 2}}));
  EXPECT_EQ(go(1), 14);
  EXPECT_EQ(go(2), 12);
}

// Op 2 is recorded with half 1 but pass 0. Op 3 would pass too, but unit 0 has already issued, so
// it stays waiting.
TEST_F(FxlsSelectPairs, AMarkedFixedPointOpIsOfferedToAnLsuAfterItsLoadStoreNeighbourFails) {
  map->issue_unit_control_lsu[0] = {3, 0, 0, 0};
  map->issue_unit_control_fxu[0] = {0, 0, 0, 0};
  put(0, 40, 1, 0, 0);
  put(1, 40, 2, 0).issue_flag = 0x200;
  put(1, 30, 3, 0).issue_flag = 0x200;
  tour(10);
  EXPECT_EQ(tested, (std::vector<Tested>{{1, 0, 0, 0}, {2, 1, 0, 0}}));
  EXPECT_EQ(go(2), 0);
  EXPECT_EQ(go(3), 2);  // marked ops are no fixed-point unit's
  EXPECT_EQ(map->lsu_reuse[0].issued, 1);
  EXPECT_EQ(map->fxu_issue[0].issued, 0);
}

// A refused kind is never tested, which leaves `tested` empty and the code at 2; a taken one gets
// 12 from unit 2. The entry has slot 1 and the port slot 0, one pair, so only the kind decides.
TEST_F(FxlsSelectPairs, PortKindsChooseWhatAUnitTakes) {
  struct Case {
    const char* what;
    bool lsu;
    std::int64_t type, access_fx, simple_op, flag;
    bool taken;
  };
  const Case cases[] = {
      {"LSU type 0, not a load", true, 0, 0, 0, 0, true},
      {"LSU type 0, a load", true, 0, 1, 0, 0, false},
      {"LSU type 1, a load", true, 1, 1, 0, 0, true},
      {"LSU type 1, a marked load", true, 1, 1, 0, 0x200, kFour},
      {"LSU type 1, not a load", true, 1, 0, 0, 0, false},
      {"LSU type 3, anything", true, 3, 2, 1, 0, true},
      {"FXU type 0, anything", false, 0, 0, 2, 0, true},
      {"FXU type 0, marked", false, 0, 0, 2, 0x200, false},
      {"FXU type 1, simple", false, 1, 0, 1, 0, true},
      {"FXU type 3, not simple", false, 3, 0, 0, 0, false},
      {"FXU type 2, not simple", false, 2, 0, 0, 0, true},
      {"FXU type 2, simple", false, 2, 0, 1, 0, false},
      {"FXU type 4, kind 2", false, 4, 0, 2, 0, true},
  };
  std::int64_t cycle = 10;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    tested.clear();
    // Both ports are closed first, or the type of the previous row's other port would still be
    // open.
    map->issue_unit_control_lsu[2] = map->issue_unit_control_fxu[2] = {5, 0, 0, 0};
    (k.lsu ? map->issue_unit_control_lsu : map->issue_unit_control_fxu)[2] = {k.type, 0, 0, 0};
    model::Fx_slot_tag& e = put(k.lsu ? 0 : 1, 70, 1, 1);
    e.access_fx = k.access_fx;
    e.simple_op = k.simple_op;
    e.issue_flag = k.flag;
    tour(++cycle);
    EXPECT_EQ(tested.size(), k.taken ? 1u : 0u);
    EXPECT_EQ(go(1), k.taken ? 12 : 2);
  }
}

TEST_F(FxlsSelectPairs, APortTypeWithNoKindRuleStopsTheRun) {
  for (bool lsu : {true, false}) {
    SCOPED_TRACE(lsu ? "LSU type 4" : "FXU type 6");
    (lsu ? map->issue_unit_control_lsu : map->issue_unit_control_fxu)[1] = {lsu ? 4 : 6, 0, 0, 0};
    // The entry lies in the half that the pass of the bad port scans, and in its slot, so the unit
    // has an op to judge by kind.
    put(lsu ? 0 : 1, 5, 1, 0);
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          tour(10);
        },
        testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
    // The tour ran in the child process only, so the parent still holds the bad port and the
    // entry, and both must go before the next row.
    map->issue_unit_control_lsu[1] = map->issue_unit_control_fxu[1] = {5, 0, 0, 0};
    fx_entry(*map, 0, 5) = fx_entry(*map, 1, 5) = {};
  }
}

// Three LSUs want op 1: unit 0 is blocked, unit 1 is held by its fixed-point unit's prefetch, and
// unit 2 takes it. Op 2 has only the blocked FXU0 and is never tested.
TEST_F(FxlsSelectPairs, BlockedAndPrefetchHeldUnitsAreSkippedWithTheirLines) {
  for (int u = 0; u < 3; ++u) map->issue_unit_control_lsu[u] = {3, 0, 0, 0};
  map->issue_unit_control_fxu[0] = {0, 0, 0, 0};
  held_fxu = map->cluster[1].fxu.addr;
  // A block counts for the cycle stored in it; the row is the unit and the index the cycle modulo
  // 256.
  map->block_lsu[0][20 % 256].xtime = 20;
  map->block_fxu[0][20 % 256].xtime = 20;
  put(0, 10, 1, 0);
  put(1, 10, 2, 0);
  out->issue_debug = 2;
  out->scroll_begin2 = 0;
  testing::internal::CaptureStderr();
  tour(20);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(tested, (std::vector<Tested>{{1, 0, 0, 2}}));
  EXPECT_EQ(map->lsu_reuse[0].issued + map->lsu_reuse[1].issued, 0);  // a block or a prefetch marks nothing
  // The printed lines are checked only in builds that print them; the tests and marks above hold
  // either way.
  if (kScrollPrints) {
    EXPECT_NE(err.find("Top of grand_tour mode 0 z 0 myhalf 0 myside 0 on 20.000000\nLSU0 BLOCK ISSUE @ 20.000000\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("LSU1 prefetch No ISSUE @ 20.000000\n"), std::string::npos);
    EXPECT_NE(err.find("FXU0 BLOCK ISSUE @ 20.000000\n"), std::string::npos);
    EXPECT_NE(err.find(" - id 1 trace 0 issued from fx_slot[0][10] to fxu  0 side  2 fx_on_lsu 0 at 20.000000\n"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace issue_test
