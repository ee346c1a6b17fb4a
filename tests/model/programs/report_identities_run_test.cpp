// The final report of short whole runs of the real programs (one thread on
// both shipped files, two, four and eight threads on the finite one) read as
// a reader of the report reads it: every completion and PMU stack takes the
// cycles and each group is the sum of its lines, the mix tables hold the
// completed counts, every probability lies in [0, 1], the data-source lines
// agree with the source tables, the power statistics' back-to-back lines read
// the back-to-back matrix and their GCT-empty lines the completion table's
// usage, and the ideal L1 misses nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/fixture/text_lines.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

using fixture::lines_of;

struct ProgramRun {
  const char* name;
  const char* program;
  const char* parms;
  std::vector<const char*> traces;  // in the build's testdata/programs
  bool detailed;                    // with the site's access code
  int start = 0;                    // model_start_time: the cycles before it stay out of the report
};

const char* const kLimit = "20000";

bool ideal(const ProgramRun& r) { return std::string(r.parms).find(".ideal") != std::string::npos; }

// The figure after the last "label" of a line; nan without one.
double after(const std::string& line, const std::string& label) {
  const std::size_t at = line.rfind(label);
  return at == std::string::npos ? NAN : std::strtod(line.c_str() + at + label.size(), nullptr);
}

// The count of a mix table's total row nearest before `at`: "*Total" of the
// architected-operation table, "Total" of the internal-operation one.
long long total_before(const std::string& report, std::size_t at, const std::string& row) {
  const std::size_t found = report.rfind(row, at);
  return found == std::string::npos ? -1 : std::atoll(report.c_str() + found + row.size());
}

// Each group of a stack (a top-level line followed by indented lines) against
// the sum of its lines, and the top-level lines against the cycles. A thread's
// stack takes every cycle but the one in progress; the combined stack spreads
// the threads' shares in whole cycles that add up to theirs, one cycle more
// or less by rounding.
void expect_whole(const programs::CmplStack& s, long long cycles, bool combined) {
  long long charged = 0;
  for (std::size_t i = 0; i < s.lines.size(); ++i) {
    const programs::StackLine& parent = s.lines[i];
    if (parent.indent != 1) continue;
    charged += parent.cycles;
    long long sum = 0;
    std::size_t j = i + 1;
    for (; j < s.lines.size() && s.lines[j].indent > 1; ++j) sum += s.lines[j].cycles;
    if (j == i + 1) continue;
    EXPECT_EQ(parent.cycles, sum) << parent.label << " against its lines";
  }
  EXPECT_LE(charged, cycles - (combined ? 0 : 1));
  EXPECT_GE(charged, cycles - (combined ? 2 : 1)) << "the stack's top-level lines";
}

// Every figure printed as a probability or a rate: the summary's "Probability"
// lines and its L1 data cache block, the detailed "prob(" lines, the fetch
// probabilities' binomial rows and the store L1 rate. Not-a-number (0 / 0) is
// left out.
std::vector<std::pair<std::string, double>> probabilities(const std::string& report) {
  std::vector<std::pair<std::string, double>> found;
  bool data_cache_block = false;
  for (const std::string& line : lines_of(report)) {
    if (line.rfind("L1 Data cache summary stats, Probability that:", 0) == 0) data_cache_block = true;
    if (line.empty()) data_cache_block = false;
    const bool summary = line.rfind("Probability ", 0) == 0 ||
                         (data_cache_block && line.rfind("Average", 0) != 0 && line.find("= ") != std::string::npos);
    if (summary) found.emplace_back(line, after(line, "= "));
    if (const std::size_t eq = line.find('=');
        line.rfind(" prob(", 0) == 0 && line.find("avg") == std::string::npos && eq != std::string::npos)
      found.emplace_back(line, std::strtod(line.c_str() + eq + 1, nullptr));
    if (line.rfind(" HIT_", 0) == 0 && line.find("(B)") != std::string::npos) {
      std::istringstream values(line.substr(line.find("(B)") + 4));
      for (std::string v; values >> v;) found.emplace_back(line, std::strtod(v.c_str(), nullptr));
    }
    if (line.rfind("SDCG: ", 0) == 0) found.emplace_back(line, after(line, "(L1rate  "));
  }
  return found;
}

// A row of the summary's data-source table after `heading`: loads, L1
// touches, L2 touches, stores.
std::vector<long long> source_row(const std::string& report, const std::string& heading, const std::string& row) {
  std::vector<long long> counts;
  const std::size_t at = report.find(heading);
  if (at == std::string::npos) return counts;
  const std::size_t line = report.find("\n" + row + " ", at);
  if (line == std::string::npos) return counts;
  std::istringstream values(report.substr(line + row.size() + 1, report.find('\n', line + 1) - line));
  for (long long v; values >> v;) counts.push_back(v);
  return counts;
}

