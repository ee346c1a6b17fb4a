// Stores cut at a page's end count as one completed instruction each in the
// detailed report. A string store across a page, or a quadword store whose
// second doubleword ends in the next page, is flushed and each of its records
// is cut at the page end; every cut address record once took expand_seq 1,
// the mark of an instruction's first operation, so each of its groups counted
// an architected instruction: "PMU.1PLUS_PPC_COMPLETE" (cycles with one) came
// out above "PMU.PPC_COMPLETE" (the instructions), 50 against 30 on ten string
// stores, and the thread's "PPC completed" PMU counter doubled. The same
// string store ending on its page's last byte is the case without a cut.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

struct Case {
  const char* name;
  const char* program;
  int threads;
  const char* parms;
  std::string trace;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string made(const std::string& listing) { return CORVANE_MODEL_TRACES "/" + listing + ".zt"; }

// The thread's "PPC completed" line of its PMU counters.
std::optional<double> pmu_completed(const std::string& report, int t) {
  const std::size_t at = report.find("PMU counters for thread " + std::to_string(t) + " at");
  if (at == std::string::npos) return std::nullopt;
  return fixture::report_figure(report.substr(at), "PPC completed:");
}

class PageCutCompletions : public testing::TestWithParam<Case> {};

TEST_P(PageCutCompletions, CountEachStoreOnce) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "detailed.parms", programs::detailed_report_lines(), c.parms);
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program), {std::vector<std::string>(c.threads, c.trace), "detailed.parms", {"100000", "test"}},
      dir);
  fixture::expect_clean_end(r, {"FATAL INTERNAL ERROR", "RUNTIME_CODE_ERROR"});
  const std::string report = programs::last_report(r.out);
  for (int t = 0; t < c.threads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    const std::string n = std::to_string(t);
    const std::optional<double> completed = fixture::report_figure(report, "| PMU.PPC_COMPLETE_T" + n + " ");
    const std::optional<double> cycles = fixture::report_figure(report, "| PMU.1PLUS_PPC_COMPLETE_T" + n + " ");
    ASSERT_TRUE(completed && cycles);
    EXPECT_GT(*completed, 0);
    EXPECT_LE(*cycles, *completed);
    EXPECT_EQ(pmu_completed(report, t), completed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, PageCutCompletions,
    testing::Values(Case{"string_cut_one", "corvane.scroll.java", 1, "model1.parms", made("string_store_page_cut")},
                    Case{"string_cut_two", "corvane.smt", 2, "model2.parms", made("string_store_page_cut")},
                    Case{"string_cut_four", "corvane.smt4", 4, "model4.parms", made("string_store_page_cut")},
                    Case{"string_cut_eight", "corvane.smt8", 8, "model8.parms", made("string_store_page_cut")},
                    Case{"string_last_byte_one", "corvane.scroll.java", 1, "model1.parms", made("string_store_page_last")},
                    Case{"string_last_byte_eight", "corvane.smt8", 8, "model8.parms", made("string_store_page_last")},
                    Case{"quad_cut_one", "corvane.scroll.java", 1, "model1.parms",
                         fixture::testdata("model/quad_store_page_end.zt")},
                    Case{"quad_cut_two", "corvane.smt", 2, "model2.parms",
                         fixture::testdata("model/quad_store_page_end.zt")}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
