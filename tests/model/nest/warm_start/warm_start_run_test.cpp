// A warm start through the finite hierarchy: run A of the sort-search cut
// writes every cache and translation dump at its end; run B of the same cut,
// with each dump placed after the structure line it names, reads them without
// a message and runs with fewer load misses and a lower CPI than the same run
// started cold. On the shipped finite file (translation and prefetch on as
// well) the warm run's report shows fewer cold misses of the instruction and
// data caches and the data ERAT; the instruction ERAT keeps its misses, as no
// agent of the running model writes its dump.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

constexpr const char* kDumps[] = {"dump_L1_5_preload", "dump_L2_preload", "dump_L3_preload",
                                  "dump_erat_preload", "dump_L1D_preload", "dump_L1I_preload"};
constexpr int kDumpBlocks = static_cast<int>(std::size(kDumps));

// Read into the statistics object, but no agent writes the instruction ERAT's dump.
constexpr const char* kIeratDump = "dump_ierat_preload";

// The text with `from` replaced once.
void replace_once(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

void switch_on(std::string& text, const char* name) {
  replace_once(text, std::string("set_num ") + name + " 0\n", std::string("set_num ") + name + " 1\n");
}

// The shipped file with the finite hierarchy set in place, and the dumps on
// or off.
std::string finite_parms(const fixture::ModelDirectory& dir, bool dumps) {
  std::string text = fixture::slurp(dir.path("model1.ideal.parms"));
  for (const char* cache : {"inf_DL1", "inf_L1_5", "inf_L2", "inf_L3"})
    replace_once(text, std::string("set_num ") + cache + " 1\n", std::string("set_num ") + cache + " 0\n");
  if (dumps)
    for (const char* d : kDumps) switch_on(text, d);
  return text;
}

// The shipped finite file with every dump switch on (the instruction ERAT's
// too) or as shipped.
std::string shipped_finite_parms(const fixture::ModelDirectory& dir, bool dumps) {
  std::string text = fixture::slurp(dir.path("model1.parms"));
  if (dumps) {
    for (const char* d : kDumps) switch_on(text, d);
    switch_on(text, kIeratDump);
  }
  return text;
}

// Each dump block of `out` ("# START ..." line, "# structure <instance>"
// line, its lines, "# STOP ..." line) placed after its instance's structure
// line.
std::string with_dumps(std::string parms, const std::string& out, int& blocks) {
  const std::string start = "# START ", structure = "# structure ", stop = "# STOP ";
  blocks = 0;
  for (std::size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1), ++blocks) {
    const std::size_t named = out.find('\n', at) + 1;
    const std::size_t body = out.find('\n', named) + 1;
    const std::size_t end = out.find(stop, body);
    EXPECT_EQ(out.compare(named, structure.size(), structure), 0);
    if (end == std::string::npos) break;
    const std::string line = out.substr(named + 2, body - named - 2);  // "structure <instance>\n"
    const std::size_t here = parms.find(line);
    EXPECT_NE(here, std::string::npos) << line;
    if (here != std::string::npos) parms.insert(here + line.size(), out.substr(body, end - body));
  }
  return parms;
}

// The sum over the levels below of a sources table's first column: the
// requests that missed the cache the table names.
double sourced_below(const std::string& report, const std::string& table) {
  double sum = 0;
  for (const char* level : {"L2 ", "L3 ", "L3.1 ", "Memory "}) {
    const std::vector<double> row = fixture::report_row(report, table, level);
    EXPECT_FALSE(row.empty()) << table << ": " << level;
    if (!row.empty()) sum += row[0];
  }
  return sum;
}

// The last number of the report line that starts with `label`.
double last_number(const std::string& report, const std::string& label) {
  const std::size_t at = report.find(label);
  if (at == std::string::npos) return -1;
  std::istringstream line(report.substr(at + label.size(), report.find('\n', at) - at - label.size()));
  double v = -1;
  for (double x; line >> x;) v = x;
  return v;
}

