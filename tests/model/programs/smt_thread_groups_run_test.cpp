// The thread groups of rename (trace_grup_alg, GPRs) and of the vector-scalar
// side (trace_grup_alg_vsx, FPRs) on the multi-thread programs. The
// four-thread core casts no architected value out of a rename pool half, so a
// half holds every register its threads have written: with all four threads
// in one group the GPR half (112 entries, 32 GPRs a thread) or the FPR half
// (172 entries, 64 FPRs a thread) filled for good and the run hung at the
// watchdog. The four-thread program now refuses such a grouping at start-up;
// two threads a group run. The two- and eight-thread finishes cast values out
// to the SAR, so their rename halves hold any grouping, but two other bounds
// hold there: the eight-thread fetch choice offers the fetch slot to the
// first four threads of a fetch group only (all eight in group 0 left threads
// 4 to 7 without a completed instruction, and hung the end by traces), and
// the parameter file's dispatch-slot tables serve each slot to one thread
// group (a rule changed alone stopped the run at the first write, "GPR
// slot_grup[3].trace_g 1 != trace_g 0"). Both are refused before any fetch,
// on the one-thread program too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kGprRefusal =
    " trace_grup_alg = 0 ??? it puts 4 threads in thread group 0; a group's 112 GPR rename entries hold the 32 "
    "architected GPRs of at most 3 threads, and the four-thread core casts none of them out";
constexpr const char* kFetchRefusal =
    " trace_grup_alg_ifu = 0 ??? it puts thread 4 in fetch group 0 behind 4 other threads; the eight-thread fetch "
    "choice offers the fetch slot to the first 4 threads of a group only, so the thread would never fetch";
// Thread 1's decode group takes the slots of fetch group 1, which serve
// thread group 1 on both sides.
constexpr const char* kTwoGprSlotRefusal =
    " trace_grup_alg = 0 ??? it puts thread 1 in thread group 0, but position 0 of its decode group (fetch group 1, "
    "trace_grup_alg_ifu = 1) takes dispatch slot 3 (grup_slot[1][0].slot), which slot_grup[3].trace_grup_slot gives "
    "thread group 1";
constexpr const char* kEightGprSlotRefusal =
    " trace_grup_alg = 0 ??? it puts thread 1 in thread group 0, but position 0 of its decode group (fetch group 1, "
    "trace_grup_alg_ifu = 2) takes dispatch slot 3 (grup_slot[1][0].slot), which slot_grup[3].trace_grup_slot gives "
    "thread group 1";
constexpr const char* kFprRefusal =
    " trace_grup_alg_vsx = 0 ??? it puts 4 threads in thread group 0; a group's 172 FPR rename entries hold the 64 "
    "architected FPRs of at most 2 threads, and the four-thread core casts none of them out";

