// The hang report names what the hung thread's oldest operation waits for:
// the one-thread program with its last completion set a million cycles back,
// so that the watchdog ends the run in the cycle chosen, before the first
// completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/fixture/text_lines.hpp"

namespace {

struct HungAt {
  const char* name;
  const char* last_cmpl_time;  // the watchdog ends the run a million cycles after it
  std::vector<const char*> lines;  // patterns of the lines after the hang line, in order
};

void PrintTo(const HungAt& c, std::ostream* os) { *os << c.name; }

// The lines of the stream right after its hang line.
std::vector<std::string> after_hang_line(const std::string& text, std::size_t count) {
  const std::vector<std::string> lines = fixture::lines_of(text);
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("THREAD 0 is HUNG: ", 0) == 0)
      return {lines.begin() + static_cast<long>(i) + 1,
              lines.begin() + static_cast<long>(std::min(lines.size(), i + 1 + count))};
  return {};
}

class OldestWait : public testing::TestWithParam<HungAt> {};

TEST_P(OldestWait, FollowsTheHangLineOnBothStreams) {
  const HungAt& c = GetParam();
  const fixture::ModelDirectory dir;
  std::string text = fixture::slurp(dir.path("model1.ideal.parms"));
  const std::size_t map = text.find("\nstructure MAP ");
  ASSERT_NE(map, std::string::npos);
  text.insert(text.find('\n', map + 1) + 1,
              std::string("assign_num hang_detect[0].last_cmpl_time ") + c.last_cmpl_time + "\n");
  std::ofstream(dir.path("hang.parms"), std::ios::binary) << text;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.scroll.java"),
                         {{fixture::testdata("model/int_branch.zt")}, "hang.parms", {"4999", "test"}}, dir);
  EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
  for (const std::string* stream : {&r.err, &r.out}) {
    const std::vector<std::string> lines = after_hang_line(*stream, c.lines.size() + 1);
    ASSERT_EQ(lines.size(), c.lines.size() + 1) << stream->substr(0, 2000);
    for (std::size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_TRUE(std::regex_match(lines[i], std::regex(c.lines[i]))) << lines[i];
    EXPECT_EQ(lines.back().rfind("STATE of THREAD 0: ", 0), 0u) << lines.back();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cycles, OldestWait,
    testing::Values(
        HungAt{"before_the_first_dispatch",
               "-1000000",
               {"OLDEST of THREAD 0: no operation after id 0 has an agent: they are all still in fetch"}},
        // The first group is dispatched and its first operation is in its
        // fixed-point pipe.
        HungAt{"with_the_first_group_in_flight",
               "-999985",
               {R"(OLDEST of THREAD 0: group id 1 \(dispatched at \d+\) waits in mapper::completion_bb on MAP at line \d+ \(for a time, next at 16\))",
                R"(OLDEST of THREAD 0: operation id 1 image 38200000 \(dispatched at \d+(, issued at \d+)?\) waits in fx_unit::\w+ on FXU\d at line \d+ .*)"}}),
    [](const testing::TestParamInfo<HungAt>& info) { return std::string(info.param.name); });

}  // namespace
