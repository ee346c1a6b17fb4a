// Completion-table allocation: entries shared by a group's operations, merges
// of a thread's next group into its last entry, the weighted counts and the
// timing rule, a full table, the four-thread table without merges, and the
// table's kept sets.
#include <string>
#include <vector>

#include "kernel/method.hpp"
#include "model/common/stall_counts.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/gct.hpp"
#include "model/mapper/dispatch/gct_sets.hpp"
#include "model/meta/structure_catalog.hpp"
#include "tests/model/mapper/dispatch/dispatch_fixture.hpp"

namespace dispatch_test {
namespace {

using kernel::Ctx;
using kernel::Task;
using model::inst;

struct Agent {
  std::int64_t id, cmpl_index, cmpl_sub_index, uses_a_srq, x;
};
std::vector<Agent> completion_agents;

Task<> completion_stand_in(Ctx c) {
  const auto* b = c.data<model::bb>();
  completion_agents.push_back({b->id, b->cmpl_index, b->cmpl_sub_index, b->uses_a_srq, b->x});
  co_return;
}

const bool replaced = model::replace_method_for_test<&completion_stand_in>(m::mapper::completion_bb);
// The dispatch's wait for a free entry, started on an operation's record.
const bool registered = kernel::register_method<&model::dispatch::await_free_entry>(
    kernel::type_id::mapper, "gct_test_await_free_entry", kernel::type_id::inst, 990391);

constexpr bool kFour = kThreads == 4;
constexpr int kEntries = kFour ? 20 : 28;

class GctTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    completion_agents.clear();
  }
  // Group record k of thread 0 with `fx` fixed-point issues.
  model::Grup_tag& group(int k, std::int64_t fx, std::int64_t branches = 0) {
    model::Grup_tag& g = map_->grup[0][k];
    g = {};
    g.ttrace = 0;
    g.fx_issues = fx;
    g.num_branches = branches;
    g.last_int_op_id = 1000 + k;
    return g;
  }
  // The operations of a group, in order, allocating in the next cycle.
  std::vector<inst*> ops(model::Grup_tag& g, std::int64_t gtag, int n) {
    std::vector<inst*> v;
    for (int k = 0; k < n; ++k) {
      inst* o = op({m::mapper::allocate_gct_inst});
      in_group(o, g);
      o->gtag = gtag;
      o->id = gtag * 10 + k;
      o->arch_id = o->id;
      o->op_number = k;
      o->expand_seq = o->expand_max = 1;
      o->dispatch_held = 3;
      v.push_back(o);
    }
    return v;
  }
};

TEST_F(GctTest, AGroupsOperationsShareOneEntryAndStartOneCompletionAgent) {
  auto g = ops(group(1, 2), 10, 3);
  g[2]->br_type = 2;
  g[2]->guess_info.guess_taken = 1;
  run_cycles(1);
  for (const inst* o : g) {
    EXPECT_EQ(o->cmpl_index, 0);
    EXPECT_EQ(o->cmpl_sub_index, 0);
  }
  EXPECT_EQ(g[1]->op_number, 1);
  ASSERT_EQ(completion_agents.size(), 1u);
  EXPECT_EQ(completion_agents[0].id, 100);
  EXPECT_EQ(completion_agents[0].x, 1);
  const model::Cmpl_tag& e = map_->cmpl[0];
  EXPECT_EQ(e.valid, 1);
  EXPECT_EQ(e.gid, 10);
  EXPECT_EQ(e.count[0].count, 3);
  EXPECT_EQ(e.grp_number[0].number_in_group, 3);
  EXPECT_EQ(e.num_non_branches, kFour ? 2 : 3);  // 2 rounded up to a multiple of 3
  EXPECT_EQ(e.grp_max_id[0].iid, 102);
  EXPECT_EQ(e.finished[2].done, 102);
  EXPECT_EQ(e.stall_reason[101 & 15].why[1].count, 3);
  EXPECT_EQ(e.last_op_number, 2);
  EXPECT_EQ(e.eat_end, 1);  // the predicted-taken branch
  EXPECT_EQ(e.sub_grup[0].last_int_op_id, 1001);
  EXPECT_EQ(st_->cmpl_q_used, 1);
  EXPECT_EQ(map_->flush[0].gct_used, 1);
  EXPECT_EQ(map_->last_cmpl_index[0].id, 0);
  EXPECT_EQ(map_->last_cmpl_index[0].gtag, 10);
  EXPECT_EQ(st_->thread_dispatched, 1);
}