struct Case {
  const char* name;
  const char* program;
  int threads;
  int gpr_rule, fpr_rule, decode_rule;  // trace_grup_alg, trace_grup_alg_vsx, trace_grup_alg_ifu
  bool fpr_writes;        // every thread on the trace that writes all 32 FPRs, else a mix of real programs
  const char* refusal;    // the start-up line of a refused grouping, nullptr when the run ends normally
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ThreadGroups : public testing::TestWithParam<Case> {};

TEST_P(ThreadGroups, RefusedAtStartOrRunToTheLimit) {
  const Case& c = GetParam();
  const std::vector<std::string> traces =
      c.fpr_writes ? std::vector<std::string>(c.threads, fixture::testdata("model/fpr_writes.zt"))
                   : fixture::program_mix(c.threads, {"sort-search.zt", "matrix-fp.zt", "lz.zt", "interp.zt"});
  const fixture::ModelDirectory dir;
  const std::string base = "model" + std::to_string(c.threads) + ".parms";
  fixture::write_parms_with(dir, "groups.parms",
                            "begin_type Stat stat\n  set_num trace_grup_alg " + std::to_string(c.gpr_rule) +
                                "\n  set_num trace_grup_alg_vsx " + std::to_string(c.fpr_rule) +
                                "\n  set_num trace_grup_alg_ifu " + std::to_string(c.decode_rule) + "\nend_type\n",
                            base);
  fixture::RunControl control;
  control.timeout_seconds = 120;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "groups.parms", {"5000", "test"}}, dir, control);
  EXPECT_THAT(r.out, Not(HasSubstr("is HUNG")));
  if (c.refusal != nullptr) return fixture::expect_refused_at_start(r, c.refusal);
  fixture::expect_clean_end(r, {"???"}, " trace ended on max inst 5000 at time ");
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Groupings, ThreadGroups,
    testing::Values(
        // Four threads: all in one GPR group, one FPR group, or both.
        Case{"four_all_in_group_0", "corvane.smt4", 4, 0, 0, 0, false, kGprRefusal},
        Case{"four_gpr_group_0", "corvane.smt4", 4, 0, 2, 2, false, kGprRefusal},
        Case{"four_fpr_group_0", "corvane.smt4", 4, 2, 0, 2, true, kFprRefusal},
        Case{"four_fpr_group_0_real", "corvane.smt4", 4, 2, 0, 2, false, kFprRefusal},
        // Four threads, two a group: every rule that splits them runs, also
        // with all threads in decode group 0 (one decode-first thread, no
        // group in its choice).
        Case{"four_odd_threads", "corvane.smt4", 4, 2, 2, 2, false, nullptr},
        Case{"four_odd_threads_fpr_writes", "corvane.smt4", 4, 2, 2, 2, true, nullptr},
        Case{"four_upper_half", "corvane.smt4", 4, 1, 1, 1, false, nullptr},
        Case{"four_threads_2_3", "corvane.smt4", 4, 3, 3, 3, false, nullptr},
        Case{"four_pairs", "corvane.smt4", 4, 4, 4, 4, true, nullptr},
        Case{"four_decode_group_0", "corvane.smt4", 4, 2, 2, 0, false, nullptr},
        // Two threads: all in group 0 runs, as does the shipped grouping; a
        // rename or vector-scalar rule changed alone disagrees with the slot
        // tables.
        Case{"two_all_in_group_0", "corvane.smt", 2, 0, 0, 0, false, nullptr},
        Case{"two_all_in_group_0_fpr_writes", "corvane.smt", 2, 0, 0, 0, true, nullptr},
        Case{"two_upper_half", "corvane.smt", 2, 1, 1, 1, true, nullptr},
        Case{"two_gpr_group_0_alone", "corvane.smt", 2, 0, 1, 1, false, kTwoGprSlotRefusal},
        Case{"two_fpr_group_0_alone", "corvane.smt", 2, 1, 0, 1, true,
             " trace_grup_alg_vsx = 0 ??? it puts thread 1 in thread group 0, but position 0 of its decode group "
             "(fetch group 1, trace_grup_alg_ifu = 1) takes dispatch slot 3 (grup_slot[1][0].slot), which "
             "slot_grup_fpr[3].trace_grup_slot gives thread group 1"},
        // Eight threads: four a fetch group run by every rule that splits
        // them; more than four in fetch group 0 are refused, and so is a
        // rename rule that disagrees with the slot tables.
        Case{"eight_all_in_group_0", "corvane.smt8", 8, 0, 0, 0, false, kFetchRefusal},
        Case{"eight_all_in_group_0_fpr_writes", "corvane.smt8", 8, 0, 0, 0, true, kFetchRefusal},
        Case{"eight_decode_group_0_alone", "corvane.smt8", 8, 2, 2, 0, false, kFetchRefusal},
        Case{"eight_odd_threads", "corvane.smt8", 8, 2, 2, 2, false, nullptr},
        Case{"eight_upper_half", "corvane.smt8", 8, 1, 1, 1, false, nullptr},
        Case{"eight_threads_2_3", "corvane.smt8", 8, 3, 3, 3, true, nullptr},
        Case{"eight_gpr_group_0_alone", "corvane.smt8", 8, 0, 2, 2, false, kEightGprSlotRefusal},
        Case{"eight_gpr_upper_half_alone", "corvane.smt8", 8, 1, 2, 2, false,
             " trace_grup_alg = 1 ??? it puts thread 1 in thread group 0, but position 0 of its decode group (fetch "
             "group 1, trace_grup_alg_ifu = 2) takes dispatch slot 3"},
        // One thread: its slots serve thread group 0, where rule 1 does not
        // put it (half of one trace is 0).
        Case{"one_shipped", "corvane.scroll.java", 1, 0, 0, 0, false, nullptr},
        Case{"one_gpr_upper_half", "corvane.scroll.java", 1, 1, 0, 0, false,
             " trace_grup_alg = 1 ??? it puts thread 0 in thread group 1, but position 0 of its decode group (fetch "
             "group 0, trace_grup_alg_ifu = 0) takes dispatch slot 0 (grup_slot[0][0].slot), which "
             "slot_grup[0].trace_grup_slot gives thread group 0"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
