// Runs with sectored L1 data lines: a miss's entry is released once the
// 64-byte half of its miss is in, while the nest still brings the line's
// other half to the entry. Those later beats completed the next miss that
// took the entry, or released an entry before its own half had come, so a
// prefetch lost its entry (a fatal stop) and loads left entries that other
// misses had taken (the " get lmq error" lines).
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  std::vector<const char*> traces;  // one a thread; a name ending in ".zt" is a real program
  const char* limit;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program << " limit " << c.limit;
  for (const char* t : c.traces) *os << ' ' << t;
}

std::string trace_path(const std::string& name) {
  if (name.ends_with(".zt")) return fixture::program_trace(name);
  return fixture::testdata("model/" + name + ".zt");
}

class SectoredRun : public testing::TestWithParam<Case> {};

TEST_P(SectoredRun, EndsCleanly) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  const std::string shipped = "model" + std::to_string(c.traces.size()) + ".parms";
  std::string text = fixture::slurp(dir.path(shipped));
  const std::string whole = "assign_num sectored_dcache 0";
  const std::size_t at = text.find(whole);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, whole.size(), "assign_num sectored_dcache 1");
  std::ofstream(dir.path("sectored.parms"), std::ios::binary) << text;
  std::vector<std::string> traces;
  for (const char* t : c.traces) traces.push_back(trace_path(t));
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "sectored.parms", {c.limit, "bench"}}, dir);
  fixture::expect_clean_end(r, {"prefetch killed", "get lmq error", "is HUNG", "FATAL"});
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SectoredRun,
    testing::Values(Case{"corvane.smt", {"stream_up", "stream_l2"}, "337"},
                    Case{"corvane.smt", {"stream_l2", "stream_up"}, "337"},
                    Case{"corvane.smt", {"stream_l2", "stream_up"}, "3000"},
                    Case{"corvane.scroll.java.smt", {"stream_up", "memory_stride"}, "3000"},
                    Case{"corvane.smt4", {"stream_up", "stream_l2", "stream_up", "stream_up"}, "2000"},
                    Case{"corvane.smt4", {"sort-search.zt", "stream_up", "stream_l2", "sort-search.zt"}, "3000"},
                    Case{"corvane.smt8",
                         {"strings.zt", "stream_up", "stream_l2", "strings.zt", "stream_up", "stream_l2", "strings.zt",
                          "strings.zt"},
                         "3000"}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.program;
      name += "_" + std::to_string(info.index);
      name = fixture::param_name(name);
      return name;
    });

}  // namespace
