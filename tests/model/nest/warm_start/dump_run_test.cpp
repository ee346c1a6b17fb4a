// A whole run of the one-thread program with the L1.5, L2 and L3 dumps
// switched on in its parameter lines: the three dumps follow the end line in
// that order, and the run ends normally.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

TEST(NestDumpRun, AnIntegerTraceWritesTheThreeDumpsInOrderAndEndsNormally) {
  const fixture::ModelDirectory dir;
  std::ifstream in(dir.path("model1.ideal.parms"));
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const char* name : {"dump_L1_5_preload", "dump_L2_preload", "dump_L3_preload"}) {
    const std::string off = std::string("set_num ") + name + " 0";
    const std::size_t at = text.find(off);
    ASSERT_NE(at, std::string::npos) << name;
    text.replace(at, off.size(), std::string("set_num ") + name + " 1");
  }
  std::ofstream(dir.path("dumps.parms")) << text;
  const fixture::ModelRun r = fixture::run_model(
      fixture::program("corvane.scroll.java"), {{fixture::testdata("model/int_branch.zt")}, "dumps.parms", {"1", "test"}},
      dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::size_t last = 0;
  for (const char* level : {"L1.5", "L2", "L3"}) {
    const std::size_t at = r.out.find(std::string("# START ") + level + " CONTENTS DUMP at ");
    ASSERT_NE(at, std::string::npos) << level;
    EXPECT_GT(at, last) << level;
    last = at;
    EXPECT_NE(r.out.find(std::string("# STOP  ") + level + " CONTENTS DUMP\n\n", at), std::string::npos) << level;
  }
}

}  // namespace
