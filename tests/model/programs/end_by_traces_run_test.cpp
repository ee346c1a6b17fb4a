// The end by traces (end_of_trace_option 1, every thread enabled) on the
// finite files: the run goes on until every trace has ended, so a thread of a
// short trace may have completed its last group more than a million cycles
// before the longest trace ends. The hang watchdog took such a thread for hung
// and stopped the run; a thread the end by traces is done with is not hung.
// A thread of a short trace of misses fetches past its trace's end while its
// oldest group waits; a balance flush decided on one of those wrong-path
// operations takes back its traced groups too, and the branch stage, which had
// stopped at the group of the last instruction, has to pass it again: it held
// for ever, the thread's traced groups were never fetched again and it hung.
// Three interp threads beside a short trace: threads 0 and 1 clear each other
// off their lines after EA aliases until thread 1's install of a line leaves
// thread 0 two ways holding it. The four-thread look-up searches only a set
// with one matching way, so it misses there; the new request took the line in
// the first way for arrived and looked up again, for ever, and thread 0 hung.
// With delayed flushing a flush lands a cycle or more after it is recorded,
// and the branch stage may stop at the group of the last instruction in
// between (a balance flush records without letting it go at all): the flush
// took that group back, but the branch stage held for ever, and the thread
// hung with its operations in fetch or its oldest group waiting in completion.
// The final report: with several threads the first trace to end lowered the
// limit and the report point to its last instruction, so the report came when
// all threads together had completed that many, long before the run's end, and
// the end line showed that count as the limit; now the report covers the run to
// its end by traces, or stops at the user's limit if that comes first. One
// thread keeps the report at its trace's end and the end line at its last
// instruction. The end by traces was done with a thread once the group before
// the one of its last instruction had completed: where that instruction
// starts a group of its own (the closing store-conditional), the run ended
// before it completed, the report one instruction short of the trace on
// several threads and written cycles after the end line on one.
// The trace-ahead wrong path (send_wg_inst 2) fills the slots after a taken
// branch with copies of the records ahead of fetch once the ring has wrapped,
// the trace's last instruction among them near its end: the branch stage
// stopped at the group holding that copy, the real last instruction was never
// fetched and the thread hung on a trace of more than 2,000 instructions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* name;
  const char* program;
  int threads;
  const char* mask;                 // ifetcher_thread_enable: every thread
  std::vector<std::string> traces;  // one a thread
  bool delayed_flushing = false;
  bool trace_ahead = false;  // send_wg_inst 2
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EndByTraces : public testing::TestWithParam<Case> {};

// The shipped parameter file of `threads` threads with the end by traces and
// every thread of the mask enabled.
void write_by_traces(const fixture::ModelDirectory& dir, int threads, const std::string& mask) {
  fixture::write_parms_with(dir, "traces.parms",
                            "begin_type Stat stat\n  set_num end_of_trace_option 1\nend_type\n"
                            "begin_type Mapper mapper\n  set_num ifetcher_thread_enable " +
                                mask + "\nend_type\n",
                            "model" + std::to_string(threads) + ".parms");
}

TEST_P(EndByTraces, EndsWhenEveryTraceHasEnded) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  write_by_traces(dir, c.threads, c.mask);
  if (c.delayed_flushing)
    fixture::write_parms_replacing(dir, "traces.parms",
                                   {{"\nassign_num delayed_flushing 0\n", "\nassign_num delayed_flushing 1\n"}},
                                   "traces.parms");
  if (c.trace_ahead)
    fixture::write_parms_replacing(dir, "traces.parms", {{"\n  set_num send_wg_inst 0\n", "\n  set_num send_wg_inst 2\n"}},
                                   "traces.parms");
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {c.traces, "traces.parms", {"200000", "test"}}, dir);
  fixture::expect_clean_end(r, {"is HUNG"}, " trace ended on both trace ending");
}

