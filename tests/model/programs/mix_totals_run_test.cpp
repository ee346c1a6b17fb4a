// The instruction-mix tables of the final report against the completion
// stacks: each thread's "*Total" row holds the stack's instructions and its
// "Total" row the stack's internal operations. The runs complete groups that
// reach past a trace's end (the branch the feed puts behind the trace's last
// instruction and, with the ideal parameter files, the wrong-path filler
// behind it), on every thread count, and a group of a misaligned access run
// again as several operations with one id. The tables counted the ring slots
// of the filler's ids as instructions (10,003 of a 10,000-instruction trace)
// and the stacks the filler's operations; counting a group as many ids as it
// has operations counted instructions before they completed and later counted
// one of them again. A synchronising operation that flushes the younger
// members of its own group (stwcx_flushed_release_4's lwsync, once a pass)
// leaves the group's last id on them; they complete again in later groups, and
// the group's count point took the mark back over them: the tables counted a
// blr a pass twice (630 of 600 instructions).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

struct Case {
  const char* name;
  const char* program;
  const char* parms;
  const char* limit;
  std::vector<const char*> traces;  // in the build's testdata/programs
  bool hand_made = false;           // the traces are testdata/model's instead
  // The stacks count every operation of a misaligned access's sequence, the
  // tables its instruction's record once.
  bool misaligned_sequence = false;
  bool made = false;  // the traces are made by the build from testdata/model's listings
  // The stacks also count the group members that a synchronising operation of
  // the group flushed, which complete again in later groups; the tables count
  // their instructions once.
  bool refetched_members = false;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The count of a mix table's total row nearest before `at`.
long long total_before(const std::string& report, std::size_t at, const std::string& row) {
  const std::size_t found = report.rfind(row, at);
  return found == std::string::npos ? -1 : std::atoll(report.c_str() + found + row.size());
}

class MixTotals : public testing::TestWithParam<Case> {};

TEST_P(MixTotals, HoldTheStacksInstructionsAndOperations) {
  const Case& c = GetParam();
  std::vector<std::string> traces;
  for (const char* t : c.traces)
    traces.push_back(c.made        ? std::string(CORVANE_MODEL_TRACES) + "/" + t
                     : c.hand_made ? fixture::testdata(std::string("model/") + t)
                                   : fixture::program_trace(t));
  const fixture::ModelDirectory dir;
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, c.parms, {c.limit, "test"}}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = programs::last_report(r.out);
  const std::vector<programs::CmplStack> stacks = programs::completion_stacks(report);
  ASSERT_EQ(stacks.size(), traces.size() == 1 ? 1 : traces.size() + 1);
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    const programs::CmplStack& s = stacks[i];
    SCOPED_TRACE(i == traces.size() ? "combined stack" : "stack of thread " + std::to_string(i));
    ASSERT_GT(s.instructions, 0);
    EXPECT_EQ(total_before(report, s.at, "|          *Total |"), s.instructions) << "architected mix";
    const long long operations = total_before(report, s.at, "|           Total |");
    if (c.misaligned_sequence || c.refetched_members)
      EXPECT_LE(operations, s.operations) << "internal-operation mix";
    else
      EXPECT_EQ(operations, s.operations) << "internal-operation mix";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MixTotals,
    testing::Values(
        Case{"one_trace_end", "corvane.scroll.java", "model1.ideal.parms", "20000", {"sort-search-10k.zt"}},
        Case{"two_trace_end", "corvane.smt", "model2.ideal.parms", "20000", {"sort-search-10k.zt", "lz-10k.zt"}},
        Case{"four_trace_end",
            "corvane.smt4",
            "model4.ideal.parms",
            "20000",
            {"dependent_adds.zt", "int_fadd.zt", "one_stwu.zt", "syncs_stores.zt"},
            true},
        Case{"four_misaligned_sequence",
            "corvane.smt4",
            "model4.ideal.parms",
            "480000",
            {"sort-search.zt", "matrix-fp.zt", "lz.zt", "interp.zt"},
            false,
            true},
        Case{"one_sync_flushing_its_group",
            "corvane.scroll.java",
            "model1.parms",
            "20000",
            {"stwcx_flushed_release_4.zt"},
            false,
            false,
            true,
            true},
        Case{"eight_sync_flushing_its_group",
            "corvane.smt8",
            "model8.parms",
            "1000000",
            {"stwcx_flushed_release_0.zt", "stwcx_flushed_release_1.zt", "stwcx_flushed_release_2.zt",
             "stwcx_flushed_release_3.zt", "stwcx_flushed_release_4.zt", "stwcx_flushed_release_5.zt",
             "stwcx_flushed_release_6.zt", "stwcx_flushed_release_7.zt"},
            false,
            false,
            true,
            true},
        Case{"eight_trace_end",
            "corvane.smt8",
            "model8.ideal.parms",
            "80000",
            {"sort-search-10k.zt", "sort-search-10k.zt", "sort-search-10k.zt", "sort-search-10k.zt",
             "sort-search-10k.zt", "sort-search-10k.zt", "sort-search-10k.zt", "sort-search-10k.zt"}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
