/*
 * Builds parameter files for finite-cache runs, starts the one-thread program on them and reads
 * figures back from its report text. Parameter files are made in two steps through an intermediate
 * file in the test's directory. The report readers work on the returned text alone.
 */
#include "tests/model/programs/finite_runs.hpp"

#include <gtest/gtest.h>


#include "kernel/parms/access_codes.hpp"

namespace programs {

void write_finite_parms(const fixture::ModelDirectory& dir, const std::string& name,
                        const std::vector<LineChange>& changes, const std::string& lines) {
  std::vector<LineChange> whole_lines;
  // The newlines on both sides make a change match a full line, so "x 1" cannot hit "x 10"; the
  // file's very first line cannot match.
  for (const auto& [from, to] : changes) whole_lines.emplace_back("\n" + from + "\n", "\n" + to + "\n");
  fixture::write_parms_replacing(dir, "finite_base.parms", whole_lines, "model1.parms");
  fixture::write_parms_with(
      dir, name,
      "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) + "\nend_type\n" + lines,
      "finite_base.parms");
}

fixture::ModelRun run_one_thread(const std::string& trace, const std::string& parms, const std::string& limit,
                                 const fixture::ModelDirectory& dir) {
  return fixture::run_model(fixture::program("corvane.scroll.java"), {{trace}, parms, {limit, "test"}}, dir);
}

std::string finite_cut(const std::string& name) { return FINITE_CUTS "/" + name; }

double figure(const std::string& report, const std::string& label) {
  return fixture::report_figure(report, label).value_or(-1);
}

double row_sum(const std::string& report, const std::string& table, const std::string& label) {
  double sum = 0;
  for (const double v : fixture::report_row(report, table, label)) sum += v;
  return sum;
}

Sources data_sources(const std::string& report) {
  Sources s;
  const char* rows[] = {"5  L1_5 ", "1  L2 ", "4  L3 ", "7  memory "};
  for (int r = 0; r < 4; ++r) {
    const std::vector<double> v = fixture::report_row(report, "GPS_sources_loads_load_prefetches:", rows[r]);
    EXPECT_GE(v.size(), 4U) << rows[r];
    // EXPECT_GE does not stop the function, so the bound on v.size() guards short rows, whose
    // unread cells stay 0.
    for (std::size_t c = 0; c < 4 && c < v.size(); ++c) s.rows[r][c] = v[c];
  }
  return s;
}

}  // namespace programs
