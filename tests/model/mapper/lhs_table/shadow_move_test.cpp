// The shadow move of a load: set-up from the move tables, the source wait,
// the issue and the recheck two cycles later, the finish mark or the reject,
// and the end at a flush. The source tests are recording stand-ins: the
// source test passes while the source record is empty or its entry has been
// written, the recheck answers as the test scripts it; target publication and
// the load-dependence lists are the real ones.
#include <deque>
#include <string>

#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

std::deque<bool> recheck_answers;  // the recheck's next answers; true once they run out
std::vector<std::int64_t> recheck_cycles;

kernel::Task<bool> source_test(kernel::Ctx c) {
  const auto* e = static_cast<const model::Rename_entry_tag*>(c.data<model::inst>()->read[0].rename.addr);
  co_return e == nullptr || (e->written != 0 && static_cast<std::uint64_t>(e->written) <= model::cycle());
}

kernel::Task<bool> recheck(kernel::Ctx) {
  recheck_cycles.push_back(static_cast<std::int64_t>(model::cycle()));
  bool pass = true;
  if (!recheck_answers.empty()) {
    pass = recheck_answers.front();
    recheck_answers.pop_front();
  }
  co_return pass;
}

const bool stand_ins = model::replace_method_for_test<&source_test>(m::mapper::get_sources_inst) &&
                       model::replace_method_for_test<&recheck>(m::mapper::recheck_sources_inst);

constexpr int kSlot = 100 % 16;  // the move-table entry of the load with id 100

class ShadowMove : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    recheck_answers.clear();
    recheck_cycles.clear();
    target = gpr(10, 60);
    ptr_assign(&map->move_write[0][kSlot].rename, header_of(map), target, header_of(map));
    model::Cmpl_tag& g = map->cmpl[3];
    g.count[1].count = 2;
    g.finished[5].done = 100;
  }

  // The load's copy: GCT entry 3, sub-group 1, member 5.
  model::inst* load() {
    model::inst* op = new_op();
    op->cmpl_index = 3;
    op->cmpl_sub_index = 1;
    op->op_number = 5;
    op->cmpl_r = 200;
    return op;
  }

  // The store's data register, written by operation 70 in cycle `written`.
  model::Rename_entry_tag* store_data(std::int64_t written) {
    model::Rename_entry_tag* e = gpr(11, 70);
    e->written = written;
    ptr_assign(&map->move_read[0][kSlot].rename, header_of(map), e, header_of(map));
    map->move_read[0][kSlot].inst_wid = 70;
    return e;
  }

  bool gct_untouched() const {
    const model::Cmpl_tag& g = map->cmpl[3];
    return g.count[1].count == 2 && g.finished[5].done == 100 && g.finished[5].xtime == 0;
  }

  model::Rename_entry_tag* target = nullptr;
};

TEST_F(ShadowMove, AnEmptySourceEntryIssuesAtOnceAndAPassFinishesThreeCyclesLater) {
  out->shl_debug = 1;
  out->scroll_begin2 = 0;
  out->scroll_end2 = 1000000;
  model::inst* op = load();
  reach(20);
  start_on_op(m::mapper::shadow_move_inst, op);
  testing::internal::CaptureStderr();
  reach(21);
  const std::string first = testing::internal::GetCapturedStderr();
  EXPECT_NE(first.find("Shadow move: id 100 trace 0 readA wid 123456789 writeA wid 60 at 20"), std::string::npos)
      << first;
  EXPECT_NE(first.find("Shadow move: issue id 100 trace 0 at 20"), std::string::npos) << first;
  EXPECT_EQ(op->read[0].rename.addr, nullptr);
  EXPECT_EQ(target->written, 20);
  reach(23);
  EXPECT_EQ(recheck_cycles, (std::vector<std::int64_t>{22}));
  EXPECT_TRUE(gct_untouched());
  testing::internal::CaptureStderr();
  reach(24);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Shadow move: done id 100 trace 0 at 23"), std::string::npos);
  const model::Cmpl_tag& g = map->cmpl[3];
  EXPECT_EQ(g.count[1].count, 1);
  EXPECT_EQ(g.finished[5].done, 0);
  EXPECT_EQ(g.finished[5].xtime, 23);
  EXPECT_EQ(g.finished[5].pmu_r, 200);
  EXPECT_FALSE(has_agent(op));
}

TEST_F(ShadowMove, AFailedRecheckWithdrawsTheTargetAndTheNextIssueRebuildsItsLoadDependences) {
  model::inst* op = load();
  model::Rename_entry_tag* source = store_data(15);
  source->load_dep[0] = {1, 40};
  recheck_answers = {false};
  reach(20);
  start_on_op(m::mapper::shadow_move_inst, op);
  reach(21);
  EXPECT_EQ(op->read[0].rename.addr, source);
  EXPECT_EQ(op->read[0].inst_wid, 70);
  EXPECT_EQ(target->written, 20);
  EXPECT_EQ(target->load_dep[0].lsu_num, 1);
  EXPECT_EQ(target->load_dep[0].write_time, 40);

  reach(23);  // the recheck of cycle 22 failed
  EXPECT_EQ(target->written, 0);
  EXPECT_EQ(target->unset_time, 22);
  source->written = 0;  // the source is not ready again
  source->load_dep[0] = {2, 45};
  reach(25);
  EXPECT_EQ(target->written, 0);  // waiting in cycles 23 and 24
  source->written = 24;
  reach(26);
  EXPECT_EQ(target->written, 25);
  EXPECT_EQ(target->load_dep[0].lsu_num, 2);
  EXPECT_EQ(target->load_dep[0].write_time, 45);
  reach(29);
  EXPECT_EQ(recheck_cycles, (std::vector<std::int64_t>{22, 27}));
  EXPECT_EQ(map->cmpl[3].finished[5].xtime, 28);
  EXPECT_FALSE(has_agent(op));
}

TEST_F(ShadowMove, AFlushCoveringTheLoadEndsTheMoveWithTheGctEntryUntouched) {
  struct Row {
    const char* name;
    bool source_ready;
    std::int64_t seen_in;  // the cycle after the start from which the flush is on
    std::size_t rechecks;
  };
  const Row rows[] = {
      {"in the source wait", false, 2, 0},
      {"between the issue and the recheck", true, 1, 0},
      {"after a passing recheck", true, 3, 1},
  };
  std::int64_t start = 20;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    recheck_cycles.clear();
    map->flush[0].on = 0;
    model::inst* op = load();
    store_data(r.source_ready ? 1 : 0);
    reach(start);
    start_on_op(m::mapper::shadow_move_inst, op);
    reach(start + r.seen_in);
    map->flush[0].on = 1;
    map->flush[0].id = 99;
    reach(start + r.seen_in + 1);
    EXPECT_FALSE(has_agent(op));
    EXPECT_EQ(recheck_cycles.size(), r.rechecks);
    EXPECT_TRUE(gct_untouched());
    start += 10;
  }
}

TEST_F(ShadowMove, AFlushBeforeTheLoadLeavesTheMoveRunning) {
  model::inst* op = load();
  map->flush[0].on = 1;
  map->flush[0].id = 100;  // the flush point is the load itself
  reach(20);
  start_on_op(m::mapper::shadow_move_inst, op);
  reach(24);
  EXPECT_EQ(map->cmpl[3].finished[5].xtime, 23);
}

}  // namespace
}  // namespace operands_test
