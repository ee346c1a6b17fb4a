// The one-thread program on the integer-and-branch mix with an access code:
// the reject, latency and state-transition sections, decode and dispatch with
// the unit utilisation, and the queue sections of the detailed report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <tuple>

#include "kernel/parms/access_codes.hpp"
#include "tests/fixture/model_run.hpp"
#include "text_checks.hpp"

namespace {

// The text from the marker line to the next marker.
std::string section_of(const std::string& text, const std::string& marker, const std::string& next) {
  const std::size_t at = text.find("\n" + marker + "\n");
  if (at == std::string::npos) return "";
  return text.substr(at, text.find("\n" + next + "\n", at) - at);
}

// A latency table of one thread: the events of thread 0 and of ALL (the
// counts of its 101 rows) and the two averages after it.
struct Latency {
  long thread0 = 0, all = 0;
  double thread0_average = NAN, all_average = NAN;
};

Latency latency(const std::string& text, const std::string& title, const std::string& average) {
  Latency l;
  std::istringstream in(text.substr(text.find("\n" + title + "\n") + 1));
  std::string line;
  for (int skip = 0; skip < 4; ++skip) std::getline(in, line);  // title, rule, head, rule
  for (int c = 0; c <= 100 && std::getline(in, line); ++c) {
    const std::size_t first = line.find('|'), second = line.find('|', first + 1);
    l.thread0 += std::stol(line.substr(first + 1));
    l.all += std::stol(line.substr(second + 1));
  }
  std::getline(in, line);  // the empty line
  if (std::getline(in, line)) l.thread0_average = std::stod(line.substr(line.find("t0: ") + 4));
  if (std::getline(in, line)) l.all_average = std::stod(line.substr(line.find("all: ") + 5));
  EXPECT_THAT(line, testing::StartsWith(average + " all: "));
  return l;
}

class DetailedSections : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fixture::ModelDirectory dir;
    fixture::write_parms_with(dir, "detailed.parms",
                              "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) +
                                  "\nend_type\nbegin_type Stat stat\n  set_num full_stats 0\nend_type\n");
    run = new fixture::ModelRun(
        fixture::run_model(fixture::program("corvane.scroll.java"),
                           {{fixture::testdata("model/int_branch.zt")}, "detailed.parms", {"4999", "test"}}, dir));
  }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }
  static fixture::ModelRun* run;
};

fixture::ModelRun* DetailedSections::run = nullptr;

TEST_F(DetailedSections, RejectsLatenciesAndTransitionsInReportOrder) {
  ASSERT_EQ(run->status, 0) << run->err;
  const std::string& out = run->out;
  expect_in_order(out, {"\n                                         LSQA STATS\n", "\nheader_rejects\n",
                        "\nheader_dispatch\n    DISPATCH to FINAL ISSUE\n", "\nLOAD/STORE REJECTS \n",
                        "\nheader_markov\n", "\nheader_remove\n", "\n VALUE PREDICTION\n"});
  const std::string dispatch = section_of(out, "header_dispatch", "header_markov");
  ASSERT_FALSE(dispatch.empty());
  for (const auto& [title, average] : {std::pair{"    DISPATCH to FINAL ISSUE", " dsp_issue avg."},
                                       std::pair{"    FINAL ISSUE to COMPLETE", " issue_cmpl avg."}}) {
    const Latency l = latency(dispatch, title, average);
    EXPECT_GT(l.thread0, 0) << title;
    EXPECT_GT(l.all, 0) << title;
    EXPECT_TRUE(std::isfinite(l.thread0_average)) << title;
    EXPECT_TRUE(std::isfinite(l.all_average)) << title;
  }
}

// The queue sections of a run: completion rates, GCT use, the FX queue and
// the branch queue count cycles, and their means are numbers.
TEST_F(DetailedSections, QueueRowsAndMeans) {
  ASSERT_EQ(run->status, 0) << run->err;
  const std::string& out = run->out;
  expect_in_order(out, {"\nheader_queue\n", "\nheader_vsx\n", "\nheader_cmpl\n", "\nheader_umapper\n",
                        "\nheader_brqueue\n", "\nheader_lmqueue\n", "\nheader_wait\n"});
  const std::string queue = section_of(out, "header_queue", "header_cmpl");
  const std::string cmpl = section_of(out, "header_cmpl", "header_wait");
  const std::string branch = section_of(cmpl, "header_brqueue", "header_crqueue");
  // The section, the start of a row, the field of its combined count, the
  // label of the combined mean.
  const std::tuple<const std::string&, const char*, const char*, const char*> rows[] = {
      {cmpl, "\n1 Completes per cycle", "cycle  ", " avg. all       : "},
      {cmpl, "\nCMPL", "(LOG:", " avg. all log  : "},
      {queue, "\nFXQ", "(ALL:", " avg. all      : "},
      {branch, "\nBRQ", "(ALL:", " avg. all      : "},
  };
  for (const auto& [text, row, field, mean] : rows) {
    const std::size_t at = text.find(row);
    ASSERT_NE(at, std::string::npos) << row;
    const std::size_t count = text.find(field, at) + std::string(field).size();
    EXPECT_GT(std::stol(text.substr(count)), 0) << text.substr(at, 80);
    const std::size_t m = text.find(mean, at);
    ASSERT_NE(m, std::string::npos) << mean;
    EXPECT_TRUE(std::isfinite(std::stod(text.substr(m + std::string(mean).size())))) << text.substr(m, 40);
  }
}

// The count after a row's label, in the text from `at` on.
long count_after(const std::string& text, const std::string& label, std::size_t at = 0) {
  const std::size_t row = text.find(label, at);
  EXPECT_NE(row, std::string::npos) << label;
  return row == std::string::npos ? 0 : std::stol(text.substr(row + label.size()));
}

// Decoder, dispatch and register-cache lookups of thread 0, then the
// fixed-point and branch units busy at issue.
TEST_F(DetailedSections, DecodeDispatchAndUnitUtilisation) {
  ASSERT_EQ(run->status, 0) << run->err;
  const std::string& out = run->out;
  expect_in_order(out, {"\nheader_markov\n", "\nDECODE STATE: trace 0 \n", "\nDECODE STATE: Cumlative \n",
                        "\nDECODE/DISPATCH Concurrency \n", "\nFlush Stats\n", "\nheader_unit_util\n",
                        "\nheader_queue\n"});
  const std::size_t pass = out.find("\nDECODE STATE: trace 0 \n");
  EXPECT_GT(count_after(out, "DECODE STATE: fmt_grp        (CG:", pass), 0);
  EXPECT_GT(count_after(out, "\nDispatched              ", pass), 0);
  const std::string lookups = "all gpr source - miss rate @ dsp          0.0  ";
  const std::size_t rate = out.find(lookups, pass);
  ASSERT_NE(rate, std::string::npos);
  EXPECT_TRUE(std::isfinite(std::stod(out.substr(rate + lookups.size())))) << out.substr(rate, 60);

  const std::string units = section_of(out, "header_unit_util", "header_queue");
  const std::size_t busy = units.find("Execution_unit_issue_cycles_busy");
  ASSERT_NE(busy, std::string::npos);
  long fixed_point = 0;
  for (int u = 0; u < 8; ++u) fixed_point += count_after(units, "   fx" + std::to_string(u) + "  ", busy);
  EXPECT_GT(fixed_point, 0);
  EXPECT_GT(count_after(units, "   br0  ", busy) + count_after(units, "   br1  ", busy), 0);
}

}  // namespace
