// The one-thread program with real branch prediction under the shipped finite
// file (and the site's access code, for the detailed report): sort-search's
// data-dependent branches mispredict and cost cycles, strings' branches to the
// count register and returns are predicted by the count cache and the link
// stack, the pipe viewer's stream holds one flush event per branch flush, and
// a small loop whose loads and stores sit behind mispredicted branches
// completes exactly its trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/pipeview/record_kinds.hpp"
#include "kernel/pipeview/stream_state.hpp"
#include "src/zaravi/zaravi.hpp"
#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

constexpr long long kCut = 20000;
constexpr std::uint64_t kBranchFlushMark = 310;  // the pipe viewer's milestone of a branch flush

// The Mapper's print of every branch flush ("FLUSH -- BRANCH flush - id ...").
const std::string kFlushPrints = "begin_type Mapper mapper\n  set_num flush_debug 2\nend_type\n";

// The finite file with the access code and the flush prints, the Stat lines
// and the Ifetch_unit lines.
fixture::ModelRun finite_run(const fixture::ModelDirectory& dir, const std::string& trace, long long limit,
                             const std::string& stat_lines = "", const std::string& fetch_lines = "") {
  fixture::write_parms_with(dir, "run.parms",
                            programs::detailed_report_lines() + kFlushPrints + "begin_type Stat stat\n" + stat_lines +
                                "end_type\nbegin_type Ifetch_unit ifetch_unit\n" + fetch_lines + "end_type\n",
                            "model1.parms");
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{trace}, "run.parms", {std::to_string(limit), "test"}}, dir);
}

// The cycles of a completion-stack line, -1 without it.
long long stack_cycles(const std::string& report, const std::string& label) {
  const std::vector<double> row = fixture::report_row(report, " Completion_Unit_CPI_STACK", " CMPL:" + label);
  return row.size() == 2 ? static_cast<long long>(row[1]) : -1;
}

long long figure(const std::string& report, const std::string& label) {
  return static_cast<long long>(fixture::report_figure(report, label).value_or(-1));
}

// The branch flushes the PMU statistics count, once they agree with the
// power statistics' count.
long long branch_flushes(const std::string& report) {
  const long long pmu = figure(report, "| PMU.ISU.MISPRED_FLUSH_T0");
  EXPECT_EQ(figure(report, "| ISU.MISPRED_FLUSH "), pmu);
  return pmu;
}

// The pipe-viewer stream decoded by the stream's record table: its branch
// flush milestones, or -1 when a record is not one of the table's or the
// stream ends inside a record.
long long branch_flush_marks(const std::string& stream) {
  if (stream.size() < 5 || stream[0] != 0) return -1;
  std::size_t at = 5;
  for (int i = 1; i <= 4; ++i) at += static_cast<std::size_t>(static_cast<unsigned char>(stream[i])) << (8 * (4 - i));
  long long marks = 0;
  while (at < stream.size()) {
    const auto opcode = static_cast<unsigned char>(stream[at]);
    const pipeview::RecordKind* kind = pipeview::find_kind(opcode);
    const auto length = static_cast<std::size_t>(pipeview::record_length(opcode));
    if (kind == nullptr || at + length > stream.size()) return -1;
    if (kind->opcode == 0x40) {
      std::uint64_t value = 0;
      for (int i = 1; i <= 3; ++i) value = value << 8 | static_cast<unsigned char>(stream[at + i]);
      if (value == kBranchFlushMark) ++marks;
    }
    at += length;
  }
  return marks;
}

// The viewer window over the whole run.
const std::string kWholeRunWindow = "  set_num scroll_begin 1\n  set_num scroll_end 999999999\n";

// The times of the printed branch flushes.
std::vector<double> flush_times(const std::string& err) {
  std::vector<double> times;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    double at = 0;
    if (std::sscanf(line.c_str(), "FLUSH -- BRANCH flush - id %*d trace 0 at %lf", &at) == 1) times.push_back(at);
  }
  return times;
}

