// The link stack of a thread at the stage step: pops of taken returns, pushes
// of taken branch-and-links, the collapse of the linked stack after pops (32
// entries, 8 with eight threads), and the four-thread stack whose top
// register follows two cycles later.
#include <gmock/gmock.h>
#include <unistd.h>

#include <type_traits>

#include "tests/model/front/branch/branch_fixture.hpp"

namespace branch_test {
namespace {

// The length comes from the array itself, so the wrap-around arithmetic below fits the 32-entry
// and the 8-entry stack alike.
constexpr int kEntries = std::extent_v<decltype(model::ifetch_unit::link_stack_cosk)>;
constexpr bool kFourThreads = CORVANE_THREADS == 4;

class LinkStack : public BranchTest {
 protected:
  void SetUp() override {
    BranchTest::SetUp();
    // The modelled stack must be on here: with the switch at 1 a return takes the trace's target
    // and the pops could not be observed.
    st->perfect_link_stack = 0;
  }

  // Predicts a branch, taken, at the address; returns the answer.
  std::int64_t predict(std::int64_t type, std::int64_t links, std::int64_t iaddr) {
    // The same slot is used for every prediction, which is how ret() can fetch the group again and
    // read the guess left in it.
    Decode_buf_save0_tag& g = group(0, 0x1000, 0);
    Inst_tag& in = g.inst[0];
    in.iaddr = iaddr;
    in.br_type = type;
    in.branch_and_link = links;
    // Clears the target of an earlier prediction, so that a value read afterwards comes from this
    // call.
    in.guess_info = {};
    in.guess_info.guess_taken = 1;
    ifu->br_decode_ptr = 0;
    // This tag turns up in pending_BHT_redirect when the branch redirects fetch; 7 cannot be
    // mistaken for the 0 set below.
    ifu->temp_btag = 7;
    ifu->pending_BHT_redirect = 0;
    return sub_call(m::ifetch_unit::check_branch_to_and_link_ctrl, ifu, record<model::ctrl>());
  }
  // Pushes the address after the branch: call(0x2000) leaves 0x2004 on the stack.
  void call(std::int64_t iaddr) { predict(2, 1, iaddr); }
  std::int64_t ret() {
    predict(4, 0, 0x3000);
    return group(0, 0x1000, 0).inst[0].guess_info.target_addr;
  }
};

class Collapse : public LinkStack, public testing::WithParamInterface<int> {};

// A push normally goes to the free pointer, which pops leave where it is, so the popped entries
// stay intact. Once enough entries have been popped the push goes to top + 1 instead. With 32
// entries, 10 pops still use the free pointer and 11 collapse; with 8 entries a single pop is
// enough.
TEST_P(Collapse, APushAfterEnoughPopsOverwritesTheEntryAboveTheTop) {
  if (kFourThreads) GTEST_SKIP() << "the four-thread stack has no free pointer";
  const int pops = GetParam();
  const bool collapses = pops > (kEntries == 8 ? 0 : 10);
  for (int n = 0; n < 20; ++n) call(0x2000 + 0x10 * n);
  for (int n = 0; n < pops; ++n) ret();
  const std::int64_t top = ifu->link_stack_index;
  const std::int64_t free = ifu->free_stack_index;
  call(0x5000);
  EXPECT_EQ(ifu->link_stack_index, collapses ? (top + 1) % kEntries : free);
  EXPECT_EQ(ifu->free_stack_index, (ifu->link_stack_index + 1) % kEntries);
  EXPECT_EQ(ifu->link_stack_cosk[ifu->link_stack_index].address, 0x5004);
  // The link back to the old top is what lets a later return find its way when the push landed
  // well above it.
  EXPECT_EQ(ifu->link_stack_cosk[ifu->link_stack_index].prev, top);
  // The return after it predicts the push, the next one the entry below.
  EXPECT_EQ(ret(), 0x5004);
  EXPECT_EQ(ifu->link_stack_index, top);
}

INSTANTIATE_TEST_SUITE_P(Pops, Collapse, testing::Values(1, 10, 11));

// Both places are filled because the four-thread stack predicts from the top register and the
// linked stack from the entry.
TEST_F(LinkStack, APopOfTheEmptyStackReturnsEntryZero) {
  ifu->link_stack_cosk[0].address = 0x700;
  ifu->top_of_stack_address = 0x700;
  EXPECT_EQ(predict(5, 0, 0x3000), 1);
  EXPECT_EQ(group(0, 0x1000, 0).inst[0].guess_info.target_addr, 0x700);
  EXPECT_EQ(ifu->pending_BHT_redirect, 7);
  if (!kFourThreads) EXPECT_EQ(ifu->link_stack_index, 0);
}

// The order matters: the pop supplies the target 0x2004 before 0x2404 is pushed, otherwise the
// branch would predict its own return address.
TEST_F(LinkStack, ATakenBranchAndLinkToTheLinkRegisterPopsThenPushes) {
  if (kFourThreads) GTEST_SKIP() << "the four-thread top follows later";
  call(0x2000);
  EXPECT_EQ(predict(4, 1, 0x2400), 1);
  EXPECT_EQ(group(0, 0x1000, 0).inst[0].guess_info.target_addr, 0x2004);
  EXPECT_EQ(ret(), 0x2404);
}

TEST_F(LinkStack, ANotTakenBranchLeavesTheStack) {
  call(0x2000);
  const std::int64_t top = ifu->link_stack_index;
  Decode_buf_save0_tag& g = group(0, 0x1000, 0);
  g.inst[0].br_type = 4;
  g.inst[0].branch_and_link = 1;
  g.inst[0].guess_info.guess_taken = 0;
  ifu->br_decode_ptr = 0;
  EXPECT_EQ(sub_call(m::ifetch_unit::check_branch_to_and_link_ctrl, ifu, record<model::ctrl>()), 0);
  EXPECT_EQ(ifu->link_stack_index, top);
  // With the flag set the answer is 1 although the guess is still 0, and the stack stays
  // untouched.
  g.inst[0].inst_flags = 1;
  EXPECT_EQ(sub_call(m::ifetch_unit::check_branch_to_and_link_ctrl, ifu, record<model::ctrl>()), 1);
  EXPECT_EQ(ifu->link_stack_index, top);
}

TEST_F(LinkStack, AGuessOrALinkMarkOtherThanZeroOrOneIsARuntimeError) {
  struct Case {
    std::int64_t flags, taken, links;
  };
  // The flagged branch tests its guess; the others their guess and link mark.
  for (const Case& k : {Case{1, 2, 0}, Case{0, 2, 2}}) {
    SCOPED_TRACE(k.flags);
    Decode_buf_save0_tag& g = group(0, 0x1000, 0);
    g.inst[0].br_type = 2;
    g.inst[0].inst_flags = k.flags;
    g.inst[0].branch_and_link = k.links;
    g.inst[0].guess_info.guess_taken = k.taken;
    ifu->br_decode_ptr = 0;
    EXPECT_EXIT(
        {
          dup2(2, 1);
          sub_call(m::ifetch_unit::check_branch_to_and_link_ctrl, ifu, record<model::ctrl>());
        },
        testing::ExitedWithCode(1), testing::HasSubstr("(RUNTIME_CODE_ERROR) code 15 at line"));
  }
}

TEST_F(LinkStack, ThePerfectStackGivesTheTracesTargetAndKeepsItsPointers) {
  st->perfect_link_stack = 1;
  call(0x2000);
  // Read after the call, so the comparison at the end covers the return alone.
  const std::int64_t top = ifu->link_stack_index;
  Decode_buf_save0_tag& g = group(0, 0x1000, 0);
  g.inst[0].target_addr = 0x6660;
  predict(4, 0, 0x3000);
  EXPECT_EQ(g.inst[0].guess_info.target_addr, 0x6660);
  EXPECT_EQ(ifu->link_stack_index, top);
}

TEST_F(LinkStack, WithFourThreadsAPopTheCycleAfterAPushSeesTheOldTop) {
  if (!kFourThreads) GTEST_SKIP() << "four-thread stack";
  ifu->top_of_stack_address = 0x500;
  call(0x2000);
  EXPECT_EQ(ret(), 0x500);
  run_cycles(1);
  EXPECT_EQ(ifu->top_of_stack_address, 0x2004);  // the push's write, two cycles after it
  run_cycles(1);
  EXPECT_EQ(ifu->top_of_stack_address, 0);  // the pop's: the entry below the pushed one
  // By now the pending push has moved into its entry and the temporary slot is free again.
  EXPECT_EQ(ifu->link_stack_ruvan[1].address, 0x2004);
  EXPECT_EQ(ifu->temp_stack_ruvan[0].valid, 0);
}

TEST_F(LinkStack, WithFourThreadsAFetchRestartCancelsThePendingTopWrite) {
  if (!kFourThreads) GTEST_SKIP() << "four-thread stack";
  ifu->top_of_stack_address = 0x500;
  call(0x2000);
  // Set while the push's write to the register is still under way; without the restart the
  // register would show 0x2004 by the end.
  ifu->fetch_state = 3;
  run_cycles(2);
  EXPECT_EQ(ifu->top_of_stack_address, 0x500);
}

}  // namespace
}  // namespace branch_test
