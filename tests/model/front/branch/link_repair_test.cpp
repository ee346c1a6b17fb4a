// The repair of a thread's link stack after a mispredicted branch, run as the
// branch flush starts it (an agent of its own on a copy of the branch): the
// linked stack of one, two and eight threads, rebuilt from the pointer the
// branch saw at fetch and its true outcome, and the four-thread circular stack
// with its pending push and the top-of-stack register that follows; and the
// debug dump of the stack.
#include <gmock/gmock.h>
#include <unistd.h>

#include <type_traits>

#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

using model::inst;
using testing::ExitedWithCode;
using testing::HasSubstr;

constexpr std::int64_t kEntries = std::extent_v<decltype(model::ifetch_unit::link_stack_cosk)>;
constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr std::int64_t kWrongPath = 800000005;
using Top = std::pair<std::int64_t, std::int64_t>;  // the top-of-stack register one and two cycles on

class LinkRepair : public BranchTest {
 protected:
  void SetUp() override {
    BranchTest::SetUp();
    fill();
  }

  // Entry k holds 0x8000 + 0x10 k, pushed by branch 100 + k, above entry k - 1.
  void fill() {
    for (std::int64_t k = 0; k < kEntries; ++k) {
      ifu->link_stack_cosk[k] = {(k + kEntries - 1) % kEntries, 100 + k, 0x8000 + 0x10 * k, 0};
      ifu->link_stack_ruvan[k] = {1, 100 + k, 0x8000 + 0x10 * k};
    }
    ifu->link_stack_index = 2;
    ifu->free_stack_index = 3;
  }

  // A mispredicted branch at 0x2000 that saw the top `saved` at fetch.
  inst* branch(std::int64_t id, std::int64_t type, std::int64_t links, std::int64_t taken, std::int64_t saved,
               std::int64_t target = 0x9000) {
    auto* b = record<inst>();
    b->id = id;
    b->trace = 0;
    b->iaddr = 0x2000;
    b->br_type = type;
    b->branch_and_link = links;
    b->actually_taken = taken;
    b->target_addr = target;
    b->px_ls_index = saved;
    return b;
  }

  // Starts the repair as its own agent; it first runs in the next cycle.
  void repair(inst* b) {
    T_inject(b, ifu, model::method_fn(m::ifetch_unit::correct_br_link_stack_inst), 1.0);
    run_cycles(1);
  }

  void expect_pointers(std::int64_t top) const {
    EXPECT_EQ(ifu->link_stack_index, top);
    if (!kFourThreads) EXPECT_EQ(ifu->free_stack_index, (top + 1) % kEntries);
  }
};

class Linked : public LinkRepair {
 protected:
  void SetUp() override {
    LinkRepair::SetUp();
    if (kFourThreads) GTEST_SKIP() << "the linked stack of one, two and eight threads";
  }
};

// A taken return pops the entry it saw; the target search (any switch value
// but 0) also pops the entry below when that holds the true target and has
// not been used.
TEST_F(Linked, ATakenReturnPopsThroughPrevAndTheTargetSearchPopsTheTrueTargetsEntryToo) {
  struct Case {
    std::int64_t search, used, id;
    std::int64_t top;
    int counter;  // BHT_ACC row counted, or 0
  };
  for (const Case& k : {Case{0, 0, 500, 4, 0}, Case{1, 0, 500, 3, 8}, Case{2, 0, kWrongPath, 3, 9},
                        Case{1, 1, 500, 4, 0}}) {
    fill();
    st->BHT_ACC[8].count = st->BHT_ACC[9].count = 0;
    bru->search_ls_for_tgt = k.search;
    st->fetch_wg[0][3].count = 1;
    ifu->link_stack_cosk[4].used = k.used;
    inst* b = branch(k.id, 4, 0, 1, 5, ifu->link_stack_cosk[4].address);
    repair(b);
    expect_pointers(k.top);
    EXPECT_EQ(st->BHT_ACC[8].count, k.counter == 8 ? 1 : 0) << k.search << k.used;
    EXPECT_EQ(st->BHT_ACC[9].count, k.counter == 9 ? 1 : 0) << k.search << k.used;
  }
  // Only the one entry is examined: the true target two entries down is not found.
  fill();
  bru->search_ls_for_tgt = 1;
  repair(branch(500, 5, 0, 1, 5, ifu->link_stack_cosk[3].address));
  expect_pointers(4);
}

