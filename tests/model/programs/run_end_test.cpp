// How the one-thread program's run ends on input that starves fetch or ends
// near the limit: a trace with nothing to fetch and read-ahead values that
// cannot feed fetch are refused by name instead of hanging, the run ends at
// the smaller of the user's limit and the trace's end, the report counts only
// the trace's instructions, and a trace cut mid-run ends as quickly as a whole
// one. The ctest timeout of these cases turns a hang into a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using fixture::ModelRun;

using fixture::slurp;

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string hand_made(const std::string& trace) { return fixture::testdata("model/" + trace + ".zt"); }

ModelRun run(const std::string& trace, const std::string& parms, const std::string& limit,
             const fixture::ModelDirectory& dir) {
  return fixture::run_model(fixture::program("corvane.scroll.java"), {{trace}, parms, {limit, "test"}}, dir);
}

// An edit of the shipped parameter file: the line that sets `name` replaced by
// `line` (removed when `line` is empty), or `line` added at the top of the
// parameter's block when no line sets it.
struct Edit {
  std::string name, block, line;
};

// The shipped parameter file with the edits, written as edited.parms.
std::string edited_parms(const fixture::ModelDirectory& dir, const std::vector<Edit>& edits) {
  std::string text = slurp(dir.path("model1.ideal.parms"));
  for (const Edit& e : edits) {
    const std::regex setting("\\n[ \\t]*set_num " + e.name + " [^\\n]*");
    std::smatch m;
    if (std::regex_search(text, m, setting)) {
      text.replace(static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.length(0)),
                   e.line.empty() ? "" : "\n  " + e.line);
      continue;
    }
    const std::string header = "\nbegin_type " + e.block + " ";
    const std::size_t block = text.find(header);
    EXPECT_NE(block, std::string::npos) << e.block;
    text.insert(text.find('\n', block + 1), "\n  " + e.line);
  }
  write(dir.path("edited.parms"), text);
  return "edited.parms";
}

// The report's completed figures: "arch inst N" and "completed arch A int M".
struct Completed {
  long long arch_inst = -1, arch = -1, ops = -1;
};

Completed completed(const std::string& out) {
  Completed c;
  if (const auto line = fixture::find_line(out, "\n arch inst "))
    std::sscanf(line->c_str(), " arch inst %lld", &c.arch_inst);
  if (const auto line = fixture::find_line(out, " trace 0 lpar "))
    std::sscanf(line->c_str(), " trace 0 lpar %*d completed arch %lld int %lld", &c.arch, &c.ops);
  return c;
}

// --- Nothing to fetch: refused by name, never a hang --------------------------

TEST(RunEnd, ATraceWithoutInstructionsIsRefusedNamingIt) {
  const fixture::ModelDirectory dir;
  const std::string whole = slurp(hand_made("int_branch"));
  // The trace's two file headers take its first 109 bytes.
  write(dir.path("empty.zt"), "");
  write(dir.path("headers.zt"), whole.substr(0, 109));
  for (const std::string& trace : {dir.path("empty.zt"), dir.path("headers.zt"), std::string("/dev/null")}) {
    const ModelRun r = run(trace, "model1.ideal.parms", "4999", dir);
    EXPECT_EQ(r.status, 1) << trace << "\n" << r.err;
    EXPECT_NE(r.err.find("ERROR: trace " + trace + " of thread 0 holds no instructions\n"), std::string::npos)
        << trace << "\n" << r.err;
    EXPECT_EQ(fixture::find_line(r.out, "CPI"), std::nullopt) << trace << ": no report of nothing";
  }
  // One byte short of the headers is a damaged trace: its reader stops the run
  // at start-up (its message is the reader's).
  write(dir.path("cut.zt"), whole.substr(0, 108));
  const ModelRun cut = run(dir.path("cut.zt"), "model1.ideal.parms", "4999", dir);
  EXPECT_EQ(cut.status, 1) << cut.err;
  EXPECT_EQ(fixture::find_line(cut.out, "CPI"), std::nullopt);
  // The same headers with the records after them run.
  const ModelRun whole_run = run(hand_made("int_branch"), "model1.ideal.parms", "1", dir);
  EXPECT_EQ(whole_run.status, 0) << whole_run.err;
  EXPECT_EQ(whole_run.err.find("holds no instructions"), std::string::npos);
}

struct Refusal {
  std::string name;         // the case
  std::vector<Edit> edits;  // of the shipped file
  std::string error;        // the start of the refusal on standard error; empty: the run works
};

class ReadAhead : public ::testing::TestWithParam<Refusal> {};