// The load-store unit's column of a row of the reject table; -1 without it.
long long lsu_rejects(const std::string& report, const std::string& reason) {
  const std::optional<std::string> line = fixture::find_line(report, " " + reason + " ");
  if (!line || line->find('|') == std::string::npos) return -1;
  std::istringstream cells(*line);
  std::string cell;
  for (int column = 0; column < 4; ++column) std::getline(cells, cell, '|');  // reason, FXU, FPU, LSU
  return std::atoll(cell.c_str());
}

// The "all" count of a kind of the load/store reject list; -1 without it.
long long listed_rejects(const std::string& report, const std::string& kind) {
  const std::vector<double> row = fixture::report_row(report, "LOAD/STORE REJECTS", " " + kind + " ");
  return row.empty() ? -1 : static_cast<long long>(row[0]);
}

void PrintTo(const ProgramRun& run, std::ostream* os) { *os << run.name; }

// The binomial row of the fetch probabilities, nan where it prints not-a-number.
std::vector<double> fetch_row(const std::string& report, const std::string& row) {
  std::vector<double> values;
  const std::optional<std::string> line = fixture::find_line(report, row);
  if (!line) return values;
  std::istringstream in(line->substr(line->find(row) + row.size()));
  for (std::string v; in >> v;) values.push_back(std::strtod(v.c_str(), nullptr));
  return values;
}

// The instruction fetches' sources, by path and branch: each fetch row's L2
// and L3 lines are the detailed source table's L1.5 row and the rows beyond
// it (each row truncated to lines on its own, so their sum may be short of
// the fetch row's by a line a row), and the L2 share of all fetches is the
// fetch rows' L2 lines over their L2 and L3 lines, counted in sectors.
void expect_fetch_sources(const std::string& report, std::size_t threads) {
  const std::string table = threads == 1 ? " Icache miss statistics, Trace 0" : " Icache miss statistics, Combined Traces";
  std::vector<double> rows[4];
  const char* const kRows[4] = {"5  L1_5", "1  L2", "4  L3", "7  memory"};
  for (int i = 0; i < 4; ++i) {
    rows[i] = fixture::report_row(report, table, kRows[i]);
    ASSERT_EQ(rows[i].size(), 4u) << kRows[i];
  }
  double hits = 0, misses = 0;
  const char* const kPairs[4] = {"ID_CG_BNT: (TOT:", "ID_CG_BT:  (TOT:", "ID_WG_BNT: (TOT:", "ID_WG_BT:  (TOT:"};
  for (std::size_t pair = 0; pair < 4; ++pair) {
    const std::optional<std::string> fetches = fixture::find_line(report, kPairs[pair]);
    ASSERT_TRUE(fetches) << kPairs[pair];
    const double l2 = after(*fetches, "(L2:"), l3 = after(*fetches, "(L3:");
    const double beyond = rows[1][pair] + rows[2][pair] + rows[3][pair];
    EXPECT_EQ(l2, rows[0][pair]) << *fetches;
    EXPECT_GE(l3, beyond) << *fetches;
    EXPECT_LE(l3, beyond + 2) << *fetches;
    hits += l2;
    misses += l2 + l3;
  }
  const std::vector<double> shares = fetch_row(report, " HIT_L2/MISS_L1 (B):");
  ASSERT_EQ(shares.size(), 9u);
  if (misses > 0) EXPECT_NEAR(shares[8], hits / misses, 0.02) << "HIT_L2/MISS_L1 of all fetches";
}

// The summary's L2 share of the instruction fetch misses counts the wrong
// path's fetches too, which its source table leaves out: it is above 0 where
// the table lists lines from the L2 and below 1 where it lists lines from
// beyond.
void expect_fetch_share(const std::string& report, std::size_t threads) {
  const std::string table = std::string("Upon icache miss, location i-fetch data was sourced for ") +
                            (threads == 1 ? "thread 0" : "all threads");
  long long beyond = 0;
  for (const char* row : {"L3", "L3.1", "Memory"}) {
    const std::vector<long long> lines = source_row(report, table, row);
    ASSERT_EQ(lines.size(), 1u) << row;
    beyond += lines[0];
  }
  const std::vector<long long> from_l2 = source_row(report, table, "L2");
  ASSERT_EQ(from_l2.size(), 1u);
  const std::optional<std::string> line = fixture::find_line(report, "Probability ifetch request misses in L1 but hits in L2");
  ASSERT_TRUE(line);
  const double share = after(*line, "= ");
  if (from_l2[0] > 0) EXPECT_GT(share, 0.0) << *line;
  if (beyond > 0) EXPECT_LT(share, 1.0) << *line;
}