fixture::ModelRun run(const fixture::ModelDirectory& dir, const std::string& parms) {
  std::ofstream(dir.path("warm.parms"), std::ios::binary) << parms;
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::program_trace("sort-search-10k.zt")}, "warm.parms", {"10000", "test"}}, dir);
}

TEST(WarmStartRun, DumpsOfOneRunReadBackMakeTheNextStartWarm) {
  const fixture::ModelDirectory first, second, cold;
  const fixture::ModelRun a = run(first, finite_parms(first, true));
  ASSERT_EQ(a.status, 0) << a.err;
  int blocks = 0;
  const fixture::ModelRun b = run(second, with_dumps(finite_parms(second, false), a.out, blocks));
  const fixture::ModelRun c = run(cold, finite_parms(cold, false));
  EXPECT_EQ(blocks, kDumpBlocks);
  ASSERT_EQ(b.status, 0) << b.err;
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(b.err.find("Parm file"), std::string::npos) << b.err.substr(0, 2000);
  const std::string wait = " CMPL: Wait_load_miss";
  EXPECT_GT(last_number(c.out, wait), 0);
  EXPECT_LT(last_number(b.out, wait), last_number(c.out, wait));
  const std::string cpi = " CMPL: CPI---------------------------------------";
  EXPECT_LT(last_number(b.out, cpi), last_number(c.out, cpi));
}

TEST(WarmStartRun, TheShippedFiniteFileStartedFromItsDumpsHasFewerColdMisses) {
  const fixture::ModelDirectory first, second, cold;
  const fixture::ModelRun a = run(first, shipped_finite_parms(first, true));
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out.find("# START IERAT CONTENTS DUMP"), std::string::npos) << "no agent writes the IERAT dump";
  int blocks = 0;
  const fixture::ModelRun b = run(second, with_dumps(shipped_finite_parms(second, false), a.out, blocks));
  const fixture::ModelRun c = run(cold, shipped_finite_parms(cold, false));
  EXPECT_EQ(blocks, kDumpBlocks);
  ASSERT_EQ(b.status, 0) << b.err;
  ASSERT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(b.err.find("Parm file"), std::string::npos) << b.err.substr(0, 2000);
  EXPECT_EQ(b.out.find("Couldn't find"), std::string::npos);
  // Misses, cold and warm: loads and instruction fetches sourced below the
  // L1, and the data ERAT's first-try misses of loads and stores.
  const auto erat_misses = [](const std::string& report, const char* kind) {
    const std::string label = std::string("Probability a ") + kind + " will hit in the erat on its first try";
    return 1 - fixture::report_figure(report, label).value_or(1);
  };
  const std::string dcache = "Upon L1 dcache miss / L1 dcache prefetch, location data was sourced for thread 0";
  const std::string icache = "Upon icache miss, location i-fetch data was sourced for thread 0";
  const struct {
    const char* what;
    double cold, warm;
  } misses[] = {
      {"L1D load misses", sourced_below(c.out, dcache), sourced_below(b.out, dcache)},
      {"L1I misses", sourced_below(c.out, icache), sourced_below(b.out, icache)},
      {"data ERAT load misses", erat_misses(c.out, "load "), erat_misses(b.out, "load ")},
      {"data ERAT store misses", erat_misses(c.out, "store"), erat_misses(b.out, "store")},
  };
  for (const auto& m : misses) {
    EXPECT_GT(m.cold, 0) << m.what;
    EXPECT_LT(m.warm, m.cold) << m.what;
  }
  const std::string ierat = "Ifetch misses in the i-erat=";
  EXPECT_GT(last_number(c.out, ierat), 0);
  EXPECT_EQ(last_number(b.out, ierat), last_number(c.out, ierat));
  const std::string cpi = " CMPL: CPI---------------------------------------";
  EXPECT_LT(last_number(b.out, cpi), last_number(c.out, cpi));
}

}  // namespace