const std::string kStores = fixture::testdata("model/store_forward.zt");
const std::string kMtmsr = fixture::testdata("model/mtmsr_loop.zt");
const std::string kMisses = fixture::testdata("model/stream_l2.zt");
const std::string kOneStore = fixture::testdata("model/one_stwu.zt");
const std::string kHits = fixture::testdata("model/hit_loads.zt");
const std::string kStream = fixture::testdata("model/stream_up.zt");
const std::string kStrides = fixture::testdata("model/memory_stride.zt");
const std::string kSyncs = fixture::testdata("model/syncs_stores.zt");
const std::string kVectors = fixture::testdata("model/vector_mix.zt");
const std::string kL15 = fixture::testdata("model/stream_l15.zt");
const std::string kBranches = fixture::testdata("model/int_branch.zt");
const std::string kBankCalls = CORVANE_MODEL_TRACES "/bank_fetch_calls.zt";
const std::string kDrainMix = CORVANE_MODEL_TRACES "/drain_mix8_6.zt";

INSTANTIATE_TEST_SUITE_P(
    Programs, EndByTraces,
    testing::Values(
        // The short traces end within 2,000 cycles, the long one after 1.2 million.
        Case{"four_short_beside_long", "corvane.smt4", 4, "15",
             {fixture::program_trace("matrix-fp.zt"), kStores, kMtmsr, CORVANE_MODEL_TRACES "/int_branch_long.zt"}},
        // The longest trace ends 430,000 cycles after the short one.
        Case{"two_short_beside_lz", "corvane.smt", 2, "3", {kMtmsr, fixture::program_trace("lz.zt")}},
        // The misses' balance flushes on the wrong path past the short trace's end.
        Case{"two_misses_beside_interp", "corvane.smt", 2, "3", {fixture::program_trace("interp.zt"), kMisses}},
        Case{"four_misses_beside_interp", "corvane.smt4", 4, "15",
             {kMisses, fixture::program_trace("interp.zt"), kMisses, kMisses}},
        // The look-up's two ways of one line, on thread 0 and, with the short
        // trace first, on thread 3.
        Case{"three_interp_beside_one_store", "corvane.smt4", 4, "15",
             {fixture::program_trace("interp.zt"), fixture::program_trace("interp.zt"),
              fixture::program_trace("interp.zt"), kOneStore}},
        Case{"one_store_beside_three_interp", "corvane.smt4", 4, "15",
             {kOneStore, fixture::program_trace("interp.zt"), fixture::program_trace("interp.zt"),
              fixture::program_trace("interp.zt")}},
        // Delayed flushing: the balance flushes of the misses land after the
        // branch stage stopped at the short traces' last groups, on thread 0
        // enabled alone too.
        Case{"delayed_misses_beside_hits", "corvane.smt", 2, "3", {kMisses, kHits}, true},
        Case{"delayed_misses_beside_hits_thread_0", "corvane.smt", 2, "1", {kMisses, kHits}, true},
        Case{"delayed_stream_beside_strides", "corvane.smt", 2, "3", {kStream, kStrides}, true},
        Case{"delayed_four_streams", "corvane.smt4", 4, "15", {kMisses, kStream, kStrides, kSyncs}, true},
        Case{"delayed_eight_mixes", "corvane.smt8", 8, "255",
             {kVectors, kL15, kMisses, kStream, kStrides, kSyncs, kHits, kBranches}, true},
        // The trace ahead: traces of 2,102 and 2,652 instructions, whose last
        // instruction a wrong-path copy holds before fetch reaches it.
        Case{"trace_ahead_one_thread", "corvane.scroll.java", 1, "1", {kBankCalls}, false, true},
        Case{"trace_ahead_four_threads", "corvane.smt4", 4, "15", {kDrainMix, kBankCalls, kHits, kStores}, false, true},
        Case{"trace_ahead_eight_threads", "corvane.smt8", 8, "255",
             {kBankCalls, kDrainMix, kVectors, kL15, kMisses, kStream, kSyncs, kHits}, false, true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

const std::string kShort = fixture::testdata("model/stream_l15.zt");  // ends in the read-ahead at cycle 0
const std::string kLong = fixture::testdata("model/stream_up.zt");

struct ReportCase {
  const char* name;
  const char* program;
  std::vector<std::string> traces;  // one a thread
  const char* limit;
  bool by_traces;  // the limit lies past every trace's end
};

void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

// The final report's first line, " arch inst <count>  time <cycle>".
std::optional<std::string> report_head(const std::string& out) {
  const std::size_t at = out.find("\n arch inst ");
  if (at == std::string::npos) return std::nullopt;
  return fixture::find_line(out.substr(at + 1), " arch inst ");
}

class FinalReport : public testing::TestWithParam<ReportCase> {};

TEST_P(FinalReport, CoversTheRunToItsEndByTracesOrToTheLimit) {
  const ReportCase& c = GetParam();
  const int threads = static_cast<int>(c.traces.size());
  const fixture::ModelDirectory dir;
  write_by_traces(dir, threads, std::to_string((1 << threads) - 1));
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {c.traces, "traces.parms", {c.limit, "test"}}, dir);
  fixture::expect_clean_end(r, {"is HUNG"}, " trace ended on both trace ending");
  const std::optional<std::string> end = fixture::find_line(r.out, " trace ended on both trace ending");
  const std::optional<std::string> head = report_head(r.out);
  ASSERT_TRUE(end && head) << r.out;
  const double report_count = *fixture::report_figure(*head, " arch inst ");
  const double report_time = *fixture::report_figure(*head, "  time ");
  const double end_time = *fixture::report_figure(*end, " at time ");
  double total = 0;
  for (int t = 0; t < threads; ++t) {
    const std::string trace = " trace " + std::to_string(t);
    const std::optional<std::string> read_end = fixture::find_line(r.out, trace + " ended on read_inst returns false");
    ASSERT_TRUE(read_end.has_value()) << r.out;
    const double last = *fixture::report_figure(*read_end, " last arch inst ");
    total += last;
    const std::optional<double> completed = fixture::report_figure(r.out, trace + " lpar 0 completed arch");
    ASSERT_TRUE(completed.has_value()) << r.out;
    if (c.by_traces) EXPECT_EQ(*completed, last) << trace;
  }
  // One thread's end line shows its trace's last instruction, as ever; several
  // threads' the limit given.
  const std::string limit = threads == 1 ? std::to_string(static_cast<long long>(total)) : c.limit;
  EXPECT_THAT(*end, testing::HasSubstr(" max inst " + limit + " at time "));
  if (c.by_traces) {
    EXPECT_EQ(report_count, total);
    EXPECT_EQ(report_time, end_time);
  } else {
    EXPECT_GE(report_count, std::stod(c.limit));
    EXPECT_LT(report_count, total);
    EXPECT_LT(report_time, end_time);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FinalReport,
    testing::Values(ReportCase{"one_thread", "corvane.scroll.java", {kLong}, "1000000", true},
                    ReportCase{"two_threads", "corvane.smt", {kShort, kLong}, "1000000", true},
                    ReportCase{"two_threads_limit_first", "corvane.smt", {kShort, kLong}, "337", false},
                    ReportCase{"four_threads", "corvane.smt4", {kLong, kShort, kLong, kShort}, "1000000", true},
                    ReportCase{
                        "four_threads_limit_first", "corvane.smt4", {kLong, kShort, kLong, kShort}, "337", false},
                    ReportCase{"eight_threads",
                               "corvane.smt8",
                               {kShort, kLong, kLong, kShort, kLong, kLong, kLong, kLong},
                               "1000000",
                               true},
                    // The last trace to end closes with an instruction in a
                    // group of its own.
                    ReportCase{"one_thread_last_group_alone", "corvane.scroll.java", {kSyncs}, "1000000", true},
                    ReportCase{"two_threads_last_group_alone", "corvane.smt", {kShort, kSyncs}, "1000000", true},
                    ReportCase{"four_threads_last_group_alone",
                               "corvane.smt4",
                               {kShort, kSyncs, kShort, kShort},
                               "1000000",
                               true},
                    ReportCase{"eight_threads_last_group_alone",
                               "corvane.smt8",
                               {kSyncs, kShort, kShort, kShort, kShort, kShort, kShort, kShort},
                               "1000000",
                               true}),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

}  // namespace