// Stall rows are picked by id mod 16 (or a fixed row below 16): a fresh entry
// clears the rows up to 15, all but their group tags, and the rows above are
// not the table's to clear. With the stores' baseline build and, on a host
// with 32-byte vector stores, their wide build; the first and the last count
// of each row and the words around each group tag show a span cut short or
// run long.
TEST_F(GctTest, AFreshEntryClearsTheStallRowsInUseButTheirGroupTags) {
  for (const bool wide : {false, true}) {
    if (wide && !host_has_wide_stores()) continue;
    SCOPED_TRACE(wide ? "wide" : "baseline");
    SetUp();
    wide_record_writers = wide;
    model::Cmpl_tag& e = map_->cmpl[0];
    for (int row = 0; row < 32; ++row) {
      model::Stall_reason_tag& r = e.stall_reason[row];
      r.iid = 7;
      r.flushed = 8;
      r.ggtag = 5;
      r.op_num = 6;
      r.why[0].count = r.why[97].count = 9;
    }
    const inst& first = *ops(group(1, 1), 10, 1)[0];
    run_cycles(1);
    wide_record_writers = host_has_wide_stores();
    ASSERT_EQ(e.valid, 1);
    for (int row = 0; row < 32; ++row) {
      SCOPED_TRACE(row);
      const model::Stall_reason_tag& r = e.stall_reason[row];
      const bool cleared = row < 16;
      if (row == (first.id & 15)) {  // the op's own row
        EXPECT_EQ(r.iid, first.id);
        EXPECT_EQ(r.ggtag, first.gtag);
      } else {
        EXPECT_EQ(r.iid, cleared ? 0 : 7);
        EXPECT_EQ(r.ggtag, 5);
      }
      EXPECT_EQ(r.flushed, cleared ? 0 : 8);
      EXPECT_EQ(r.op_num, cleared ? 0 : 6);
      EXPECT_EQ(r.why[0].count, cleared ? 0 : 9);
      EXPECT_EQ(r.why[97].count, cleared ? 0 : 9);
    }
  }
}

// Eight threads mark the stall rows that may hold a count: a fresh entry
// drops the marks of its last use, an operation's dispatch hold marks its
// row where it is not zero, and so does a count raised from zero. The other
// builds keep no marks.
TEST_F(GctTest, StallRowsWithACountAreMarked) {
  const std::int64_t all = ~std::int64_t{0};
  map_->stall_rows_set[0] = all;
  auto g = ops(group(1, 2), 10, 3);
  g[1]->dispatch_held = 0;
  run_cycles(1);
  ASSERT_EQ(g[2]->cmpl_index, 0);
  auto row = [](const inst* o) { return std::int64_t{1} << (o->id & 15); };
  EXPECT_EQ(map_->stall_rows_set[0], model::kStallRowMarks ? row(g[0]) | row(g[2]) : all);
  EXPECT_EQ(map_->cmpl[0].stall_reason[g[2]->id & 15].why[1].count, 3);
  map_->stall_rows_set[0] = 0;
  model::raise_stall_count(*map_, 0, 9, 30);
  EXPECT_EQ(map_->stall_rows_set[0], model::kStallRowMarks ? std::int64_t{1} << 9 : 0);
  EXPECT_EQ(map_->cmpl[0].stall_reason[9].why[30].count, 1);
}

TEST_F(GctTest, ASecondGroupMergesAndAThirdFindsNoRoom) {
  if (kFour) GTEST_SKIP() << "no merges with four threads";
  auto first = ops(group(1, 2), 10, 2);
  auto second = ops(group(2, 3), 20, 2);
  auto third = ops(group(3, 1), 30, 1);
  run_cycles(1);
  for (const inst* o : second) {
    EXPECT_EQ(o->cmpl_index, 0);
    EXPECT_EQ(o->cmpl_sub_index, 1);
  }
  EXPECT_EQ(second[0]->op_number, 2);
  EXPECT_EQ(second[1]->op_number, 3);
  const model::Cmpl_tag& e = map_->cmpl[0];
  EXPECT_EQ(e.grup_cnt, 2);
  EXPECT_EQ(e.sub_gid[1].gid, 20);
  EXPECT_EQ(e.count[1].count, 2);
  EXPECT_EQ(e.num_non_branches, 6);
  EXPECT_EQ(e.no_merge, 1);  // the third group's attempt closed it
  EXPECT_EQ(third[0]->cmpl_index, 1);
  ASSERT_EQ(completion_agents.size(), 3u);
  EXPECT_EQ(completion_agents[1].cmpl_sub_index, 1);
  EXPECT_EQ(st_->GCT_MERGE[0].count, 1);
  EXPECT_EQ(st_->GCT_MERGE[9].count, 1);
}

