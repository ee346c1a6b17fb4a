// The FP/VSX queue dump prints without a gate, in the builds without scroll
// prints too.
#include <string>

#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using FpOrderDump = IssueTest;

// Runs the queue dump for one cycle on a queue with a single filled place and compares the
// captured error output with the exact header, a filled row and an empty one.
TEST_F(FpOrderDump, PrintsItsHeaderAndEveryPlace) {
  model::Fp_slot_tag& f = map->fp_slot[7];
  f.iid = 1234;
  f.trace_iss = 1;
  f.exec = 1;
  f.tstamp = 56;
  testing::internal::CaptureStderr();
  reach(40);
  start_question(m::mapper::print_order_inst, [](model::inst&) {});
  run_cycles(1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind(" fp issue time 40.000000 " + std::string(108, '-') + "\n", 0), 0u) << err.substr(0, 200);
  EXPECT_NE(err.find("\n| [0][ 7] id 1234   tr 1 go 1 tstamp 56    \n"), std::string::npos);
  EXPECT_NE(err.find("\n| [0][111] id 0      tr 0 go 0 tstamp 0     \n"), std::string::npos);
  std::size_t lines = 0;
  for (char ch : err) lines += ch == '\n' ? 1 : 0;
  // One header line and 112 places, 0 to 111, make 113, so free places must be printed too.
  EXPECT_EQ(lines, 113u);
}

}  // namespace
}  // namespace issue_test
