// The one-thread program on cuts of the three real-program traces and the long
// integer trace under the shipped finite file, with the site's access code and
// a report every 10,000 instructions: the run ends normally (so the run-end
// check found every flushed operation's resources given back), every report is
// full with every section, and the report's totals agree with each other.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

constexpr long long kCut = 20000;

struct Trace {
  const char* name;
  std::string path;
};

class ReportTotals : public testing::TestWithParam<Trace> {};

// The section markers of a full report with the access code, in order (the
// L1.5 and L2 detail stands by its heading, the PMU CPI stack by its own).
const std::vector<std::string> kSections = {
    "\nheader_branch\n",   "\nheader_icache\n",     "\nheader_translation\n", "\nheader_prefetch\n",
    "\nheader_nest\n",     "L1.5 to L2 Queues",     "\nheader_rejects\n",     "\nheader_dispatch\n",
    "\nheader_markov\n",   "\nheader_remove\n",     "\nheader_ifetch\n",      "\nheader_decode\n",
    "\nheader_misc\n",     "\nheader_dispatch\n",   "\nheader_unit_util\n",   "\nheader_queue\n",
    "\nheader_vsx\n",      "\nheader_cmpl\n",       "\nheader_umapper\n",     "\nheader_brqueue\n",
    "\nheader_crqueue\n",  "\nheader_lrqueue\n",    "\nheader_srqueue\n",     "\nheader_lmqueue\n",
    "\nheader_wait\n",     "\nheader_regs\n",       "\nheader_rename\n",      "\nheader_larx_stcx\n",
    "\nheader_hang_buster\n", "\nheader_arch_ops\n", "\nheader_partition_stats\n", "\nheader_grp_cmpl\n",
    "\nheader_b2b_issue\n", "\nheader_ops\n",       " Completion_Unit_CPI_STACK", "\nheader_pmu\n",
    " PMU CPI STACK .. TRACE 0 ", "\nheader_power\n",  "\nheader_ser\n"};

using programs::StackLine;

std::vector<StackLine> pmu_stack(const std::string& report) {
  std::vector<StackLine> lines;
  const std::size_t at = report.find(" PMU CPI STACK .. TRACE 0 ");
  const std::size_t end = report.find(" PMU CPI STACK END", at);
  if (at == std::string::npos || end == std::string::npos) return lines;
  const std::regex row(R"(\s*(\S.*\S)\s+(-?[0-9.]+)\s+([0-9]+)\s*)");
  std::istringstream text(report.substr(at, end - at));
  std::string line;
  std::getline(text, line);  // the stack's own line
  while (std::getline(text, line)) {
    std::smatch m;
    if (std::regex_match(line, m, row)) lines.push_back({m[1], 1, std::stod(m[2]), std::stoll(m[3])});
  }
  return lines;
}

long long cycles_of(const std::vector<StackLine>& lines, const std::string& label) {
  for (const StackLine& l : lines)
    if (l.label == label) return l.cycles;
  return -1;
}

long long sum_of(const std::vector<StackLine>& lines, const std::vector<std::string>& labels) {
  long long sum = 0;
  for (const std::string& l : labels) sum += cycles_of(lines, l);
  return sum;
}

// The figure after a label, -1 without one.
long long figure(const std::string& report, const std::string& label) {
  return static_cast<long long>(fixture::report_figure(report, label).value_or(-1));
}

// The N of the completion stack's CPI line.
long long stack_instructions(const std::string& report) {
  std::smatch m;
  static const std::regex cpi_line(R"(\n CMPL: CPI-+ +[0-9.]+ inst +([0-9]+)\n)");
  return std::regex_search(report, m, cpi_line) ? std::stoll(m[1]) : -1;
}

// The PMU CPI stack's own line.
struct PmuTotals {
  long long cycles = -1, instructions = -1;
  double cpi = -1;
};
PmuTotals pmu_totals(const std::string& report) {
  PmuTotals p;
  if (const auto line = fixture::find_line(report, " PMU CPI STACK .. TRACE 0 "))
    std::sscanf(line->c_str(), " PMU CPI STACK .. TRACE 0 CYCLES %lld INST %lld CPI %lf", &p.cycles,
                &p.instructions, &p.cpi);
  return p;
}

