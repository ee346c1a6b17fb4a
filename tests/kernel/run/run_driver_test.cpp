// End-to-end runs of the model programs of the one-, two- and eight-thread
// builds, with test-only root methods, on the traces and parameter files of
// testdata/run.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using fixture::count_of;
using fixture::ModelRun;

struct Run {
  const char* program;
  const char* parms;
  const char* trace;  // a file of testdata/run, once per thread
  int threads;
  // The arguments go by position: after these two come the progress interval and the warm-up
  // count, so a test that sets the warm-up count must give an interval too. An empty list leaves
  // out even the limit.
  std::vector<std::string> driver;  // limit, workload description, ...
};

// The program is not part of the command; it goes to run_model on its own.
fixture::ModelCommand command(const Run& r) {
  return {std::vector<std::string>(r.threads, fixture::testdata(std::string("run/") + r.trace)),
          fixture::testdata(std::string("run/") + r.parms), r.driver};
}

ModelRun start(const Run& r) { return fixture::run_model(r.program, command(r)); }

// Reads the number right after the first occurrence of the text. A missing text gives -1, which no
// time printed by a run equals, so callers can test for it; text followed by no number makes
// std::stod throw.
double time_after(const std::string& text, const std::string& before) {
  const std::size_t at = text.find(before);
  return at == std::string::npos ? -1.0 : std::stod(text.substr(at + before.size()));
}

// --- Runs that end -----------------------------------------------------------

