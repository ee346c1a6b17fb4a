// The dumps of the completion table and the fetch-control records.
#include <string>

#include "tests/model/mapper/flush/flush_fixture.hpp"

namespace flush_test {
namespace {

// Records with hand-picked values are put into the mapper, a dump agent is started on it, and the
// text it prints in one cycle is searched for whole lines. The table dump goes to stdout and the
// fetch-control dumps to stderr, so each test captures its own stream. Capturing must begin before
// the cycle runs, because the agents print inside it.
class FlushDumpTest : public FlushTest {};

TEST_F(FlushDumpTest, TheTableDumpShowsEachEntryWithItsOutstandingSum) {
  model::Cmpl_tag& g = gct(1, 0, 500);
  g.gid = 42;
  // Slots 0 and 9 hold 3 and 2, so the expected count 5 appears only if the sum runs past the
  // first slot.
  g.count[0].count = 3;
  g.count[9].count = 2;
  g.grp_number[0].number_in_group = 4;
  g.dispatch_time = 9;
  start<model::inst>(m::mapper::who_inst, map);
  ::testing::internal::CaptureStdout();
  run_cycles(1);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" num  1 , gid 42 , iid 500 , count 5 , valid 1 , number_in_group 4 , dispatch_time 9 ,\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" num " + std::to_string(model::kGctEntries - 1) + " ,"), std::string::npos) << "every entry";
}

TEST_F(FlushDumpTest, TheFetchControlDumpsShowTheRunsThreads) {
  // One real thread limits the dump to record 0; the go value 9 of record 1 marks its line if it
  // is printed after all.
  map->the_real_number_of_traces = 1;
  map->control_ifetcher[0] = {1, 2, 300, 400, 1, 5, 0xabc, 7, 6};  // go clbs iid by_iid by_tra in_pipe addr xt number
  map->control_ifetcher[1].go = 9;
  start<model::ctrl>(m::mapper::look_at_control_ifetch_if_ctrl, map);
  model::inst& op = *start<model::inst>(m::mapper::look_at_control_ifetch_inst, map);
  op.id = 500;
  ::testing::internal::CaptureStderr();
  run_cycles(1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string first = " num 0 go 1 clbs 2 iid       300 by_iid       400 by_tra 1 ";
  const std::string at = std::to_string(kStart) + ".000000 \n";
  EXPECT_NE(err.find("\n control_ifetch at t " + at + first + " pipe         5 addr      abc num 6 xt 7 \n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find(" id 500 tr 0 control_ifetch at t " + at + first + " pipe         5 addr      abc num 6 \n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("go 9"), std::string::npos) << "only the run's threads";
}

}  // namespace
}  // namespace flush_test
