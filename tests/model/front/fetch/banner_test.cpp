// The cache configuration box: the default run's box, the L3 latency from the
// nest's reload buses and the L3.1 section by examine_L3.
#include <fstream>
#include <sstream>

#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Thread 0's unit prints the box once a cycle from kStart on.
class Banner : public FetchTest {
 protected:
  void SetUp() override {
    FetchTest::SetUp();
    run(m::ifetch_unit::print_cache_config_ctrl);
    run_until(kStart - 1);
  }
  // The box printed in the next cycle.
  std::string next_box() {
    CaptureStdout();
    run_cycles(1);
    return GetCapturedStdout();
  }
};

std::string golden(const std::string& name) {
  std::ifstream in("testdata/front/" + name);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of a text from the one that holds `first`, n of them.
std::vector<std::string> lines_from(const std::string& text, const std::string& first, int n) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line) && static_cast<int>(out.size()) < n;)
    if (!out.empty() || line == first) out.push_back(line);
  return out;
}

TEST_F(Banner, TheDefaultRunPrintsTheWholeBox) { EXPECT_EQ(next_box(), golden("cache_banner.golden")); }

TEST_F(Banner, TheL3LatencyFollowsTheFirstReloadBusInUse) {
  const struct {
    int bus;  // -1: none in use
    const char* line;
  } cases[] = {{-1, "| Latency:   0.5 cycles"}, {0, "| Latency:   15.5 cycles"}, {7, "| Latency:   29.5 cycles"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bus);
    for (auto& r : nest->reload_bus_req) r.use = 0;
    if (c.bus >= 0) {
      nest->reload_bus_req[c.bus].use = 1;
      nest->reload_bus_req[c.bus + 3].use = 5;  // a later bus in use changes nothing
    }
    EXPECT_EQ(lines_from(next_box(), "| -- L3 Cache --", 4).at(3), c.line);
  }
}

TEST_F(Banner, TheL31SectionIsDisabledUnlessExamineL3IsOne) {
  for (std::int64_t examine : {0, 2}) {
    SCOPED_TRACE(examine);
    st->examine_L3 = examine;
    EXPECT_EQ(lines_from(next_box(), "| -- L3.1 Cache --", 5),
              (std::vector<std::string>{"| -- L3.1 Cache --", "| Size:      disabled", "| Assoc:     disabled",
                                        "| Latency:   disabled", "| Line Size: disabled"}));
  }
}

}  // namespace
}  // namespace fetch_test