TEST_P(ReportTotals, EveryFullReportHasEverySectionAndItsTotalsAgree) {
  const Trace& t = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "full.parms",
                            programs::detailed_report_lines() +
                                "begin_type Stat stat\n  set_num dump_interval 10000\nend_type\n",
                            "model1.parms");
  const fixture::ModelRun r = fixture::run_model(fixture::program("corvane.scroll.java"),
                                                 {{t.path}, "full.parms", {std::to_string(kCut), "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << r.err;

  // The interval report and the final one, both in full.
  const std::size_t second = r.out.find("\n arch inst ", r.out.find("\n arch inst ") + 1);
  ASSERT_NE(second, std::string::npos) << "an interval report and the final one";
  for (const std::string& report : {r.out.substr(0, second), r.out.substr(second)}) {
    SCOPED_TRACE(report.substr(0, report.find('\n', 1)));
    fixture::expect_in_order(report, kSections);
    const programs::Header h = programs::header_of(report);
    ASSERT_GT(h.instructions, 0);
    // N wherever it prints, the thread's rows against the header's all-threads ones.
    EXPECT_EQ(figure(report, " trace 0 lpar 0 completed arch"), h.instructions);
    EXPECT_EQ(figure(report, "PPC completed:"), h.instructions);
    EXPECT_EQ(figure(report, "| PMU.PPC_COMPLETE_T0"), h.instructions);
    EXPECT_EQ(stack_instructions(report), h.instructions);
    EXPECT_EQ(pmu_totals(report).instructions, h.instructions);
    EXPECT_EQ(figure(report, " CMPL: Total_internal_inst"), h.operations);
  }

  const std::string final_report = programs::last_report(r.out);
  const programs::Header h = programs::header_of(final_report);
  EXPECT_GE(h.instructions, kCut);
  // The completion stack: each line's share is its cycles over N, each group
  // the sum of its sub-buckets, and the top-level buckets take the cycles.
  const std::vector<programs::CmplStack> stacks = programs::completion_stacks(final_report);
  ASSERT_EQ(stacks.size(), 1u);
  const std::vector<StackLine>& stack = stacks[0].lines;
  ASSERT_GT(stack.size(), 90u);
  long long charged = 0;
  for (const StackLine& l : stack) {
    EXPECT_NEAR(l.share, static_cast<double>(l.cycles) / static_cast<double>(h.instructions), 6e-6) << l.label;
    if (l.indent == 1) charged += l.cycles;
  }
  EXPECT_EQ(cycles_of(stack, "Wait_for_execution_unit"),
            sum_of(stack, {"cr_unit/vmx_unit", "br_unit", "fpu_unit", "fxu_unit", "lsu_unit"}));
  EXPECT_EQ(cycles_of(stack, "Wait_for_re_ifetch_on_branch_mis_predict"),
            sum_of(stack, {"unconditional_immediate", "conditional_immediate", "unconditional_link",
                           "conditional_link", "unconditional_count", "conditional_count"}));
  const auto in_progress = static_cast<long long>(h.cycles) - 1;
  EXPECT_EQ(charged, in_progress);
  // The PMU CPI stack takes every cycle but the one in progress, and its
  // shares add up to its CPI within their printed precision.
  const std::vector<StackLine> pmu = pmu_stack(final_report);
  ASSERT_GT(pmu.size(), 20u);
  long long pmu_cycles = 0;
  double shares = 0;
  for (const StackLine& l : pmu) {
    pmu_cycles += l.cycles;
    shares += l.share;
  }
  const PmuTotals totals = pmu_totals(final_report);
  EXPECT_EQ(pmu_cycles, in_progress);
  EXPECT_EQ(totals.cycles, in_progress);
  EXPECT_NEAR(shares, totals.cpi, 5e-6 * static_cast<double>(pmu.size() + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, ReportTotals,
    testing::Values(Trace{"sort_search", fixture::program_trace("sort-search.zt")},
                    Trace{"strings", fixture::program_trace("strings.zt")},
                    Trace{"matrix_fp", fixture::program_trace("matrix-fp.zt")},
                    Trace{"int_branch_long", CORVANE_MODEL_TRACES "/int_branch_long.zt"}),
    [](const testing::TestParamInfo<Trace>& info) { return std::string(info.param.name); });

}  // namespace
