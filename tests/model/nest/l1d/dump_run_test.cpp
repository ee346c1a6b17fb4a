// A whole run of the one-thread program with the L1D and data ERAT dumps
// switched on in its parameter lines: both dumps are written at the end,
// empty since no load ran, and the run ends normally.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;

TEST(DumpRun, AnIntegerTraceWritesBothDumpsAndEndsNormally) {
  const fixture::ModelDirectory dir;
  std::vector<std::pair<std::string, std::string>> changes;
  for (const char* name : {"dump_L1D_preload", "dump_erat_preload"})
    changes.emplace_back(std::string("set_num ") + name + " 0", std::string("set_num ") + name + " 1");
  fixture::write_parms_replacing(dir, "dumps.parms", changes);
  const fixture::ModelRun r = fixture::run_model(
      fixture::program("corvane.scroll.java"), {{fixture::testdata("model/int_branch.zt")}, "dumps.parms", {"1", "test"}},
      dir);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* what : {"ERAT", "L1D"}) {
    const std::string start = std::string("# START ") + what + " CONTENTS DUMP at ";
    const std::size_t at = r.out.find(start);
    ASSERT_NE(at, std::string::npos) << what;
    const std::size_t line_end = r.out.find('\n', at);
    EXPECT_EQ(r.out.substr(line_end + 1, std::string::npos).rfind(std::string("# structure L1D L1DCache\n# STOP  ") +
                                                                       what + " CONTENTS DUMP\n\n",
                                                                   0),
              0u)
        << r.out.substr(at, 200);
  }
  EXPECT_THAT(r.out, testing::Not(HasSubstr("assign_num")));
}

}  // namespace