// The detailed report's back-to-back issue matrix (destination kinds in rows,
// source kinds in columns) and the power statistics' lines (a source kind's
// line for each destination kind) count the same issues.
void expect_back_to_back_lines(const std::string& report) {
  const char* const kKinds[] = {
      "ALU", "ROTATOR", "MULTIPLIER", "DIVIDER", "SPR", "POPCNT", "AGEN", "ST_DATA", "UNKNOWN"};
  constexpr std::size_t kCount = std::size(kKinds);
  std::vector<std::vector<double>> matrix;  // [destination][source]
  for (const std::string destination : kKinds) {
    const std::string row = " " + destination + std::string(11 - destination.size(), ' ') + " |";
    matrix.push_back(fixture::report_row(report, "FXU INTER-UNIT BACK 2 BACK ISSUE MATRIX", row));
    ASSERT_EQ(matrix.back().size(), kCount) << destination;
  }
  bool asymmetric = false;
  for (std::size_t d = 0; d < kCount; ++d)
    for (std::size_t s = 0; s < kCount; ++s) {
      const std::string line = std::string("| ISU.FXU.ISSUE.") + kKinds[s] + ".B2B." + kKinds[d] + " ";
      EXPECT_EQ(fixture::report_figure(report, line).value_or(-1), matrix[d][s]) << line;
      asymmetric = asymmetric || matrix[d][s] != matrix[s][d];
    }
  EXPECT_TRUE(asymmetric) << "a matrix that tells a source from its destination";
}

// The power statistics' GCT-empty lines read row 0 of the completion table's
// usage: the whole table's empty cycles and each thread's. A thread that does
// not run prints the cycles with one thread and 0 with more: the combined
// slot stands at the index of the thread count, which names no running thread.
void expect_gct_empty_lines(const std::string& report, std::size_t threads) {
  const std::optional<std::string> row = fixture::find_line(report, "CMPL00 (PHY:");
  const std::optional<double> cycles = fixture::report_figure(report, "POWER statistics cycles :");
  ASSERT_TRUE(row && cycles);
  EXPECT_EQ(fixture::report_figure(report, "| ISU.GCT_EMPTY ").value_or(-1), after(*row, "(LOG:"));
  for (std::size_t t = 0; t < 8; ++t) {
    const std::string thread = std::to_string(t);
    const double empty = t < threads ? after(*row, "(T" + thread + ":") : threads == 1 ? *cycles : 0;
    EXPECT_EQ(fixture::report_figure(report, "| ISU.T" + thread + "_GCT_EMPTY ").value_or(-1), empty) << "thread " << t;
  }
}

// The power statistics' finish lines of the two fixed-point and the two
// floating-point sides read the unit counters at the index where the build's
// core keeps its second side (the generation that model_mode names): the
// cycles in which either side finished lie between the larger side's and the
// sum of both.
void expect_side_finish_lines(const std::string& report) {
  const auto line = [&](const std::string& name) { return fixture::report_figure(report, "| ISU." + name + " "); };
  const std::optional<double> either = line("FX0_OR_FX1_FINISH"), fx0 = line("FXU0_FINISH"), fx1 = line("FXU1_FINISH");
  ASSERT_TRUE(either && fx0 && fx1);
  EXPECT_GT(*fx1, 0) << "the second side finishes operations";
  EXPECT_LE(std::max(*fx0, *fx1), *either);
  EXPECT_LE(*either, *fx0 + *fx1);
}

class ReportIdentities : public testing::TestWithParam<ProgramRun> {};

