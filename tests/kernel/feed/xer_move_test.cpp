// A cracked move to or from the XER kept as one iop under xer_cracked_to_1:
// the move to XER keeps its iop at position 4 and counts on through the
// iops it drops, so the next cracked instruction numbers from 1; the move
// from XER reads its last iop itself and starts the count again.
#include <gtest/gtest.h>

#include <memory>

#include "kernel/feed/feed_state.hpp"
#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"

namespace {

class XerMove : public testing::Test {
 protected:
  void SetUp() override {
    kernel::run_parameters = kernel::RunParameters{};
    kernel::run_parameters.xer_cracked_to_1 = 1;
  }
  void TearDown() override {
    kernel::run_parameters = kernel::RunParameters{};
    feed::feed_state() = feed::FeedState{};
  }
};

TEST_F(XerMove, TheMoveToXerKeepsItsFourthIopAndTheIopCount) {
  auto rec = std::make_unique<instr_struct_type>();
  auto inst = std::make_unique<model::Inst_tag>();
  auto reader = std::make_unique<model::trace_read>();
  inst->opcode = 31;
  inst->opcode_ext = 467;
  inst->image = 0x7C2103A6;  // mtxer r1
  inst->expand_type = 2;
  inst->expand_seq = 4;
  inst->expand_max = 5;
  inst->noop = 1;
  feed::feed_state().expansion_position = 4;
  feed::Translation t{*rec, *inst, *reader, 0};
  EXPECT_EQ(feed::merge_iops(t), feed::Reshape::Written);
  EXPECT_EQ(inst->expand_type, 0);
  EXPECT_EQ(inst->expand_seq, 1);
  EXPECT_EQ(inst->expand_max, 1);
  EXPECT_EQ(inst->noop, 1);
  EXPECT_EQ(feed::feed_state().expansion_position, 4) << "the fifth iop still counts as the fifth";
  inst->expand_type = 2;
  inst->expand_seq = 3;
  EXPECT_EQ(feed::merge_iops(t), feed::Reshape::Restart) << "another iop is dropped";
}

}  // namespace
