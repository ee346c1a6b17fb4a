// Completion accounting: the CPI stack's charges, the group-size histograms,
// the per-cycle completion counts and the release of EAT entries.
#include <string>

#include "tests/model/mapper/completion/group_fixture.hpp"

namespace completion_test {
namespace {

// Runs one completion-accounting method at a time on hand-built state and compares the counters it
// leaves. A test fills GCT entry 3 or the thread's record first, because run() starts the method
// and plays its cycle in one go. Counters add up within a test, so looped cases compare
// differences or reset what they use.
class AccountingTest : public GroupTest {
 protected:
  // Runs a method of the completion family once, in the next cycle, on a bb
  // record of thread 0 for GCT entry 3.
  model::bb& run(model::MethodId method, std::int64_t u = 0) {
    model::bb* b = kept_record<model::bb>();
    // The start is one cycle away, so the fields set after the injection are in place when the
    // method reads them.
    T_inject(b, map, model::method_fn(method), 1.0);
    b->id = 500;
    b->cmpl_index = 3;
    b->u = u;
    run_cycles(1);
    return *b;
  }
  std::int64_t size_count(int kind, int measure, int bucket) const {
    return st->GROUP_SIZE[kind][measure][bucket].count;
  }
};

TEST_F(AccountingTest, AChargeGoesToTheCategoryOfItsCodeForTheCyclesSinceTheLastCharge) {
  struct Case {
    std::int64_t code, gap;  // cycles since the last charge
    int category;
    std::int64_t added;
  };
  const Case cases[] = {{210, 3, 30, 3}, {105, 1, 45, 1}, {12, 2, 12, 2}, {10, 0, 10, 0}};
  for (const Case& k : cases) {
    map->complete[0].last_pmu_t = static_cast<std::int64_t>(now()) - k.gap;
    const std::int64_t before = cpi(0, k.category);
    run(m::mapper::add_to_cpi_stack_bb, k.code);
    EXPECT_EQ(cpi(0, k.category) - before, k.added) << k.code;
    EXPECT_EQ(map->complete[0].last_pmu_t, last_cycle());
  }
}

TEST_F(AccountingTest, ACompletionTakesItsOwnCycleAndTheCyclesBeforeGoTo12) {
  // The run falls in cycle 10 and the last charge in cycle 5, so 5 cycles are due: 1 goes to
  // category 11, the other 4 to 12.
  map->complete[0].last_pmu_t = kStart - 5;
  run(m::mapper::add_to_cpi_stack_bb, 11);
  EXPECT_EQ(cpi(0, 11), 1);
  EXPECT_EQ(cpi(0, 12), 4);
}

TEST_F(AccountingTest, ACodeWithoutCounterIsReportedAndNotCharged) {
  for (const std::int64_t code : {650, 700}) {
    map->complete[0].last_pmu_t = kStart - 5;
    testing::internal::CaptureStderr();
    run(m::mapper::add_to_cpi_stack_bb, code);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              " update code id 500 tr 0 u " + std::to_string(code) + " t " + std::to_string(last_cycle()) +
                  ".000000 \n");
    EXPECT_EQ(cpi_total(0), 0);
    // The stamp must not move, or the 5 uncharged cycles would be lost to the next charge.
    EXPECT_EQ(map->complete[0].last_pmu_t, kStart - 5);
  }
}

TEST_F(AccountingTest, AnEntrysSizesCountItsCorrectPathGroupsApart) {
  model::Cmpl_tag& e = map->cmpl[3];
  e.grup_cnt = 2;
  e.sub_iid[0].iid = 500;
  // An id this high keeps the second group out of kind 1: number_in_group_arch gives 4 + 2 = 6 in
  // kind 2 but 4 in kind 1. For number_in_group, both 30 + 3 and 30 alone land in bucket 23.
  e.sub_iid[1].iid = 800000010;
  e.grp_number[0].number_in_group = 30;  // past the last bucket
  e.grp_number[1].number_in_group = 3;
  e.grp_number[0].number_in_group_arch = 4;
  e.grp_number[1].number_in_group_arch = 2;
  run(m::mapper::composite_grp_stats_bb);
  EXPECT_EQ(size_count(2, 3, 23), 1);
  EXPECT_EQ(size_count(1, 3, 23), 1);
  EXPECT_EQ(size_count(2, 1, 6), 1);
  EXPECT_EQ(size_count(1, 1, 4), 1);
  EXPECT_EQ(size_count(2, 0, 0), 1);
}

TEST_F(AccountingTest, PassingGroupsCountTheirRegisterWritesAndTakenBranches) {
  model::bb* b = kept_record<model::bb>();
  T_inject(b, map, model::method_fn(m::mapper::update_cmpl_limits_bb), 1.0);
  b->trace_grup = 1;
  b->reg_write_A = 5;
  b->reg_write_B = 150;
  b->reg_write_C = 900;  // no register
  b->actually_taken = 1;
  run_cycles(1);
  EXPECT_EQ(map->cmpl_reg_write_lim[0].count, 1);
  EXPECT_EQ(map->cmpl_reg_write_lim[1].count, 1);
  // Index 9 is where 900 would fall if it were counted as 5 is at 0 and 150 at 1.
  EXPECT_EQ(map->cmpl_reg_write_lim[9].count, 0);
  EXPECT_EQ(map->cmpl_reg_write_lim_tg[1][1].count, 1);
  EXPECT_EQ(map->cmpl_eat_lim, 1);
  EXPECT_EQ(map->cmpl_eat_lim_tg[1].count, 1);
}

TEST_F(AccountingTest, ADispatchGroupsSizesAreClosedWhenTheNextGroupBegins) {
  map->cmpl[3].grp_number[0].number_in_group = 5;
  map->cmpl[3].grp_number[0].slots_used = 4;
  run(m::mapper::begin_grup_size_bb).dtag = 0;
  EXPECT_EQ(map->current_cmpl[0].cnt3, 5);
  EXPECT_EQ(size_count(0, 3, 5), 0);
  // Another tag here makes the next run see a new group, so the sizes of the group before it, 5
  // and 4, are booked only now.
  map->current_cmpl[0].dtag = 7;
  run(m::mapper::begin_grup_size_bb);
  EXPECT_EQ(size_count(0, 3, 5), 1);
  EXPECT_EQ(size_count(0, 4, 4), 1);
}

TEST_F(AccountingTest, EatEntriesThatOnlyOlderInstructionsNeedAreReleased) {
  struct Case {
    const char* name;
    std::int64_t ids[3];
    std::int64_t group_end, owed;
    std::int64_t released[3];  // 1: released
    std::int64_t owed_after;
  };
  // Entry 140 covers a group ending at 150, so 100 behind it can go. With the end at 120, 100 is
  // itself the covering entry and goes only by using up one of the two owed releases. An empty
  // table has nothing to release and leaves the owed count at 2.
  const Case cases[] = {
      {"an older entry behind the covering one", {100, 140, 180}, 150, 0, {1, 0, 0}, 0},
      {"no older entry: an owed one", {100, 140, 180}, 120, 2, {1, 0, 0}, 1},
      {"an empty table", {0, 0, 0}, 120, 2, {0, 0, 0}, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    model::Thread_complete_tag& t = map->complete[0];
    for (model::Eat_tag& e : t.eat) e = {};
    for (int i = 0; i < 3; ++i) t.eat[i].iid = k.ids[i];
    map->cmpl[3].grp_max_id[0].iid = k.group_end;
    map->cmpl[3].eat_end = k.owed;
    run(m::mapper::clear_eat_bb);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(t.eat[i].iid, k.released[i] ? 0 : k.ids[i]) << i;
      if (k.released[i]) EXPECT_EQ(t.eat[i].rel_t, last_cycle() + 9);
    }
    EXPECT_EQ(map->cmpl[3].eat_end, k.owed_after);
  }
}

}  // namespace
}  // namespace completion_test
