// The load translation waits of the detailed report (the "LTW" table, its
// over-250 line and erat_average_translate_time) on short finite runs with
// and without the LSQA. A load issued from the LSQA joins at the translation
// request; its wait was measured from a start it never set, so every such
// load counted as a wait of about the run's age: on sort-search no wait of 0
// and 2,558 over 250 cycles in a 36,487-cycle run, an average of 19,747
// cycles, and a time sum that passed 2^31 and printed negative in a longer
// run. The table's waits of 0 (hits) now agree with the ERAT's first-try hit
// rate and the long waits lie within the report's cycles.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/fixture/text_lines.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

struct Case {
  const char* program;
  const char* parms;
  std::vector<const char*> traces;  // in the build's testdata/programs
  const char* use_lsqa;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " use_lsqa " << c.use_lsqa; }

// The table's waits: the count of each printed time, then the over-250 count
// and time.
struct Waits {
  long long count = 0, cycles = 0;  // all waits, printed buckets and long ones
  long long at_zero = 0;
  long long over = -1, over_time = -1;
  double average = -1;
};

Waits waits_of(const std::string& report) {
  Waits w;
  for (const std::string& line : fixture::lines_of(report)) {
    if (line.rfind("LTW: over_250_cycles:", 0) == 0) {
      std::istringstream in(line.substr(21));
      std::string time;
      in >> w.over >> time >> w.over_time;
      continue;
    }
    if (line.rfind("LTW: ", 0) != 0 || line.find('|') == std::string::npos || line.find("Time") != std::string::npos)
      continue;
    // Five columns "time erat tlb", separated by '|'.
    std::istringstream in(line.substr(5));
    for (std::string column; std::getline(in, column, '|');) {
      std::istringstream cells(column);
      long long time = 0, erat = 0;
      cells >> time >> erat;
      if (time == 0) w.at_zero = erat;
      w.count += erat;
      w.cycles += time * erat;
    }
  }
  w.count += w.over;
  w.cycles += w.over_time;
  w.average = fixture::report_figure(report, " erat_average_translate_time =").value_or(-1);
  return w;
}

const std::vector<const char*> kFourTraces = {"sort-search.zt", "strings.zt", "sort-search-10k.zt", "matrix-fp.zt"};

class LsqaTranslationWait : public testing::TestWithParam<Case> {};

TEST_P(LsqaTranslationWait, TheHitsAgreeWithTheEratAndTheLongWaitsLieWithinTheReport) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "detailed.parms", programs::detailed_report_lines(), c.parms);
  fixture::write_parms_replacing(
      dir, "lsqa.parms", {{"assign_num use_lsqa 0", std::string("assign_num use_lsqa ") + c.use_lsqa}},
      "detailed.parms");
  std::vector<std::string> traces;
  for (const char* t : c.traces) traces.push_back(fixture::program_trace(t));
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "lsqa.parms", {"20000", "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = programs::last_report(r.out);
  const auto cycles = static_cast<long long>(programs::header_of(report).cycles);
  ASSERT_GT(cycles, 0);
  const Waits w = waits_of(report);
  ASSERT_GE(w.over, 0) << "no over-250 line";
  EXPECT_GT(w.count, 1000) << "the loads' translations";
  EXPECT_GE(w.over_time, 251 * w.over) << "each long wait is over 250 cycles";
  EXPECT_LE(w.over_time, cycles * w.over) << "each long wait lies within the report";
  EXPECT_GE(w.average, 0.0);
  EXPECT_LE(w.average, static_cast<double>(cycles));
  EXPECT_NEAR(w.average, static_cast<double>(w.cycles) / static_cast<double>(w.count), 0.01 * w.average + 1e-4);
  // Time 0 is a translation that hit the ERAT at its first request.
  const double first_try =
      fixture::report_figure(report, "Probability any LSU op will hit in the erat on its first try:").value_or(-1);
  EXPECT_NEAR(static_cast<double>(w.at_zero) / static_cast<double>(w.count), first_try, 0.01) << "the hits";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LsqaTranslationWait,
    testing::Values(Case{"corvane.scroll.java", "model1.parms", {"sort-search.zt"}, "0"},
                    Case{"corvane.scroll.java", "model1.parms", {"sort-search.zt"}, "1"},
                    Case{"corvane.smt4", "model4.parms", kFourTraces, "0"},
                    Case{"corvane.smt4", "model4.parms", kFourTraces, "1"}),
    [](const testing::TestParamInfo<Case>& info) {
      return std::string(info.param.program == std::string("corvane.smt4") ? "four" : "one") +
             (std::string(info.param.use_lsqa) == "1" ? "_lsqa" : "_issue_queue");
    });

}  // namespace
