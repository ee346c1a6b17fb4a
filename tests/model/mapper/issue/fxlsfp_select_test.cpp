// The two selections by age over the FX/LS and FP/VSX queues, started
// directly on prepared queues and ports, with issue-test answers set by the
// test.
#include <map>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

// Issue tests that pass an op for the units of its mask and record
// (id, queue, unit) of what they test: queue 0 and 1 the FX/LS halves, 2 the
// FP/VSX queue.
std::map<std::int64_t, int> passing;
// The defaulted equality lets a test compare the whole recorded list at once, so the order of the
// questions counts as well as their content.
struct Tested {
  std::int64_t id, queue, unit;
  bool operator==(const Tested&) const = default;
};
std::vector<Tested> tested;

// Records the question before answering it, so refused ops show up in the list too. The shift
// binds tighter than the mask: 0xFF gives 1 for units 0 to 7, a mask of 0 refuses on each unit,
// and an op with no entry in the map is refused.
bool answer(const model::inst& s, std::int64_t queue) {
  tested.push_back({s.id, queue, s.myside});
  const auto it = passing.find(s.id);
  return it != passing.end() && (it->second >> s.myside & 1) != 0;
}
Task<bool> fx_test(Ctx c) { co_return answer(*c.data<model::inst>(), c.data<model::inst>()->z); }
Task<bool> fp_test(Ctx c) { co_return answer(*c.data<model::inst>(), 2); }
Task<bool> never(Ctx) { co_return false; }

const bool replaced = model::replace_method_for_test<&fx_test>(m::mapper::test_fx_issue_inst) &&
                      model::replace_method_for_test<&fp_test>(m::mapper::test_fp_issue_inst) &&
                      model::replace_method_for_test<&fp_test>(m::vmx_unit::test_vmx_issue_inst) &&
                      model::replace_method_for_test<&never>(m::mapper::test_fx_issue_2_ls_inst) &&
                      model::replace_method_for_test<&never>(m::fx_unit::look_at_L1_prefetch_inst);

constexpr int kEveryUnit = 0xFF;
using List = std::vector<Tested>;

class FxlsfpSelect : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    // These two are globals that outlive the fixture, so answers and records of an earlier test
    // would leak in without this.
    passing.clear();
    tested.clear();
    // Unit 0 serves quads 0 and 1; the others a pair no entry has.
    for (int u = 0; u < 8; ++u) map->issue_unit_control_lsu[u] = {0, u == 0 ? 1 : 6, 0, 0};
  }

  // The id doubles as the mailbox index, so ids must differ within a test. The mailbox starts at
  // go 2; the tests read 0 as issued and 3 as tested but refused.
  model::Fx_slot_tag& put_fx(int z, int p, std::int64_t id, std::int64_t dispatched, int units = kEveryUnit) {
    model::Fx_slot_tag& e = fx_entry(*map, z, p);
    e = {};
    e.iid = id;
    e.tstamp = dispatched;
    model::Mail_tag& box = out->mail[id];
    box = {};
    box.go = 2;
    box.iid = id;
    ptr_assign(&e.exec, header_of(map), &box, header_of(out));
    passing[id] = units;
    return e;
  }
  // An FP/VSX entry gets no mailbox here: its own exec, cleared with the rest of the entry,
  // becomes 1 when the op is selected.
  model::Fp_slot_tag& put_fp(int p, std::int64_t id, std::int64_t dispatched, int units = kEveryUnit) {
    model::Fp_slot_tag& f = map->fp_slot[p];
    f = {};
    f.iid = id;
    f.tstamp = dispatched;
    passing[id] = units;
    return f;
  }
  std::int64_t go(std::int64_t id) const { return out->mail[id].go; }

  // The gating port goes in through myside, the field that answer() later reads as the unit under
  // test.
  model::inst* select(model::MethodId id, std::int64_t cycle, std::int64_t gate = 0) {
    return run_on_op(id, cycle, [&](model::inst& s) { s.myside = gate; });
  }
};