TEST_P(ReportIdentities, TheFinalReportsFiguresAddUp) {
  const ProgramRun& run = GetParam();
  const fixture::ModelDirectory dir;
  std::string parms = run.parms;
  if (run.detailed || run.start != 0) {
    std::string lines = run.detailed ? programs::detailed_report_lines() : "";
    if (run.start != 0)
      lines += "begin_type Ifetch_unit ifetch_unit\n  set_num model_start_time " + std::to_string(run.start) +
               "\nend_type\n";
    fixture::write_parms_with(dir, "changed.parms", lines, run.parms);
    parms = "changed.parms";
  }
  std::vector<std::string> traces;
  for (const char* t : run.traces) traces.push_back(fixture::program_trace(t));
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(run.program), {traces, parms, {kLimit, "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = programs::last_report(r.out);
  const programs::Header h = programs::header_of(report);
  ASSERT_GT(h.instructions, 0);
  const auto cycles = static_cast<long long>(h.cycles);

  // The completion stacks and the mix tables before each.
  const std::vector<programs::CmplStack> stacks = programs::completion_stacks(report);
  const std::size_t threads = run.traces.size();
  ASSERT_EQ(stacks.size(), threads == 1 ? 1 : threads + 1);
  long long instructions = 0, operations = 0;
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    const programs::CmplStack& s = stacks[i];
    const bool combined = i == threads;
    SCOPED_TRACE(combined ? "combined stack" : "stack of thread " + std::to_string(i));
    ASSERT_GT(s.lines.size(), 90u);
    expect_whole(s, cycles, combined);
    EXPECT_EQ(total_before(report, s.at, "|          *Total |"), s.instructions) << "architected mix";
    EXPECT_EQ(total_before(report, s.at, "|           Total |"), s.operations) << "internal-operation mix";
    if (!combined) {
      instructions += s.instructions;
      operations += s.operations;
    }
  }
  EXPECT_EQ(instructions, h.instructions);
  EXPECT_EQ(operations, threads == 1 ? h.operations : stacks.back().operations);

  for (const auto& [line, p] : probabilities(report)) {
    if (std::isnan(p)) continue;
    EXPECT_GE(p, 0.0) << line;
    EXPECT_LE(p, 1.0) << line;
  }

  // The loads' data sources: the summary's share against its table, the
  // detailed line against the source table of the one trace or of all.
  const std::string table = std::string("Upon L1 dcache miss / L1 dcache prefetch, location data was sourced for ") +
                            (threads == 1 ? "thread 0" : "all threads");
  if (!run.detailed) {
    const double l2 = fixture::report_figure(report, "a load that misses L1 will hit in L2").value_or(-1);
    long long misses = 0;
    for (const char* row : {"L2", "L3", "L3.1", "Memory"}) {
      const std::vector<long long> counts = source_row(report, table, row);
      ASSERT_EQ(counts.size(), 4u) << row;
      misses += counts[0];
    }
    const long long from_l2 = source_row(report, table, "L2")[0];
    if (misses > 0) EXPECT_NEAR(l2, static_cast<double>(from_l2) / static_cast<double>(misses), 5e-5);
    expect_fetch_share(report, threads);
  } else {
    const std::optional<std::string> ldcg = fixture::find_line(report, "LDCG: (L1V:");
    ASSERT_TRUE(ldcg);
    const std::vector<double> l15 = fixture::report_row(
        report, threads == 1 ? "L2/L3 statistics, Trace 0" : "L2/L3 statistics, Combined Traces", "5  L1_5");
    ASSERT_FALSE(l15.empty());
    EXPECT_EQ(after(*ldcg, "(L2:"), l15[0]) << *ldcg;
    expect_fetch_sources(report, threads);
  }

  // Each thread's PMU stack takes every cycle but the one in progress (the
  // ideal files print none). A stack charges when its group's next operation
  // finishes, so one whose group waits at the report lags behind: on these
  // four- and eight-thread runs a thread or two.
  if (run.detailed && !ideal(run)) {
    const std::vector<programs::PmuStack> pmu = programs::pmu_stacks(report);
    ASSERT_EQ(pmu.size(), threads);
    long long pmu_instructions = 0;
    for (const programs::PmuStack& p : pmu) {
      if (threads <= 2)
        EXPECT_EQ(p.cycles, cycles - 1);
      else
        EXPECT_LE(p.cycles, cycles - 1);
      EXPECT_EQ(p.charged, p.cycles) << "the PMU stack's rows";
      pmu_instructions += p.instructions;
    }
    EXPECT_EQ(pmu_instructions, h.instructions);
  }

  if (run.detailed) expect_back_to_back_lines(report);

  // A load rejected for a store of another group counts under the reject
  // table's reason and the reject list's kind of the same hazard: the list's
  // contained kind holds the table's loads contained by a store whose data
  // are not ready and the forwarding pipe's rejects ("LHS hit CDF"), its
  // not-contained kind the partial matches of a cycle (the programs have no
  // quadword load, which no store forwards to).
  if (run.detailed) {
    const long long contained = lsu_rejects(report, "LHS contained sdq nrdy");
    const long long forwarding = lsu_rejects(report, "LHS hit CDF");
    const long long partial = lsu_rejects(report, "LHS same cycle part cmp");
    ASSERT_TRUE(contained >= 0 && forwarding >= 0 && partial >= 0);
    EXPECT_GE(listed_rejects(report, "load_hit_store_diff_grp_contained_sdq_not_ready"), contained + forwarding);
    EXPECT_GE(listed_rejects(report, "load_hit_store_diff_grp_overlap_not_contained"), partial);
  }

  // An L2 dispatch counts once, as it passes or fails, in every class.
  if (run.detailed) {
    for (const std::string kind : {"I", "D", "STORE"}) {
      const std::string row = "| PMU.L2_DISPATCH_" + kind;
      const std::optional<double> all = fixture::report_figure(report, row + " ");
      const std::optional<double> failed = fixture::report_figure(report, row + "_FAIL ");
      const std::optional<double> passed = fixture::report_figure(report, row + "_PASS ");
      ASSERT_TRUE(all && failed && passed) << kind;
      EXPECT_EQ(*all, *failed + *passed) << kind;
    }
  }

  if (run.detailed) expect_gct_empty_lines(report, threads);
  if (run.detailed) expect_side_finish_lines(report);

  // A fetch counts once: its hit rate over the fetches and over the look-ups
  // differ only by the fetches cancelled before their look-up.
  if (run.detailed) {
    const std::vector<double> fetches = fetch_row(report, " HIT_L1 (B):");
    const std::vector<double> lookups = fetch_row(report, " HIT_L1_instant (B)");
    ASSERT_EQ(fetches.size(), 9u);
    ASSERT_EQ(lookups.size(), 6u);
    for (std::size_t i = 0; i < lookups.size(); ++i)
      if (!std::isnan(lookups[i])) EXPECT_NEAR(fetches[i], lookups[i], 0.02) << "column " << i;
  }

  // The ideal L1s hold every line.
  if (ideal(run)) {
    if (run.detailed) {
      const std::optional<std::string> sdcg = fixture::find_line(report, "SDCG: ");
      ASSERT_TRUE(sdcg);
      EXPECT_EQ(after(*sdcg, "(mis L1 "), 0) << *sdcg;
      EXPECT_EQ(fixture::report_figure(report, "| PMU.STORE_MISS_L1_T0"), 0);
      EXPECT_EQ(after(*fixture::find_line(report, "LDCG: (L1V:"), "(L3:"), 0);
    } else {
      EXPECT_EQ(fixture::report_figure(report, "Probability ifetch request hits in L1 "), 1.0);
      EXPECT_EQ(fixture::report_figure(report, "a load that has never been rejected will hit in L1"), 1.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ReportIdentities,
    testing::Values(
        ProgramRun{"one_finite", "corvane.scroll.java", "model1.parms", {"strings.zt"}, false},
        ProgramRun{"one_finite_detailed", "corvane.scroll.java", "model1.parms", {"strings.zt"}, true},
        ProgramRun{"one_ideal", "corvane.scroll.java", "model1.ideal.parms", {"strings.zt"}, false},
        ProgramRun{"one_ideal_detailed", "corvane.scroll.java", "model1.ideal.parms", {"strings.zt"}, true},
        ProgramRun{"two_finite", "corvane.smt", "model2.parms", {"sort-search.zt", "strings.zt"}, false},
        ProgramRun{"two_finite_detailed", "corvane.smt", "model2.parms", {"sort-search.zt", "strings.zt"}, true},
        ProgramRun{"one_finite_detailed_late_start", "corvane.scroll.java", "model1.parms", {"strings.zt"}, true, 1000},
        ProgramRun{
            "two_finite_detailed_late_start", "corvane.smt", "model2.parms", {"sort-search.zt", "strings.zt"}, true, 999},
        ProgramRun{"four_finite",
            "corvane.smt4",
            "model4.parms",
            {"sort-search.zt", "strings.zt", "sort-search-10k.zt", "matrix-fp.zt"},
            false},
        ProgramRun{"four_finite_detailed",
            "corvane.smt4",
            "model4.parms",
            {"sort-search.zt", "strings.zt", "sort-search-10k.zt", "matrix-fp.zt"},
            true},
        ProgramRun{"eight_finite",
            "corvane.smt8",
            "model8.parms",
            {"sort-search.zt", "strings.zt", "sort-search-10k.zt", "matrix-fp.zt", "strings.zt", "sort-search.zt",
             "matrix-fp.zt", "sort-search-10k.zt"},
            false},
        ProgramRun{"eight_finite_detailed",
            "corvane.smt8",
            "model8.parms",
            {"sort-search.zt", "strings.zt", "sort-search-10k.zt", "matrix-fp.zt", "strings.zt", "sort-search.zt",
             "matrix-fp.zt", "sort-search-10k.zt"},
            true}),
    [](const testing::TestParamInfo<ProgramRun>& info) { return std::string(info.param.name); });

}  // namespace
