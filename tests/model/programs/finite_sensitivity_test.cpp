// Whole runs of the one-thread program with the finite set-up and one choice
// changed, against the same run with the shipped choice: matrix-fp misses in
// the 64 KB L1 data cache, which is smaller than its data, and not at all in
// an infinite one; a longer memory read time (with the per-chiplet bus
// timing on) raises the CPI of a trace whose every load reads its line from
// memory; data prefetch off raises the misses of a stream; and translation
// off leaves the hierarchy's work as it was and changes only the time.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/finite_runs.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

using programs::figure;
using programs::LineChange;

struct Outcome {
  programs::Header header;
  std::string out;
};

Outcome run(const std::string& trace, const std::vector<LineChange>& changes) {
  const fixture::ModelDirectory dir;
  programs::write_finite_parms(dir, "changed.parms", changes);
  const fixture::ModelRun r = programs::run_one_thread(trace, "changed.parms", "1000000", dir);
  EXPECT_EQ(r.status, 0) << trace << "\n" << r.err;
  return {programs::header_of(r.out), r.out};
}

// Demand loads that missed the L1 and wrote their line into it.
double l1_load_misses(const Outcome& r) { return figure(r.out, "PMU.DEMAND_LOAD_WRITE_L1D_T0"); }
// Demand loads whose line came from memory.
double loads_from_memory(const Outcome& r) { return figure(r.out, "PMU.DEMAND_LOAD_WRITE_SRC_MEM_T0"); }

std::string memory_stride() { return fixture::testdata("model/memory_stride.zt"); }

TEST(FiniteSensitivity, MatrixFpMissesInTheFiniteL1DataCacheAndNotInAnInfiniteOne) {
  const std::string trace = programs::finite_cut("matrix-fp-10k.zt");
  const Outcome finite = run(trace, {}), infinite = run(trace, {{"  set_num inf_DL1 0", "  set_num inf_DL1 1"}});
  EXPECT_EQ(infinite.header.instructions, finite.header.instructions);
  EXPECT_GT(l1_load_misses(finite), 20);
  EXPECT_EQ(l1_load_misses(infinite), 0);
  EXPECT_LT(infinite.header.cpi, finite.header.cpi);
}

// The memory's read time: with the per-chiplet bus timing a line read holds
// its bus that long, so the trace's 64 overlapping misses queue behind each
// other. A row per read time; each runs slower than the row before.
TEST(FiniteSensitivity, ALongerMemoryReadTimeRaisesTheCpiOfATraceThatMissesTheL3) {
  const LineChange bus_timing{"assign_num chiplet_bw_on 0", "assign_num chiplet_bw_on 1"};
  const auto read_time = [](const char* cycles) {
    return LineChange{"assign_num chiplet_read_time 8", std::string("assign_num chiplet_read_time ") + cycles};
  };
  const std::vector<std::vector<LineChange>> rows = {
      {bus_timing}, {bus_timing, read_time("64")}, {bus_timing, read_time("256")}};
  double slower_than = 0;
  for (const auto& changes : rows) {
    SCOPED_TRACE(changes.back().second);
    const Outcome r = run(memory_stride(), changes);
    EXPECT_EQ(r.header.instructions, 320);
    EXPECT_EQ(loads_from_memory(r), 64) << "every load reads its line from memory";
    EXPECT_GT(r.header.cpi, slower_than);
    slower_than = r.header.cpi;
  }
}

TEST(FiniteSensitivity, DataPrefetchOffRaisesTheMissesOfAStream) {
  const std::string trace = fixture::testdata("model/stream_up.zt");
  const Outcome on = run(trace, {}), off = run(trace, {{"  set_num d_prefetch 1", "  set_num d_prefetch 0"}});
  EXPECT_EQ(off.header.instructions, 3200);
  EXPECT_EQ(loads_from_memory(off), 320) << "every line of the stream, once";
  EXPECT_EQ(figure(off.out, "total_L1_touches_sent_to_gps"), 0);
  EXPECT_GT(figure(on.out, "total_L1_touches_sent_to_gps"), 0);
  EXPECT_LT(loads_from_memory(on), loads_from_memory(off) * 0.9);
  EXPECT_LE(l1_load_misses(on), l1_load_misses(off));
}

// Translation off (instruction, data and store addresses): the same
// instructions and operations, the same loads missing the L1 and served by
// the L2, and as many served from beyond it (whether the L3 holds a line
// yet when a load asks for it turns on the load's timing); no ERAT reloads, where the finite set-up has some; and a
// time within a few percent (the translation misses shift when the other
// misses go out, which can also save a little time). A row per program.
struct Program {
  const char* name;
  std::string trace;
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class TranslationOff : public testing::TestWithParam<Program> {};

TEST_P(TranslationOff, DiffersFromOnOnlyInTranslationAndTime) {
  const std::string& trace = GetParam().trace;
  const Outcome on = run(trace, {}), off = run(trace, {{"  set_num i_translate 1", "  set_num i_translate 0"},
                                                       {"  set_num d_translate 1", "  set_num d_translate 0"},
                                                       {"  set_num s_translate 1", "  set_num s_translate 0"}});
  EXPECT_EQ(off.header.instructions, on.header.instructions);
  EXPECT_EQ(off.header.operations, on.header.operations);
  for (const char* source : {"PMU.DEMAND_LOAD_WRITE_L1D_T0", "PMU.DEMAND_LOAD_WRITE_SRC_L2_T0"})
    EXPECT_EQ(figure(off.out, source), figure(on.out, source)) << source;
  const auto beyond_l2 = [](const std::string& out) {
    return figure(out, "PMU.DEMAND_LOAD_WRITE_SRC_L3_T0") + figure(out, "PMU.DEMAND_LOAD_WRITE_SRC_MEM_T0");
  };
  EXPECT_EQ(beyond_l2(off.out), beyond_l2(on.out));
  EXPECT_GT(figure(on.out, "PMU.DERAT.RELOAD_T0"), 0);
  EXPECT_GT(figure(on.out, "PMU.IERAT.RELOAD_T0"), 0);
  EXPECT_EQ(figure(off.out, "PMU.DERAT.RELOAD_T0"), 0);
  EXPECT_EQ(figure(off.out, "PMU.IERAT.RELOAD_T0"), 0);
  EXPECT_LT(std::abs(on.header.cycles - off.header.cycles), 0.05 * off.header.cycles);
}

INSTANTIATE_TEST_SUITE_P(Programs, TranslationOff,
                         testing::Values(Program{"sort_search", fixture::program_trace("sort-search-10k.zt")},
                                         Program{"matrix_fp", programs::finite_cut("matrix-fp-10k.zt")}),
                         [](const testing::TestParamInfo<Program>& info) { return std::string(info.param.name); });

}  // namespace