TEST_F(FxlsfpSelect, TheEarlierDispatchedCandidateIsTestedAndATieGoesToFxls) {
  struct Case {
    std::int64_t fx_dispatched, fp_dispatched, first;
  };
  // A dispatch time of 0 does not win as the earliest: 0 against 99 picks the FP op, and 100
  // against 0 the FX one.
  for (const Case& k : {Case{100, 100, 1}, Case{100, 99, 2}, Case{0, 99, 2}, Case{100, 0, 1}}) {
    SCOPED_TRACE(testing::Message() << k.fx_dispatched << " against " << k.fp_dispatched);
    tested.clear();
    put_fx(0, 40, 1, k.fx_dispatched);
    put_fp(30, 2, k.fp_dispatched);
    // Adding now() moves each turn to a later cycle, since reach() fails on one that has passed.
    const model::inst* scratch = select(m::mapper::schedule_fxlsfp_new_inst, 10 + static_cast<std::int64_t>(now()));
    ASSERT_EQ(tested.size(), 1u);
    EXPECT_EQ(tested[0].id, k.first);
    EXPECT_EQ(tested[0].unit, 0);
    EXPECT_EQ(k.first == 1 ? go(1) : map->fp_slot[30].exec, k.first == 1 ? 0 : 1);
    EXPECT_EQ(scratch->myhalf, 8);
  }
}

TEST_F(FxlsfpSelect, AnUnassignedGatingPortServesNoUnit) {
  put_fx(0, 40, 1, 100);
  map->issue_unit_control_lsu[3].type = 5;
  const model::inst* scratch = select(m::mapper::schedule_fxlsfp_new_inst, 10, 3);
  EXPECT_TRUE(tested.empty());
  EXPECT_EQ(go(1), 2);
  EXPECT_EQ(scratch->myhalf, 0);
  // The same entry issues once port 0 gates, so the port alone held it back before.
  select(m::mapper::schedule_fxlsfp_new_inst, 11, 0);
  EXPECT_EQ(go(1), 0);
}

TEST_F(FxlsfpSelect, AFailedTestContinuesTheSearchesWhereTheyStood) {
  put_fx(0, 50, 1, 100, 0);
  put_fx(1, 50, 2, 100);  // the same position, the fixed-point half
  put_fp(60, 3, 90, 0);
  put_fp(20, 4, 95, 0);
  put_fx(0, 10, 5, 97);
  select(m::mapper::schedule_fxlsfp_new_inst, 10);
  // Each queue offers its highest position first, and only the two offers are compared by time. FP
  // ops 3 (90) and 4 (95) beat op 1 (100) and are refused, then position 50 is tried on both
  // halves. Op 5, dispatched at 97, waits at position 10 and is not reached.
  EXPECT_EQ(tested, (List{{3, 2, 0}, {4, 2, 0}, {1, 0, 0}, {2, 1, 0}}));
  EXPECT_EQ(go(1), 3);
  EXPECT_EQ(go(2), 0);
  EXPECT_EQ(go(5), 2);
  EXPECT_EQ(map->fxu_issue[0].issued, 1);  // a fixed-point half op issues in the fixed-point pass
}

TEST_F(FxlsfpSelect, TheSecondFormTakesOnlyLoadStoreHalfOps) {
  put_fx(1, 90, 1, 50);
  put_fp(80, 2, 40);
  put_fx(0, 30, 3, 100, 0);
  put_fx(0, 20, 4, 100);
  const model::inst* scratch = select(m::mapper::schedule_fxlsfp_new2_inst, 10);
  // Ops 1 and 2 are older and would pass, yet neither is asked. Op 3 is refused at position 30, so
  // the search goes down to op 4 at position 20.
  EXPECT_EQ(tested, (List{{3, 0, 0}, {4, 0, 0}}));
  EXPECT_EQ(go(4), 0);
  EXPECT_EQ(map->lsu_reuse[0].issued, 1);
  EXPECT_EQ(scratch->myhalf, 8);
}

}  // namespace
}  // namespace issue_test
