// Searches of the FX/LS issue-queue slots after the fact: whether the op of a
// data-ERAT miss-queue entry has issued (and long ago), and the slot order of
// an op and its partner with the out-of-position stop.
#include <gmock/gmock.h>

#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using kernel::Ctx;
using kernel::Task;

constexpr bool kFourThreads = CORVANE_THREADS == 4;

// The rename dump the out-of-position stop prints after the queue.
Task<bool> print_gpr_rename(Ctx) {
  std::fprintf(stderr, "rename dump\n");
  co_return true;
}

// A bb record's agent that sub-calls the search and keeps its answer.
std::int64_t bb_answer = -1;
Task<> bb_caller(Ctx c) { bb_answer = co_await model::call(m::mapper::find_last_issued_bb, c.object); }

const bool registered =
    model::replace_method_for_test<&print_gpr_rename>(m::mapper::print_gpr_rename_inst) &&
    kernel::register_method<&bb_caller>(kernel::type_id::mapper, "issue_history_bb_caller", kernel::type_id::bb,
                                        990101);

class IssueHistory : public OperandsTest {
 protected:
  void SetUp() override {
    OperandsTest::SetUp();
    dcache = instance<model::L1Dcache>("L1D");
  }
  // Slot `k` of `side` holds op `iid` of thread 0, its mailbox at `go`,
  // last issued in `issued` (0: never).
  model::Fx_slot_tag& slot(int side, int k, std::int64_t iid, std::int64_t go, std::int64_t issued,
                           std::int64_t sub = 0) {
    model::Fx_slot_tag& s = fx_entry(*map, side, k);
    s.iid = iid;
    s.sub_iid = sub;
    s.trace_iss = 0;
    s.last_issue_time = issued;
    model::Mail_tag& mail = out->mail[mail_used_++];
    mail.go = go;
    ptr_assign(&s.exec, header_of(map), &mail, header_of(out));
    return s;
  }
  std::int64_t search(std::int64_t cycle, std::int64_t entry) {
    op = new_op();
    op->x = entry;
    return call_at(cycle, m::mapper::find_x_last_issued_inst, op);
  }
  std::int64_t search_bb(std::int64_t cycle, std::int64_t entry) {
    reach(cycle);
    auto* b = static_cast<model::bb*>(T_attach(static_cast<int>(kernel::type_id::bb), 2900000 + bb_used_++));
    b->x = entry;
    bb_answer = -1;
    T_inject(b, map, &kernel::MethodOf<&bb_caller>::entry, 1.0);
    run_cycles(1);
    last_bb = b;
    return bb_answer;
  }
  // The b2b check of op `id` whose partner is `partner` (thread 0).
  std::int64_t b2b(std::int64_t cycle, std::int64_t id, std::int64_t partner) {
    op = new_op();
    op->id = id;
    op->prefetch = partner;
    op->touch_L3 = 0;
    return call_at(cycle, m::mapper::check_fxu_b2b_iss_inst, op);
  }

  model::L1Dcache* dcache = nullptr;
  model::inst* op = nullptr;
  model::bb* last_bb = nullptr;

 private:
  int mail_used_ = 100;
  int bb_used_ = 0;
};

TEST_F(IssueHistory, TheMissQueueEntrysOpIsFoundOnEitherSide) {
  dcache->emq[2].iid = 500;
  dcache->emq[2].trace_emq = 0;
  dcache->emq[2].ggtag = 9;
  slot(1, 5, 500, 2, 3);
  EXPECT_EQ(search(10, 2), 1);
  EXPECT_EQ(op->c, 1);
  EXPECT_EQ(op->v, 5);
  EXPECT_EQ(op->b, 9);

  slot(0, 7, 500, 2, 3);
  slot(0, 3, 500, 2, 0);  // the lowest position of side 0 wins: never issued
  EXPECT_EQ(search(11, 2), 0);
  EXPECT_EQ(op->c, 0);
  EXPECT_EQ(op->v, 3);

  dcache->emq[3].iid = 777;  // in no slot
  EXPECT_EQ(search(12, 3), 0);
}

TEST_F(IssueHistory, AMailboxThatHasNotLetTheOpGoIsNoIssue) {
  dcache->emq[0].iid = 600;
  slot(0, 0, 600, 1, 5);
  EXPECT_EQ(search(10, 0), 0);
}

TEST_F(IssueHistory, TheBbSearchNeedsTheSubIdAndAnIssueMoreThan31CyclesAgo) {
  dcache->emq[1].iid = 700;
  dcache->emq[1].sub_id = 2;
  slot(0, 4, 700, 2, 10, 1);  // another sub-op
  slot(1, 9, 700, 2, 10, 2);
  EXPECT_EQ(search_bb(41, 1), 0);  // 31 cycles
  EXPECT_EQ(last_bb->y, 9);
  EXPECT_EQ(last_bb->z, 1);
  EXPECT_EQ(search_bb(42, 1), 1);  // 32 cycles
}

TEST_F(IssueHistory, AnEntryOutsideTheMissQueueIsARuntimeError) {
  const auto entries = static_cast<std::int64_t>(std::size(dcache->emq));
  EXPECT_EXIT((stdout_to_stderr(), search(10, entries)), testing::ExitedWithCode(1), "code 15");
  EXPECT_EXIT((stdout_to_stderr(), search_bb(10, -1)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(IssueHistory, TheBackToBackCheckComparesTheOpsSideOnePositions) {
  slot(1, 3, 300, 2, 0);
  EXPECT_EQ(b2b(10, 300, 999), 0);  // no partner: compared with itself
  EXPECT_EQ(op->move_in, 3);
  slot(1, 10, 301, 2, 0);
  slot(1, 9, 302, 2, 0);
  EXPECT_EQ(b2b(11, 300, 301), kFourThreads ? 1 : 0);
  EXPECT_EQ(b2b(12, 300, 302), 0);
  map->issueing_fx_ops_to_lsu = 1;
  EXPECT_EQ(b2b(13, 777, 1), 1);
}

TEST_F(IssueHistory, AMissingSlotOrAnOpAboveItsPartnerStopsTheRun) {
  EXPECT_EXIT(b2b(10, 300, 1), testing::ExitedWithCode(1), "FX_SLOT missing id 300 trace 0 time 10");
  slot(1, 8, 300, 2, 0);
  slot(1, 2, 301, 2, 0);
  EXPECT_EXIT((b2b(10, 300, 301), run_cycles(2)), testing::ExitedWithCode(1),
              "ops out of position in fx_slot, id 300 at 8 is below id 301 at 2 on 10(.|\n)* ORDER FX/LSU "
              "Queue(.|\n)*rename dump");
  out->last_print_out = 1;
  EXPECT_EQ(b2b(10, 300, 301), 0);
}

}  // namespace
}  // namespace operands_test