// The stream holds every branch flush of the run, the report those before
// it: the run drains for a few cycles after its final report.
void expect_stream_matches_report(const fixture::ModelRun& run, const fixture::ModelDirectory& dir,
                                  long long flushes) {
  const std::vector<double> times = flush_times(run.err);
  const double report_time = programs::header_of(programs::last_report(run.out)).cycles;
  EXPECT_EQ(std::count_if(times.begin(), times.end(), [&](double t) { return t <= report_time; }), flushes);
  EXPECT_EQ(branch_flush_marks(fixture::slurp(dir.path("zel.pipe"))), static_cast<long long>(times.size()));
}

TEST(PredictionRun, SortSearchMispredictsItsDataDependentBranchesAndPaysForThem) {
  const fixture::ModelDirectory real_dir, perfect_dir;
  const fixture::ModelRun real = finite_run(real_dir, fixture::program_trace("sort-search.zt"), kCut, kWholeRunWindow);
  const fixture::ModelRun perfect =
      finite_run(perfect_dir, fixture::program_trace("sort-search.zt"), kCut, "",
                 "  set_num perfect_BHT 1\n  set_num perfect_link_stack 1\n  set_num perfect_count_cache 1\n");
  ASSERT_EQ(real.status, 0) << real.err;
  ASSERT_EQ(perfect.status, 0) << perfect.err;
  const std::string r = programs::last_report(real.out), p = programs::last_report(perfect.out);

  // The conditional branches (immediate, to the link register, to the count
  // register) that the direction tables got wrong.
  long long conditional = 0, right = 0;
  for (const char* label : {"BHT CIM", "BHT CLK", "BHT CCT"}) {
    const programs::PredictionRow row = programs::prediction_row(r, label);
    conditional += row.all();
    right += row.right();
  }
  ASSERT_GT(conditional, 1000);
  const double rate = 1.0 - static_cast<double>(right) / static_cast<double>(conditional);
  EXPECT_GT(rate, 0.01);
  EXPECT_LT(rate, 0.30);

  // The run is slower than with perfect prediction, and the cycles the stack
  // charges to mispredictions (the refetch and the refill after the flush) are
  // part of the difference; the rest goes to the stall events of the refetched
  // operations, mostly their dispatch-bypass windows. With perfect prediction
  // it charges none.
  const programs::Header hr = programs::header_of(r), hp = programs::header_of(p);
  EXPECT_EQ(hr.instructions, hp.instructions);
  EXPECT_GT(hr.cpi, hp.cpi);
  const long long charged = stack_cycles(r, " Wait_for_re_ifetch_on_branch_mis_predict") +
                            stack_cycles(r, "    br_wrong_guess_flushes");
  EXPECT_GT(charged, 0);
  EXPECT_LT(static_cast<double>(charged), hr.cycles - hp.cycles);
  EXPECT_EQ(stack_cycles(p, " Wait_for_re_ifetch_on_branch_mis_predict"), 0);
  EXPECT_EQ(stack_cycles(p, "    br_wrong_guess_flushes"), 0);
  EXPECT_EQ(branch_flushes(p), 0);

  // The report counts fetch redirects to a resolved address: every branch
  // flush and the start-up redirect to the trace's first address.
  const std::string redirects = "Number of branch mispredict flushes:";
  EXPECT_EQ(figure(r, redirects), branch_flushes(r) + 1);
  EXPECT_EQ(figure(p, redirects), 1);

  // The viewer's stream, open over the whole run, decodes to the end and holds
  // one flush milestone per branch flush the report counts.
  const long long flushes = branch_flushes(r);
  EXPECT_GT(flushes, conditional / 100);
  expect_stream_matches_report(real, real_dir, flushes);
}

