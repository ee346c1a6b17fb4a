// An operation's milestone reaches the pipe-viewer stream only in a build with
// scroll prints, while the stream takes records (any mode but 3, tested at
// the call) and for a traced id (1 to kLastTracedId), from the operation and
// from a reference record alike; its context is the thread + 100 (+ 100 for a
// piece) and the id + sub_id.
#include <gtest/gtest.h>

#include <cstdint>

#include "kernel/build_config.hpp"
#include "kernel/pipeview/stream_state.hpp"
#include "model/common/common.hpp"

namespace {

using model::kLastTracedId;

struct Row {
  int mode;
  std::int64_t id;
  std::int64_t sub_id;
  bool traced;  // the id is an operation of the traces
};

// Clears the context and the record pending in the group, so that a
// milestone shows by the context it sets.
void clear_context() {
  pipeview::StreamState& s = pipeview::state();
  s.context_id = pipeview::kNoContext;
  s.context_value = pipeview::kNoContext;
  s.group_length = 0;
  s.buffer_length = 0;
}

template <class Record>
void expect_milestone(const Row& row) {
  Record op{};
  op.id = row.id;
  op.sub_id = row.sub_id;
  op.trace = 1;
  clear_context();
  pipeview::stream_mode = row.mode;
  model::op_milestone(40, op);
  pipeview::stream_mode = kPipeOff;
  const pipeview::StreamState& s = pipeview::state();
  if (kScrollPrints && row.mode != kPipeOff && row.traced) {
    EXPECT_EQ(s.context_id, row.sub_id != 0 ? 201 : 101);
    EXPECT_EQ(s.context_value, row.id + row.sub_id);
    EXPECT_GT(s.group_length, 0);
  } else {
    EXPECT_EQ(s.context_id, pipeview::kNoContext);
    EXPECT_EQ(s.group_length, 0);
  }
}

TEST(OpMilestone, ReachesTheStreamOnlyWhileItTakesRecordsForTracedIds) {
  init_expipe_24_32();
  const int saved_mode = pipeview::stream_mode;
  const Row rows[] = {
      {kPipeWrite, 1, 0, true},
      {kPipeWrite, kLastTracedId, 0, true},
      {kPipeWrite, 7, 3, true},
      {kPipeWrite, 0, 0, false},
      {kPipeWrite, kLastTracedId + 1, 0, false},
      {kPipeDecode, 7, 0, true},
      {kPipeDecodeWrite, 7, 0, true},
      {kPipeOff, 1, 0, true},
      {kPipeOff, 7, 3, true},
      {kPipeOff, 0, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << ", id " << row.id << ", sub_id " << row.sub_id);
    expect_milestone<model::inst>(row);
    expect_milestone<model::ref>(row);
  }
  clear_context();
  pipeview::stream_mode = saved_mode;
}

}  // namespace