// The table's kept sets follow the dispatch's writes of valid and the group
// count: a merge into the first fresh entry, and a second fresh entry that
// nothing merges into (with four threads three fresh entries).
TEST_F(GctTest, AFreshEntryAndAMergeKeepTheTablesSets) {
  model::GctSets::of(*map_);  // known before the writes
  ops(group(1, 2), 10, 2);
  ops(group(2, 3), 20, 2);
  ops(group(3, 1), 30, 1);
  run_cycles(1);
  EXPECT_EQ(map_->cmpl[0].grup_cnt, kFour ? 1 : 2);
  EXPECT_EQ(map_->cmpl[kFour ? 2 : 1].valid, 1);
  EXPECT_EQ(model::GctSets::of(*map_), model::GctSets::counted(*map_));
}

TEST_F(GctTest, TheMergeRulesRefuseAndCountTheirReason) {
  if (kFour) GTEST_SKIP() << "no merges with four threads";
  struct Case {
    const char* what;
    std::int64_t first_fx, first_branches, second_fx, second_branches;
    int counter;                               // 0: the merge passes
    void (*more)(model::Grup_tag&) = nullptr;  // what else the second group holds
  };
  const auto fp = [](model::Grup_tag& g) { g.fp_issues = 1; };
  const auto class1 = [](model::Grup_tag& g) { g.reg_type[1].nwrite = 1; };
  const auto class7 = [](model::Grup_tag& g) { g.reg_type[7].nwrite = 1; };
  const auto cr = [](model::Grup_tag& g) { g.has_cr_logicals = 1; };
  const Case cases[] = {
      {"weights 3 + 3", 3, 0, 3, 0, 0},
      {"weights 2 + 4 make 3 + 6", 2, 0, 4, 0, 4},
      {"two branches and one", 1, 2, 1, 1, 3},
      {"one branch and two", 1, 1, 1, 2, 3},
      {"a floating-point issue after a branch", 1, 1, 0, 0, 5, fp},
      {"a class-1 write after a branch", 1, 1, 1, 0, 5, class1},
      {"a class-7 write after a branch", 1, 1, 1, 0, 5, class7},
      {"a CR logical after a branch", 1, 1, 0, 0, 6, cr},
      {"a floating-point issue after no branch", 1, 0, 0, 0, 0, fp},
      {"a CR logical after no branch", 1, 0, 0, 0, 0, cr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    ops(group(1, k.first_fx, k.first_branches), 10, 1);
    model::Grup_tag& g2 = group(2, k.second_fx, k.second_branches);
    if (k.more) k.more(g2);
    auto second = ops(g2, 20, 1);
    run_cycles(1);
    EXPECT_EQ(second[0]->cmpl_index, k.counter == 0 ? 0 : 1);
    EXPECT_EQ(st_->GCT_MERGE[k.counter].count, 1);
    EXPECT_EQ(map_->cmpl[0].no_merge, k.counter == 0 ? 0 : 1);
  }
}

TEST_F(GctTest, AMergeNeedsARecentEntryOrOneFarFromCompletion) {
  if (kFour) GTEST_SKIP() << "no merges with four threads";
  struct Case {
    const char* what;
    int later;  // cycles between the groups
    std::int64_t gct_pos, ntc;
    int counter;
  };
  const Case cases[] = {
      {"two cycles later", 2, 0, 1, 0},
      {"three cycles later, near completion", 3, 3, 0, 8},
      {"three cycles later, far from completion", 3, 4, 0, 0},
      {"three cycles later, next to complete", 3, 4, 1, 8},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetUp();
    ops(group(1, 1), 10, 1);
    run_cycles(1);
    run_cycles(k.later - 1);
    map_->cmpl[0].gct_pos = k.gct_pos;
    map_->cmpl[0].ntc = k.ntc;
    auto second = ops(group(2, 1), 20, 1);
    run_cycles(1);
    EXPECT_EQ(st_->GCT_MERGE[k.counter].count, 1);
    EXPECT_EQ(second[0]->cmpl_index, k.counter == 0 ? 0 : 1);
  }
}

TEST_F(GctTest, AFlushOfTheThreadBlocksOneMerge) {
  if (kFour) GTEST_SKIP() << "no merges with four threads";
  ops(group(1, 1), 10, 1);
  map_->flush[0].stop_gct_merge = 1;
  run_cycles(1);
  EXPECT_EQ(map_->flush[0].stop_gct_merge, 0);  // the first group's attempt took it
  auto second = ops(group(2, 1), 20, 1);
  run_cycles(1);
  EXPECT_EQ(second[0]->cmpl_index, 0);
  EXPECT_EQ(st_->GCT_MERGE[1].count, 1);
  EXPECT_EQ(st_->GCT_MERGE[0].count, 1);
}

TEST_F(GctTest, MergeLinesNeedTheSwitchAboveOneAndThePrintWindow) {
  if (kFour) GTEST_SKIP() << "no merges with four threads";
  struct Case {
    std::int64_t level, window_begin;
    bool lines;
  };
  for (const Case& k : {Case{2, 0, true}, Case{1, 0, false}, Case{2, 100, false}}) {
    SCOPED_TRACE(k.level);
    SetUp();
    st_->gct_debug = k.level;
    st_->scroll_begin2 = k.window_begin;
    st_->scroll_end2 = k.window_begin + 100;
    ops(group(1, 1), 10, 1);
    ops(group(2, 1), 20, 1);
    testing::internal::CaptureStderr();
    run_cycles(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("MERGE pass - id 200 trace 0 at ") != std::string::npos, k.lines);
    EXPECT_EQ(err.find(" MERGED dispatch gct: id 200 arch 200 x 1 y 0 gtag 20 numg 0 cnt 0 type        0  cur 0 cmpl 0 "
                       "grup_cnt 2 time ") != std::string::npos,
              k.lines);
    EXPECT_EQ(err.find(" gct list for id 200 trace 0 at t = ") != std::string::npos, k.lines);
  }
}

TEST_F(GctTest, AFullTableMakesTheGroupWaitForTheLowestReadyEntry) {
  for (int k = 0; k < kEntries; ++k) {
    map_->cmpl[k].valid = 1;
    map_->cmpl[k].grup_cnt = 2;  // full: no merge either
  }
  auto g = ops(group(1, 1), 10, 1);
  if (kFour) {
    EXPECT_EXIT(run_to_stop(1), testing::ExitedWithCode(1), "ERROR: no free gct\\? - id 100 trace 0 at 0.000000");
    return;
  }
  run_cycles(1);
  EXPECT_EQ(answer(g[0]), 0) << "the allocation leaves the wait to the dispatch";
  // The dispatch's wait, from the next cycle on.
  T_inject(g[0], map_, &kernel::MethodOf<&model::dispatch::await_free_entry>::entry, 1.0);
  run_cycles(2);
  EXPECT_TRUE(completion_agents.empty());
  map_->cmpl[9] = {};
  map_->cmpl[9].ready_time = next_cycle() + 5;
  map_->cmpl[20] = {};
  map_->cmpl[12] = {};
  run_cycles(1);
  ASSERT_EQ(completion_agents.size(), 1u);
  EXPECT_EQ(completion_agents[0].cmpl_index, 12);
  EXPECT_EQ(g[0]->cmpl_index, 12);
  EXPECT_EQ(map_->last_cmpl_index[0].id, 12);
}

TEST_F(GctTest, FourThreadsGiveEveryGroupItsOwnEntry) {
  if (!kFour) GTEST_SKIP() << "the four-thread rule";
  auto first = ops(group(1, 3), 10, 1);
  auto second = ops(group(2, 3), 20, 1);
  run_cycles(1);
  EXPECT_EQ(first[0]->cmpl_index, 0);
  EXPECT_EQ(second[0]->cmpl_index, 1);
  EXPECT_EQ(map_->cmpl[1].num_non_branches, 3);
  for (const auto& counter : st_->GCT_MERGE) EXPECT_EQ(counter.count, 0);
}

TEST_F(GctTest, OnlyTheCompletionAgentSeesTheWidenedStoreFlag) {
  map_->use_lsqa = 1;
  auto g = ops(group(1, 1), 10, 1);
  g[0]->etype = 0x80000020;
  g[0]->uses_a_srq = 0;
  run_cycles(1);
  ASSERT_EQ(completion_agents.size(), 1u);
  EXPECT_EQ(completion_agents[0].uses_a_srq, 1);
  EXPECT_EQ(g[0]->uses_a_srq, 0);
}

}  // namespace
}  // namespace dispatch_test