TEST_F(Linked, ATakenBranchAndLinkPushesAboveTheSavedTopAndWrapsAtTheEnd) {
  ifu->link_stack_cosk[0].used = 1;
  inst* b = branch(500, 2, 1, 1, kEntries - 1);
  repair(b);
  expect_pointers(0);
  const model::Link_stack_cosk_tag& e = ifu->link_stack_cosk[0];
  EXPECT_EQ(e.address, 0x2004);
  EXPECT_EQ(e.iid, 500);
  EXPECT_EQ(e.prev, kEntries - 1);
  EXPECT_EQ(e.used, 1) << "the used mark stays";
  // A taken return-and-link pushes from the saved top as well, not from its pop.
  repair(branch(501, 4, 1, 1, 5));
  expect_pointers(6);
  EXPECT_EQ(ifu->link_stack_cosk[6].prev, 5);
}

TEST_F(LinkRepair, ANotTakenBranchOnlyResetsThePointers) {
  for (auto [type, links] : {std::pair{4, 1}, std::pair{5, 0}, std::pair{2, 1}}) {
    ifu->link_stack_index = 0;
    repair(branch(500, type, links, 0, 5));
    expect_pointers(5);
    for (std::int64_t k = 0; k < kEntries; ++k) {
      EXPECT_EQ(ifu->link_stack_cosk[k].address, 0x8000 + 0x10 * k) << type;
      EXPECT_EQ(ifu->link_stack_ruvan[k].address, 0x8000 + 0x10 * k) << type;
    }
  }
}

TEST_F(LinkRepair, AWrongPathBranchIsRepairedOnlyWhileItsThreadFetchesTheWrongPathAndAMarkedOneNever) {
  st->fetch_wg[0][3].count = 0;
  repair(branch(kWrongPath, 2, 1, 1, 5));
  EXPECT_EQ(ifu->link_stack_index, 2);
  EXPECT_EQ(ifu->free_stack_index, 3);
  inst* marked = branch(500, 2, 1, 1, 5);
  marked->inst_flags = 1;
  repair(marked);
  EXPECT_EQ(ifu->link_stack_index, 2);
  st->fetch_wg[0][3].count = 2;
  inst* b = branch(kWrongPath, 2, 1, 1, 5);
  repair(b);
  expect_pointers(6);
  EXPECT_EQ(b->u, 2);
}

