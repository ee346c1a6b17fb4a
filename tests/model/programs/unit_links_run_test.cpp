// The links of the shipped parameter files end to end: the links nothing
// follows, all left out together, still run a real program to the limit in
// every program; a link left out, pointing at a unit of another type or left
// on an earlier unit of a name that a later "structure" line took over stops
// the run at its start by name with status 1. (Each link left out in turn:
// tests/model/front/stage/unit_links_test.cpp.)
#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

// As the stage test's list: links the shipped files set that no part of the
// model reads, and the one the start-up sets itself.
const std::set<std::string> kUnneeded = {"fxu2", "fxu3", "fxu4", "fpu1", "fpu2", "stat"};

struct Shipped {
  const char* program;
  int threads;
  const char* setup;  // "" finite, ".ideal"
};

void PrintTo(const Shipped& s, std::ostream* os) { *os << s.program << s.setup; }

// The file without the links nothing follows (and without the slice model's
// statistics link, which the start-up sets).
std::string without_unneeded_links(const std::string& text) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string keyword, owner, path;
    const bool link = words >> keyword >> owner >> path && keyword == "assign_ptr";
    const bool unneeded = link && kUnneeded.count(path) && (path != "stat" || owner == "L2S");
    if (!unneeded) kept += line + "\n";
  }
  return kept;
}

fixture::ModelRun run(const Shipped& s, const fixture::ModelDirectory& dir, const std::string& text, int limit) {
  std::ofstream(dir.path("links.parms")) << text;
  fixture::RunControl control;
  control.timeout_seconds = 120;
  return fixture::run_model(fixture::program(s.program),
                            {std::vector<std::string>(s.threads, fixture::program_trace("sort-search-10k.zt")),
                             "links.parms", {std::to_string(limit), "test"}},
                            dir, control);
}

class UnneededLinks : public testing::TestWithParam<Shipped> {};

TEST_P(UnneededLinks, AllLeftOutTheRunReachesItsLimit) {
  const Shipped& s = GetParam();
  const fixture::ModelDirectory dir;
  const std::string shipped = fixture::slurp(dir.path("model" + std::to_string(s.threads) + s.setup + ".parms"));
  const std::string text = without_unneeded_links(shipped);
  ASSERT_LT(text.size(), shipped.size());
  const fixture::ModelRun r = run(s, dir, text, 2000);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(" trace ended on max inst 2000 at time "), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnneededLinks,
    testing::Values(Shipped{"corvane.scroll.java", 1, ""}, Shipped{"corvane.scroll.java", 1, ".ideal"},
                    Shipped{"corvane.smt", 2, ""}, Shipped{"corvane.smt", 2, ".ideal"},
                    Shipped{"corvane.smt4", 4, ""}, Shipped{"corvane.smt4", 4, ".ideal"},
                    Shipped{"corvane.smt8", 8, ""}, Shipped{"corvane.smt8", 8, ".ideal"}),
    [](const testing::TestParamInfo<Shipped>& info) {
      return "model" + std::to_string(info.param.threads) + (info.param.setup[0] ? "_ideal" : "");
    });

// The stop as the user sees it: file, unit, link and the types, on both
// streams, status 1, before the model runs.
TEST(BadLink, StopsTheRunAtItsStartNamingIt) {
  const struct {
    const char* line;
    const char* by;
    const char* message;
  } cases[] = {
      {"assign_ptr MAP L2 L2C", "", "Parm file links.parms: MAP.L2 is not set (a L2Cache instance is needed). Exiting.\n"},
      {"assign_ptr FXU1 gps CORE", "assign_ptr FXU1 gps MAP",
       "Parm file links.parms: FXU1.gps points at MAP, a Mapper instance (a Core instance is needed). Exiting.\n"},
      // The fetch unit's and the mapper's links to FXU0 keep the earlier unit.
      {"assign_ptr FXU0 cmpl MAP", "structure FXU0 Fx_unit\nassign_ptr FXU0 cmpl MAP",
       "Parm file links.parms: an earlier FXU0.cmpl is not set (a Mapper instance is needed). Exiting.\n"},
  };
  for (const auto& c : cases) {
    const fixture::ModelDirectory dir;
    std::string text = fixture::slurp(dir.path("model1.parms"));
    const std::size_t at = text.find(std::string(c.line) + "\n");
    ASSERT_NE(at, std::string::npos) << c.line;
    text.replace(at, std::string(c.line).size() + 1, c.by[0] ? std::string(c.by) + "\n" : "");
    const fixture::ModelRun r = run({"corvane.scroll.java", 1, ""}, dir, text, 1000);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

// Without a fetch unit of thread 0 the core's per-cycle steps never ran and
// the run went on for ever; a unit of another thread's number on a thread's
// link stops the run at its start.
TEST(BadLink, AFetchUnitOfAnotherThreadStopsTheRunAtItsStart) {
  const fixture::ModelDirectory dir;
  std::string text = fixture::slurp(dir.path("model2.parms"));
  const std::string unit0 = "structure IFU Ifetch_unit\nassign_num trace_if 0\n";
  const std::size_t at = text.find(unit0);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, unit0.size(), "structure IFU Ifetch_unit\nassign_num trace_if 1\n");
  const fixture::ModelRun r = run({"corvane.smt", 2, ""}, dir, text, 1000);
  const std::string message =
      "Parm file links.parms: MAP.traces[0].ifu points at IFU, whose trace_if is 1 (the fetch unit of thread 0 is "
      "needed). Exiting.\n";
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
}

}  // namespace