TEST_P(ReadAhead, OutsideOneFetchGroupToHalfTheRingOrWithNothingToFetchIsRefusedAtStartUp) {
  const Refusal& c = GetParam();
  const fixture::ModelDirectory dir;
  const ModelRun r = run(hand_made("int_branch"), edited_parms(dir, c.edits), "4999", dir);
  if (c.error.empty()) {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(completed(r.out).arch_inst, 4999);
    return;
  }
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("CPI"), std::string::npos);
}

Edit read_ahead(const std::string& value) {
  return {"correct_path_adv", "Stat", value.empty() ? "" : "set_num correct_path_adv " + value};
}

const Edit kEndByTraces{"end_of_trace_option", "Stat", "set_num end_of_trace_option 1"};
const Edit kThreadZeroFetches{"ifetcher_thread_enable", "Mapper", "set_num ifetcher_thread_enable 1"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadAhead,
    ::testing::Values(
        // One fetch group is 8 instructions in the shipped file.
        Refusal{"adv_0", {read_ahead("0")}, " correct_path_adv = 0 ??? "},
        Refusal{"adv_minus_1", {read_ahead("-1")}, " correct_path_adv = -1 ??? "},
        Refusal{"adv_4", {read_ahead("4")}, " correct_path_adv = 4 ??? "},
        Refusal{"adv_7", {read_ahead("7")}, " correct_path_adv = 7 ??? "},
        Refusal{"adv_8", {read_ahead("8")}, ""},
        Refusal{"adv_missing", {read_ahead("")}, ""},  // the default runs
        // Half the ring of 2000 records at most.
        Refusal{"adv_1000", {read_ahead("1000")}, ""},
        Refusal{"adv_1001", {read_ahead("1001")}, " correct_path_adv = 1001 ??? the read-ahead fills at most half"},
        // The end by traces with the one thread not enabled, then enabled.
        Refusal{"no_thread_enabled", {kEndByTraces}, " end_of_trace_option = 1 ??? "},
        Refusal{"thread_0_enabled", {kEndByTraces, kThreadZeroFetches}, ""}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// --- The limit near the trace's end, and the count at the trace's end ---------

TEST(RunEnd, TheRunEndsAtTheSmallerOfTheLimitAndTheTracesEnd) {
  struct Case {
    std::string trace, limit;
    long long low, high;  // the completed instructions the report may show: a whole group past the limit
  };
  // int_branch with limit 1: the drain after the report dispatches on past the
  // statistics step's end, and the issue queue's per-cycle quad tally is not
  // checked then.
  for (const Case& c : {Case{"dependent_adds", "1", 1, 8}, Case{"int_branch", "1", 1, 8},
                        Case{"int_branch", "3990", 3990, 3997}, Case{"int_branch", "4999", 4999, 4999},
                        Case{"dependent_adds", "5000", 1000, 1000}}) {
    const fixture::ModelDirectory dir;
    const ModelRun r = run(hand_made(c.trace), "model1.ideal.parms", c.limit, dir);
    EXPECT_EQ(r.status, 0) << c.trace << " " << c.limit << "\n" << r.err;
    const Completed n = completed(r.out);
    EXPECT_GE(n.arch_inst, c.low) << c.trace << " " << c.limit;
    EXPECT_LE(n.arch_inst, c.high) << c.trace << " " << c.limit;
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << c.trace << " " << c.limit << ": the drain\n" << r.err;
  }
}

TEST(RunEnd, TheReportCountsOnlyTheTracesInstructions) {
  // The branch that ends the trace completes with its last add.
  for (const char* trace : {"dependent_adds", "independent_adds"}) {
    const fixture::ModelDirectory dir;
    const ModelRun r = run(hand_made(trace), "model1.ideal.parms", "1000", dir);
    ASSERT_EQ(r.status, 0) << trace << "\n" << r.err;
    const Completed n = completed(r.out);
    EXPECT_EQ(n.arch_inst, 1000) << trace;
    EXPECT_EQ(n.arch, 1000) << trace;
    EXPECT_EQ(n.ops, 1000) << trace;
  }
}

TEST(RunEnd, ATraceCutMidRunEndsWithItsInstructions) {
  // 5143 bytes hold the first 839 adds: the first wrong-path group completes
  // at the end and must not count the whole ring's id space.
  const fixture::ModelDirectory dir;
  write(dir.path("dep839.zt"), slurp(hand_made("dependent_adds")).substr(0, 5143));
  const ModelRun r = run(dir.path("dep839.zt"), "model1.ideal.parms", "1000", dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(completed(r.out).arch_inst, 839);
}

}  // namespace
