// The builds without scroll prints keep the EMQ lines and the unified-mapper
// release line, and leave out the GCT family's lines.
#include <string>

#include "tests/model/mapper/completion/group_fixture.hpp"

namespace completion_test {
namespace {

// Sets the scroll range 0 to 1000, the one SerializerWaitTest uses when it expects GCT lines, so
// an empty capture here cannot be put down to a closed range.
class NoScrollTest : public GroupTest {
 protected:
  void SetUp() override {
    GroupTest::SetUp();
    st->scroll_begin2 = 0;
    st->scroll_end2 = 1000;
  }
};

TEST_F(NoScrollTest, TheEndOfAnOperationStillWritesItsEmqAndMapperLines) {
  st->print_emq_status = 1;
  st->umapper_debug = 4;
  model::inst& op = op_running(m::mapper::clear_and_die_inst);
  op.access = 1;
  op.reg_write_A = 3;
  point_emq(op, 0);
  l1->emq[0].iid = 500;
  testing::internal::CaptureStderr();
  run_until(kStart + 4);
  const std::string lines = testing::internal::GetCapturedStderr();
  // The drop line carries kStart, 10, and the release line kStart + 4, 14, so the run has to reach
  // the fourth cycle.
  EXPECT_NE(lines.find("SCHED DROP flushed id 500 trace 0 at 10.000000"), std::string::npos) << lines;
  EXPECT_NE(lines.find("emq released id 500 trace 0 prefetch 0 addr        0 time 14.000000"), std::string::npos)
      << lines;
}

TEST_F(NoScrollTest, GroupCompletionWritesNoGctLines) {
  st->gct_debug = 3;
  entry(3, 0, 500, 40);
  group(3);
  testing::internal::CaptureStderr();
  run_until(kStart + 3);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Shows that the group did complete, so the silence is not that of an agent that never ran.
  EXPECT_EQ(map->complete[0].cmpl_gtag, 40);
}

}  // namespace
}  // namespace completion_test