TEST(PredictionRun, StringsPredictsBranchesToTheCountRegisterAndReturns) {
  const fixture::ModelDirectory dir;
  const fixture::ModelRun run = finite_run(dir, fixture::program_trace("strings.zt"), kCut);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string r = programs::last_report(run.out);
  // bctr and bctrl (unconditional to the count register): the count cache
  // gives the right target for some and not for all.
  const programs::PredictionRow to_count = programs::prediction_row(r, "BHT UCT");
  EXPECT_GT(to_count.right(), 0);
  EXPECT_LT(to_count.right(), to_count.all());
  const long long calls = figure(r, "CNT_CACHE:  total_brct_uncond ");
  const long long right = figure(r, "CNT_CACHE:  total_brct_uncond_cor.");
  EXPECT_GT(right, 0);
  EXPECT_LT(right, calls);
  // blr (unconditional to the link register): the link stack gives the
  // return addresses.
  const programs::PredictionRow returns = programs::prediction_row(r, "BHT ULK");
  EXPECT_GT(returns.right(), 0);
  EXPECT_LE(returns.right(), returns.all());
}

// The words of a trace's instructions, in order.
std::vector<std::uint32_t> trace_words(const std::string& trace) {
  std::vector<std::uint32_t> words;
  const ZARAVI_FDESCR slot = ZARAVI_Fopen(trace.c_str(), ZARAVI_READ);
  if (slot < 0) return words;
  ZARAVI_RECORD rec{};
  while (ZARAVI_FnextInstructionRecord(slot, &rec) == 0) words.push_back(rec.header.instruction);
  ZARAVI_Fclose(slot);
  return words;
}

// Loads and stores behind mispredicted branches, with filler records (0, as
// shipped) or copies of the records ahead (2) down the wrong path.
class FlushRun : public testing::TestWithParam<int> {};

TEST_P(FlushRun, OnlyTheTracesInstructionsCompleteAndStore) {
  constexpr long long kInstructions = 244, kStores = 60;
  const std::string trace = fixture::testdata("model/flush_loads_stores.zt");
  const fixture::ModelDirectory dir;
  const std::string stat_lines = kWholeRunWindow + "  set_num write_cmpl_trace 1\n  set_num cmpl_all 1\n" +
                                 "  set_num send_wg_inst " + std::to_string(GetParam()) + "\n";
  const fixture::ModelRun run = finite_run(dir, trace, kInstructions, stat_lines);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string r = programs::last_report(run.out);
  const long long flushes = branch_flushes(r);
  EXPECT_GT(flushes, 5) << "the pattern's branches mispredict";
  EXPECT_GT(figure(r, "Total number of dispatched wrong guess insts flushed by branch mispredict:"), 0)
      << "fetch went down the wrong path";
  expect_stream_matches_report(run, dir, flushes);
  // Exactly the trace's instructions complete, in its order: fetch restarts
  // at each branch's real next address.
  EXPECT_EQ(programs::header_of(r).instructions, kInstructions);
  EXPECT_EQ(figure(r, "PPC completed:"), kInstructions);
  const std::vector<std::uint32_t> words = trace_words(trace);
  ASSERT_EQ(words.size(), static_cast<std::size_t>(kInstructions));
  std::vector<std::uint32_t> completed;
  for (const programs::CmplRecord& c : programs::completion_records(dir.path("cmpl_trace.bz2"))) {
    EXPECT_EQ(c.flushed, 0) << c.arch_id;
    if (c.arch_id == completed.size()) continue;  // a further operation of the same instruction
    EXPECT_EQ(c.arch_id, completed.size() + 1);
    completed.push_back(c.image);
  }
  EXPECT_EQ(completed, words);
  // Only the trace's stores reach the store path: the store predictor sees
  // each once and the L2 store queue writes none beyond them.
  EXPECT_EQ(figure(r, "SHL: total_stores"), kStores);
  const double l2_writes = fixture::report_figure(r, "| L2.STORE_QUE_WRITE_EVEN").value_or(-1) +
                           fixture::report_figure(r, "| L2.STORE_QUE_WRITE_ODD").value_or(-1);
  EXPECT_GT(l2_writes, 0);
  EXPECT_LE(l2_writes, kStores);
}

INSTANTIATE_TEST_SUITE_P(WrongPaths, FlushRun, testing::Values(0, 2),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("filler") : std::string("copies_ahead");
                         });

}  // namespace