struct EndCase {
  const char* name;
  Run run;
  // It must include the blank before the time, and it names the limit, so a run that ends for
  // another reason or at another count does not match.
  const char* message;  // the end message up to its time
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class RunEnds : public testing::TestWithParam<EndCase> {};

TEST_P(RunEnds, EndsDrainsAndExitsZero) {
  const EndCase& c = GetParam();
  const ModelRun r = start(c.run);
  ASSERT_EQ(r.status, 0) << r.err;
  const double end = time_after(r.out, c.message);
  // Also catches a missing end message, for which time_after gives -1.
  ASSERT_GT(end, 0.0) << r.out;
  EXPECT_EQ(count_of(r.out, " trace ended on"), 1);
  // The model runs on for 500 cycles after the end message to drain. The final time comes from the
  // exit handler of the test's root methods, on standard error, while the end message is on
  // standard output.
  EXPECT_DOUBLE_EQ(time_after(r.err, " final time "), end + 500.0);
}

// The first three cases end on the instruction limit. The last has a limit of 100000 that does not
// end it: both copies of the short trace run out first, and the message still quotes the limit.
INSTANTIATE_TEST_SUITE_P(
    EndTests, RunEnds,
    testing::Values(
        EndCase{"thread0", {RUN_PROGRAM_T1, "thread0.parms", "loop.zt", 1, {"1000", "test"}},
                " trace ended on max inst 1000 at time "},
        EndCase{"thread1", {RUN_PROGRAM_T2, "thread1.parms", "loop.zt", 2, {"1000", "test"}},
                " trace ended on max inst 1000 at time "},
        EndCase{"all_threads", {RUN_PROGRAM_T8, "all_threads.parms", "loop.zt", 8, {"3000", "test"}},
                " trace ended on max inst 3000 at time "},
        EndCase{"every_trace", {RUN_PROGRAM_T2, "trace_end.parms", "short.zt", 2, {"100000", "test"}},
                " trace ended on both trace ending, max inst 100000 at time "}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST(RunDriver, WarmUpCountAddsToTheLimit) {
  // The interval of 1000000 lies far beyond the run and is there only to reach the fourth
  // position. The run then ends at 1000 + 200 = 1200.
  const ModelRun r = start({RUN_PROGRAM_T1, "thread0.parms", "loop.zt", 1, {"1000", "test", "1000000", "200"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(" max_inst 1200 zero_count 200 \n"), std::string::npos);
  EXPECT_NE(r.out.find(" trace ended on max inst 1200 at time "), std::string::npos) << r.out;
}

// The completed counts of the progress lines of a run.
std::vector<int> progress_counts(const std::string& err) {
  // Matches a pair of lines: the total with its time, then one entry for each trace. Each entry
  // begins and ends with a blank, hence the two blanks between neighbours. Group 1 is the total
  // over the threads.
  const std::regex line(" arch inst (\\d+)  time [0-9.]+ \n( trace \\d completed arch \\d+ )+\n");
  std::vector<int> counts;
  for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it)
    counts.push_back(std::stoi((*it)[1]));
  return counts;
}

TEST(RunDriver, PrintsAProgressLineAtEachReportPoint) {
  const ModelRun r = start({RUN_PROGRAM_T2, "thread1.parms", "loop.zt", 2, {"1200", "test", "500"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The first total at or above 500 is 32 cycles * 16 = 512, shared equally by the two threads.
  EXPECT_NE(r.err.find(" arch inst 512  time 32.000000 \n trace 0 completed arch 256  trace 1 completed arch 256 \n"), std::string::npos);
  // Two threads complete 16 instructions a cycle: the count passes 500, 1000,
  // 1500 and 2000 before thread 1 reaches 1200.
  const std::vector<int> counts = progress_counts(r.err);
  // At the limit thread 1 has 1200 and both threads together 2400, so the point at 2500 is not
  // reached and there is no fifth line.
  ASSERT_EQ(counts.size(), 4u) << r.err;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    // A point is noticed only at the end of the cycle that passes it, so a total may lie up to 15
    // above it: 512, 1008, 1504 and 2000 for the four points.
    EXPECT_GE(counts[i], 500 * static_cast<int>(i + 1));
    EXPECT_LT(counts[i], 500 * static_cast<int>(i + 1) + 16);
  }
}

TEST(RunDriver, PrintsOneProgressLineACycleWhenTheCountRunsAhead) {
  // Eight instructions a cycle against an interval of 1.
  const ModelRun r = start({RUN_PROGRAM_T1, "thread0.parms", "loop.zt", 1, {"40", "test", "1"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each cycle passes eight report points but prints one line, and the points passed over are not
  // made up later. The limit of 40 takes 40 / 8 = 5 cycles, and the last of them still reports.
  EXPECT_EQ(progress_counts(r.err), (std::vector<int>{8, 16, 24, 32, 40}));
}

// The START lines of the root agents, in order.
std::vector<std::string> start_order(const std::string& err) {
  // Group 1 is the printed agent name and group 2 its one-digit thread number; joined they give
  // entries such as "fetch1".
  const std::regex line("  SMT START (\\w+) i (\\d) \n");
  std::vector<std::string> order;
  for (std::sregex_iterator it(err.begin(), err.end(), line), end; it != end; ++it)
    order.push_back((*it)[1].str() + (*it)[2].str());
  return order;
}

TEST(RunDriver, StartsTheRootAgentsKindByKind) {
  const ModelRun r = start({RUN_PROGRAM_T2, "thread1.parms", "loop.zt", 2, {"10", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // Both threads' agents of one kind start before the next kind begins, not all agents of thread 0
  // first. The names are as printed, cut to five letters.
  EXPECT_EQ(start_order(r.err),
            (std::vector<std::string>{"stage0", "stage1", "fetch0", "fetch1", "btcal0", "btcal1", "decod0", "decod1"}));
}

TEST(RunDriver, DecodeBeforeFetchStartsDecodeAfterStage) {
  const ModelRun r = start({RUN_PROGRAM_T1, "decode_first.parms", "loop.zt", 1, {"10", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // Only decode moves: fetch and btcal keep their order behind it.
  EXPECT_EQ(start_order(r.err), (std::vector<std::string>{"stage0", "decod0", "fetch0", "btcal0"}));
}

// The test fetch method asks at time 20 to fetch again from 40 records back.
TEST(RunDriver, RepositioningMovesTheHeadAndRefillsTheDecodeBuffer) {
  const ModelRun r = start({RUN_PROGRAM_T1, "thread0.parms", "loop.zt", 1, {"1000", "reposition"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The match points into r.err, which must stay alive and unchanged while m is used.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex(" asked resolve (\\d+)\n"))) << r.err;
  // One cycle after the request the driver has set resolve back to 0, and the instruction at the
  // buffer's fetch address has the very id asked for. That id is taken from the run's own output,
  // so the test does not depend on where the head stood at time 20.
  EXPECT_NE(r.err.find(" repositioned resolve 0 wrong_guess 0 first id " + m[1].str() + "\n"), std::string::npos)
      << r.err;
  // The 40 records fetched twice do not bring the end forward: the fetch method counts a record
  // only if its arch_id is above the completed count.
  EXPECT_NE(r.out.find(" trace ended on max inst 1000 at time "), std::string::npos);
}

TEST(RunDriver, RepositioningToAWrongPathTargetFillsTheBufferWithFillers) {
  // The description holds both "reposition" and "wrongpath"; the fetch method looks for each as a
  // substring.
  const ModelRun r = start({RUN_PROGRAM_T1, "thread0.parms", "loop.zt", 1, {"1000", "reposition_wrongpath"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // For a wrong-path target the driver sets wrong_guess to 1, and the first filler's id is one
  // below the target.
  EXPECT_NE(r.err.find(" asked resolve 800000001\n repositioned resolve 0 wrong_guess 1 first id 800000000\n"),
            std::string::npos)
      << r.err;
}

// count_thread 3 never ends the run by the count: it runs to the end of the
// trace, far past the limit. The statistics restart at the repositioning
// whose group reaches the warm-up count.
TEST(RunDriver, CountByInstructionEndsOnlyAtTheTraceEnd) {
  const ModelRun r =
      start({RUN_PROGRAM_T1, "count_by_instruction.parms", "loop.zt", 1, {"100", "reposition", "1000000", "50"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // The position of this heading is the reference for the checks below, which place the other
  // output before or after it.
  const std::size_t reset = r.out.find("\nReset stats - Instruction mix before reset:\nk=0, this is the print_imix\n");
  ASSERT_NE(reset, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("No instructions counted.\n", reset), std::string::npos) << r.out;
  // The reset point: an interval report, the mix, then the counters cleared.
  EXPECT_LT(r.out.find(" arch inst 160  time 20.000000 \n trace 0 lpar 0 completed arch 160 int 0 \n"), reset);
  // Time 20 is when the fetch method asks for the repositioning. At eight instructions a cycle the
  // warm-up count of 50 was passed in cycle 7 (56), yet the statistics restart only here, at 160.
  const std::size_t zero = r.out.find("ZERO STATS at 20.000000 new time is 0.0000\n");
  EXPECT_TRUE(zero != std::string::npos && zero > reset) << r.out;
  EXPECT_GT(r.out.find(" trace ended on both trace ending, max inst 4096 at time "), reset) << r.out;
}

TEST(RunDriver, TraceDebugWindowSwitchesBothKindsOfPrints) {
  const ModelRun r = start({RUN_PROGRAM_T1, "trace_debug.parms", "loop.zt", 1, {"100", "test"}});
  ASSERT_EQ(r.status, 0);
  std::size_t at = 0;
  for (const char* line : {"QUILLON DEBUG - on time 3.000000.\n", "ZARAVI DEBUG - on time 3.000000.\n",
                           "QUILLON DEBUG - off time 6.000000.\n", "ZARAVI DEBUG - off time 6.000000.\n"}) {
    // Each search starts at the previous match, so the four lines must come in this order. As
    // neighbours in the list differ, a line cannot match itself again.
    at = r.err.find(line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }
}

// The id file heads the stream.
TEST(RunDriver, ViewerStreamOpensAndClosesWithItsWindow) {
  // Declared here, not left to start(), because the stream is read from this directory after the
  // run.
  const fixture::ModelDirectory dir;
  dir.add_file(fixture::testdata("run/zel.id"));
  const ModelRun r = fixture::run_model(RUN_PROGRAM_T1, command({RUN_PROGRAM_T1, "viewer.parms", "loop.zt", 1, {"1000", "test"}}), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Java Scrolling Init - scroll off.\n"), std::string::npos);
  EXPECT_NE(r.err.find("Java Scrolling - scroll on time 5.000000.\n"), std::string::npos);
  EXPECT_NE(r.err.find("Java Scrolling - scroll off time 40.000000.\n"), std::string::npos);
  // The text matches the "on" and "off" lines but not the "Init" line, so 2 means that the window
  // opened once and closed once.
  EXPECT_EQ(count_of(r.err, "Java Scrolling - scroll"), 2);
  // The stream: a zero byte, the id file's size (big-endian), the id file, then records.
  std::ifstream stream(dir.path("run_test.pipe"), std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  const std::string ids = "corvane run driver test ids\n";
  // Strictly greater: at least one byte of records must follow the five leading bytes and the ids.
  ASSERT_GT(bytes.size(), 5 + ids.size());
  // The explicit length 4 keeps the zero bytes, at which a plain C string would end. The ids are
  // 28 bytes long, so the size is 0, 0, 0, 28 and its last byte alone is enough to build it.
  EXPECT_EQ(bytes.substr(0, 5), std::string("\0\0\0\0", 4) + static_cast<char>(ids.size()));
  EXPECT_EQ(bytes.substr(5, ids.size()), ids);
}

TEST(RunDriver, SegmentationFaultIsReportedWithStatusOne) {
  const ModelRun r = start({RUN_PROGRAM_T1, "thread0.parms", "loop.zt", 1, {"1000", "segfault"}});
  // The signal is caught and turned into an ordinary exit; the report must stand on both output
  // streams.
  EXPECT_EQ(r.status, 1);
  const std::string lines =
      "FATAL INTERNAL ERROR: zel based segfault time 5.000000.\n\nSEGFAULT: Signal 11 received time 5.000000\n\n";
  EXPECT_NE(r.err.find(lines), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(lines), std::string::npos) << r.out;
}

// --- Runs that stop at start-up ----------------------------------------------

struct StopCase {
  const char* name;
  Run run;
  std::vector<std::string> messages;  // on standard error, in this order
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class RunStops : public testing::TestWithParam<StopCase> {};

TEST_P(RunStops, WithItsMessagesAndStatusOne) {
  const StopCase& c = GetParam();
  const ModelRun r = start(c.run);
  EXPECT_EQ(r.status, 1);
  fixture::expect_in_order(r.err, c.messages);
  // No root agent may have started: the stop has to come before the first cycle.
  EXPECT_EQ(r.err.find("SMT START"), std::string::npos);
}

// Traces are numbered from 0, so " trace 1  ? " is the second trace on the one-thread build and "
// trace 8  ? " the ninth on the eight-thread build. "1k" shows that a number followed by other
// characters is refused, not read as 1.
INSTANTIATE_TEST_SUITE_P(
    StartUpErrors, RunStops,
    testing::Values(
        StopCase{"bad_sentinel",
                 {RUN_PROGRAM_T1, "bad_sentinel.parms", "loop.zt", 1, {"1000", "test"}},
                 {"ERROR stat structure in T code and Cpp mismatch, value 3/7\n"}},
        StopCase{"limit_not_a_number",
                 {RUN_PROGRAM_T1, "thread0.parms", "loop.zt", 1, {"1k", "test"}},
                 {"The instruction limit \"1k\" is not a number", "Usage: "}},
        StopCase{"interval_not_a_number",
                 {RUN_PROGRAM_T1, "thread0.parms", "loop.zt", 1, {"1000", "test", "often"}},
                 {"The progress interval \"often\" is not a number", "Usage: "}},
        StopCase{"no_limit", {RUN_PROGRAM_T1, "thread0.parms", "loop.zt", 1, {}}, {"Usage: "}},
        StopCase{"argument_after_the_warm_up_count",
                 {RUN_PROGRAM_T1, "thread0.parms", "loop.zt", 1, {"1000", "test", "100", "10", "more"}},
                 {"The driver argument \"more\" after the warm-up count is one too many\n", "Usage: "}},
        StopCase{"more_traces_than_the_file_runs",
                 {RUN_PROGRAM_T2, "thread0.parms", "loop.zt", 2, {"1000", "test"}},
                 {"number_of_traces 1 runs as many traces; 2 are given on the command line\n"}},
        StopCase{"more_traces_than_threads",
                 {RUN_PROGRAM_T1, "thread1.parms", "loop.zt", 2, {"1000", "test"}},
                 {" in1 SMT INSTANTIATE i 1 \n", " trace 1  ? \n",
                  "number_of_traces 2 is more than the 1 hardware threads of this build\n"}},
        StopCase{"fewer_traces_than_threads",
                 {RUN_PROGRAM_T2, "thread1.parms", "loop.zt", 1, {"1000", "test"}},
                 {" in1 SMT INSTANTIATE i 1 \n",
                  "number_of_traces 2 needs as many traces on the command line; 1 given\n"}},
        StopCase{"nine_traces",
                 {RUN_PROGRAM_T8, "nine_threads.parms", "loop.zt", 8, {"1000", "test"}},
                 {" in0 SMT INSTANTIATE i 7 \n", " trace 8  ? \n"}},
        StopCase{"no_statistics_instance",
                 {RUN_PROGRAM_T1, "no_out.parms", "loop.zt", 1, {"1000", "test"}},
                 {"The parameter file creates no instance \"OUT\", which the run needs\n"}},
        StopCase{"no_fetch_unit_instance",
                 {RUN_PROGRAM_T1, "no_ifu.parms", "loop.zt", 1, {"1000", "test"}},
                 {"The parameter file creates no instance \"IFU\", which the run needs\n"}}),
    [](const testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
