// Eight threads of load-and-reserve, store-conditional and caching-inhibited
// byte-load triples beside quadword loads near a page's end (the trace the
// build makes from testdata/model/reservations_page_end.lst) run to the end
// of their traces. A store-conditional's address op that hits the
// store-hit-load table writes its base register, whose result comes with the
// nest's acknowledgement after its group completed; a castout of the register
// in between had moved the unwritten value into the SAR, its stamp went to
// the freed rename entry, and a reader that swapped the value back from the
// SAR hung its thread.
//
// A one-thread store-conditional's base register, its group flushed after it
// released its dependencies, stays in a rename entry.
//
// Two threads' older writer of a store-conditional's base register, whose
// rename entry the store-conditional freed and a flush's second dispatch took
// again, ends with its target dropped.
//
// Eight threads' store-conditional flushed with its group after it left for
// the nest leaves the thread's record to its refetched copy.
//
// Eight threads' store-conditional whose group was flushed between its
// address op's leaving the pipe and its release keeps the register.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  const char* parms;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.parms; }

class Reservations : public testing::TestWithParam<Case> {};

TEST_P(Reservations, RunToTheTraceEnd) {
  const Case& c = GetParam();
  const std::vector<std::string> traces(8, CORVANE_MODEL_TRACES "/reservations_page_end.zt");
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, c.parms, {"9000000", "test"}});
  fixture::expect_clean_end(r, {"is HUNG", "FATAL INTERNAL ERROR", "RUNTIME_CODE_ERROR"},
                            " last arch inst 840 completed");
  fixture::expect_threads_complete(r.out, 8);
}

INSTANTIATE_TEST_SUITE_P(EightThreads, Reservations,
                         testing::Values(Case{"corvane.smt8", "model8.parms"},
                                         Case{"corvane.scroll.java.smt8", "model8.parms"},
                                         Case{"corvane.smt8", "model8.ideal.parms"}));

// One thread's store-conditional writes its base register (a store-hit-load
// hit) and releases its dependencies while its group is completing; a
// misaligned load of the group then flushes it (the trace the build makes from
// testdata/model/stwcx_base_group_flush.lst). The flush keeps the entry left
// holding the register's cached value, so the store-conditional's second
// dispatch finds the register in a rename entry with both files.
class GroupFlush : public testing::TestWithParam<Case> {};

TEST_P(GroupFlush, KeepsTheCachedBaseRegisterInARenameEntry) {
  const Case& c = GetParam();
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program), {{CORVANE_MODEL_TRACES "/stwcx_base_group_flush.zt"}, c.parms, {"400000", "test"}});
  fixture::expect_clean_end(r, {"setup_read missed", "FATAL INTERNAL ERROR", "RUNTIME_CODE_ERROR"},
                            " last arch inst 76 ");
}

INSTANTIATE_TEST_SUITE_P(OneThread, GroupFlush,
                         testing::Values(Case{"corvane.scroll.java", "model1.parms"},
                                         Case{"corvane.scroll.java", "model1.ideal.parms"}));

// Each thread's mfspr writes R25 and the stdcx. behind it in its group, whose
// address op writes its base register R25 too, frees the mfspr's rename entry
// when it releases its dependencies (the group is completing); a string load
// across a page flushes the operations behind, and their second dispatch takes
// the entry again (the trace the build makes from
// testdata/model/stwcx_string_page_cut.lst). The mfspr's release found the
// entry another operation's, not yet written, and stopped the run ("did not
// set targets"); the target is dropped as for an entry freed alone, and both
// threads run to the end of their traces with the finite file.
class TakenAgain : public testing::TestWithParam<Case> {};

TEST_P(TakenAgain, TheOlderWriterDropsItsTarget) {
  const Case& c = GetParam();
  const std::vector<std::string> traces(2, CORVANE_MODEL_TRACES "/stwcx_string_page_cut.zt");
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, c.parms, {"9000000", "test"}});
  fixture::expect_clean_end(r, {"did not set targets", "FATAL INTERNAL ERROR", "RUNTIME_CODE_ERROR"},
                            " trace ended on trace 1 ending, last arch inst 25099 completed");
  fixture::expect_threads_complete(r.out, 2);
}

INSTANTIATE_TEST_SUITE_P(TwoThreads, TakenAgain,
                         testing::Values(Case{"corvane.smt", "model2.parms"},
                                         Case{"corvane.scroll.java.smt", "model2.parms"}));

// Each thread's store-conditional leaves for the nest once its group is
// completing, and a misaligned load of the group flushes it; the refetched
// group's store-conditional, under the same id, takes the thread's record
// before the nest answers the flushed copy (the trace the build makes from
// testdata/model/stwcx_refetched_record.lst). The flushed copy cleared that
// record and the refetched copy's answer stopped the run ("not current"); the
// flushed copy now leaves it, and the eight threads run to the end of their
// traces with the finite file.
class Refetched : public testing::TestWithParam<Case> {};

TEST_P(Refetched, TheFlushedStoreConditionalLeavesTheRecordToItsRefetchedCopy) {
  const Case& c = GetParam();
  const std::vector<std::string> traces(8, CORVANE_MODEL_TRACES "/stwcx_refetched_record.zt");
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, c.parms, {"400000", "test"}});
  fixture::expect_clean_end(r, {"not current", "FATAL INTERNAL ERROR", "RUNTIME_CODE_ERROR"},
                            " last arch inst 28 completed");
  fixture::expect_threads_complete(r.out, 8);
}

INSTANTIATE_TEST_SUITE_P(EightThreads, Refetched,
                         testing::Values(Case{"corvane.smt8", "model8.parms"},
                                         Case{"corvane.scroll.java.smt8", "model8.parms"}));

// Eight threads of random listings, thread 2's with "stdcx. R25,R14,R24"
// behind older writers of R14 (the traces the build makes from
// testdata/model/stwcx_flushed_release_0.lst to _7.lst): a flush of the
// store-conditional's group falls between its address op's leaving the pipe
// and its release three cycles later. The flush freed the store-conditional's
// entry of R14 and the release freed the older one left holding the cached
// value ("setup_read missed gpr_rename but hit amc_gpr" at the second
// dispatch); the release now frees nothing for a write the flush took.
class FlushedRelease : public testing::TestWithParam<Case> {};

TEST_P(FlushedRelease, LeavesTheCachedRegisterInARenameEntry) {
  const Case& c = GetParam();
  std::vector<std::string> traces;
  for (int t = 0; t < 8; ++t)
    traces.push_back(CORVANE_MODEL_TRACES "/stwcx_flushed_release_" + std::to_string(t) + ".zt");
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {traces, c.parms, {"400000", "test"}});
  fixture::expect_clean_end(r, {"setup_read missed", "FATAL INTERNAL ERROR", "RUNTIME_CODE_ERROR"},
                            " trace ended on trace 3 ending, last arch inst 773 completed");
}

INSTANTIATE_TEST_SUITE_P(EightThreads, FlushedRelease,
                         testing::Values(Case{"corvane.smt8", "model8.parms"},
                                         Case{"corvane.scroll.java.smt8", "model8.parms"}));

}  // namespace