TEST_F(LinkRepair, DirectionsAndLinkMarksOtherThanZeroOrOneAreRuntimeErrors) {
  for (auto [taken, links] : {std::pair{2, 0}, std::pair{1, 3}}) {
    EXPECT_EXIT(
        {
          dup2(2, 1);
          repair(branch(500, 2, links, taken, 5));
        },
        ExitedWithCode(1), HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
  }
}

TEST_F(Linked, TheTrackWindowPrintsTheRepairAndDumpsTheStack) {
  map->track_lk = 1;
  map->track_lk_t0 = 0;
  map->track_lk_t1 = 1000;
  testing::internal::CaptureStderr();
  repair(branch(500, 2, 1, 1, 5));
  run_cycles(1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr(" enter correct : id        500 tr 0 taken 1 type 2 and_link 1 save 5 t "));
  EXPECT_THAT(err, HasSubstr(" lk exit  correct : id        500 tr 0 lsp 6 fsp 7 t "));
  EXPECT_THAT(err, HasSubstr(" tr 0 link stack lsp   6 fsp   7 at t "));
  EXPECT_THAT(err, HasSubstr(" tr 0 entry   6 addr     2004 iid       500 prev   5 used 0 \n"));
  std::int64_t entries = 0;
  for (std::size_t at = err.find(" tr 0 entry "); at != std::string::npos; at = err.find(" tr 0 entry ", at + 1))
    ++entries;
  EXPECT_EQ(entries, kEntries);
}

// The window's bounds are unsigned cycles: -1 is the last cycle there is.
TEST_F(Linked, TheTrackWindowWithoutEndPrints) {
  map->track_lk = 1;
  map->track_lk_t0 = 0;
  map->track_lk_t1 = -1;
  testing::internal::CaptureStderr();
  repair(branch(500, 2, 1, 1, 5));
  run_cycles(1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(" enter correct : id        500 tr 0 "));
}

TEST_F(Linked, TheTrackWindowOpeningAtTheLastCyclePrintsNothing) {
  map->track_lk = 1;
  map->track_lk_t0 = -1;
  map->track_lk_t1 = -1;
  testing::internal::CaptureStderr();
  repair(branch(500, 2, 1, 1, 5));
  run_cycles(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

class Circular : public LinkRepair {
 protected:
  void SetUp() override {
    LinkRepair::SetUp();
    if (!kFourThreads) GTEST_SKIP() << "the four-thread circular stack";
    ifu->top_of_stack_address = 0x555;
  }

  // The top-of-stack register one and two cycles after the repair's cycle.
  Top top_after() {
    run_cycles(1);
    const std::int64_t one = ifu->top_of_stack_address;
    run_cycles(1);
    return {one, ifu->top_of_stack_address};
  }
};

TEST_F(Circular, ATakenReturnPopsFromZeroToSixAndTheTopFollowsTwoCyclesLater) {
  repair(branch(500, 4, 0, 1, 0));
  const std::int64_t c = last_cycle();
  EXPECT_EQ(ifu->link_stack_index, 6);
  EXPECT_EQ(ifu->bclr_taken_bru_flush_t, c + 2);
  EXPECT_EQ(top_after(), (Top{0x555, 0x8060}));
}

TEST_F(Circular, ATakenBranchAndLinkPushesFromSixToZeroAsThePendingEntryAndTheTopFollowsOneCycleLater) {
  ifu->temp_stack_ruvan[0] = {1, 400, 0x7000, 3};  // an older branch's push: committed first
  repair(branch(500, 2, 1, 1, 6));
  EXPECT_EQ(ifu->link_stack_index, 0);
  const model::Temp_stack_ruvan_tag& p = ifu->temp_stack_ruvan[0];
  EXPECT_EQ(p.valid, 1);
  EXPECT_EQ(p.iid, 500);
  EXPECT_EQ(p.address, 0x2004);
  EXPECT_EQ(p.lnk_stack_index, 0);
  EXPECT_EQ(ifu->link_stack_ruvan[3].address, 0x7000);
  EXPECT_EQ(ifu->link_stack_ruvan[3].iid, 400);
  EXPECT_EQ(ifu->link_stack_ruvan[0].address, 0x8000) << "not committed before the branch executes";
  EXPECT_EQ(top_after(), (Top{0x2004, 0x2004}));
}

TEST_F(Circular, ThePendingPushOfTheBranchOrAYoungerOneIsDropped) {
  for (std::int64_t pusher : {500, 501}) {
    ifu->top_of_stack_address = 0x555;
    ifu->temp_stack_ruvan[0] = {1, pusher, 0x7000, 4};
    repair(branch(500, 3, 0, 0, 4));
    EXPECT_EQ(ifu->temp_stack_ruvan[0].valid, 0) << pusher;
    EXPECT_EQ(ifu->link_stack_ruvan[4].address, 0x8040) << pusher;
    EXPECT_EQ(top_after(), (Top{0x555, 0x8040})) << pusher;
  }
  // An older branch's pending push at the top is what the top shows.
  ifu->temp_stack_ruvan[0] = {1, 499, 0x7000, 4};
  repair(branch(500, 3, 0, 0, 4));
  EXPECT_EQ(ifu->temp_stack_ruvan[0].valid, 1);
  EXPECT_EQ(top_after().second, 0x7000);
}

}  // namespace
}  // namespace branch_test
