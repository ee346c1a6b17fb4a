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
//
// Eight threads' older writer of a store-conditional's base register that
// finishes after the store-conditional freed its entry leaves the register
// cache alone.
//
// Eight threads' store-conditional that its sync's flush finds on the store
// data path goes on to the nest's answer, which writes its base register.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

// A run of a listing's traces (one a thread, the build's) that once stopped
// or hung on the store-conditional, with the stop it showed and its end line.
struct Case {
  const char* name;
  const char* program;
  const char* parms;
  std::vector<std::string> traces;  // of the build's testdata/model
  const char* limit;
  const char* stop;  // the stop the run once showed
  const char* end;
  int threads_complete;  // threads whose completions the report must show; 0: not checked
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.parms << " " << c.name; }

std::vector<std::string> same_trace(int threads, const std::string& listing) {
  return std::vector<std::string>(threads, CORVANE_MODEL_TRACES "/" + listing + ".zt");
}

// The traces of eight listings named prefix0 to prefix7, one a thread.
std::vector<std::string> eight_listings(const std::string& prefix) {
  std::vector<std::string> traces;
  for (int t = 0; t < 8; ++t) traces.push_back(CORVANE_MODEL_TRACES "/" + prefix + std::to_string(t) + ".zt");
  return traces;
}

class StoreConditionals : public testing::TestWithParam<Case> {};

TEST_P(StoreConditionals, RunToTheirEnd) {
  const Case& c = GetParam();
  const fixture::ModelRun r = fixture::run_model(fixture::program(c.program), {c.traces, c.parms, {c.limit, "test"}});
  fixture::expect_clean_end(r, {c.stop, "FATAL INTERNAL ERROR", "RUNTIME_CODE_ERROR"}, c.end);
  if (c.threads_complete > 0) fixture::expect_threads_complete(r.out, c.threads_complete);
}

// reservations_page_end: eight threads, the SAR stamp (the header).
// stwcx_base_group_flush: one thread, the flush after the release keeps the
// entry holding the cached base register.
// stwcx_string_page_cut: two threads; each thread's mfspr writes R25 and the
// stdcx. behind it in its group, whose address op writes its base register R25
// too, frees the mfspr's rename entry when it releases its dependencies (the
// group is completing); a string load across a page flushes the operations
// behind, and their second dispatch takes the entry again. The mfspr's release
// found the entry another operation's, not yet written ("did not set
// targets"); the target is dropped as for an entry freed alone.
// stwcx_refetched_record: eight threads; each thread's store-conditional
// leaves for the nest once its group is completing, and a misaligned load of
// the group flushes it; the refetched group's store-conditional, under the same
// id, takes the thread's record before the nest answers the flushed copy,
// which cleared it ("not current"); the flushed copy now leaves it.
// stwcx_flushed_release_0 to _7: eight threads of random listings, thread 2's
// with "stdcx. R25,R14,R24" behind older writers of R14: a flush of the
// store-conditional's group falls between its address op's leaving the pipe
// and its release three cycles later. The flush freed the store-conditional's
// entry of R14 and the release freed the older one left holding the cached
// value ("setup_read missed gpr_rename but hit amc_gpr" at the second
// dispatch); the release now frees nothing for a write the flush took.
// stwcx_superseded_write_0 to _7: eight threads of random listings, thread 3's
// with "mfcr R19" before "stwcx. R14,R19,R19" in one group: the
// store-conditional's release freed the mfcr's rename entry of R19 before the
// mfcr finished, and the mfcr's write at finish put its superseded value into
// the register cache with no rename entry behind it; its castout found none
// ("counld not find rename castout"). Such a write now leaves the cache alone.
// sync_stwcx_base_flush: eight threads, the finite file; a sync with a context
// switch pending flushes everything after itself once its group is
// completing, when the store-conditional of its group, which writes its base
// register, has left the store pipe and waits on the store data path. The
// data path ended it there: its base register's entry, which the flush keeps
// as the one holding the cached value, was never written, and the refetched
// store-conditional reading it never issued ("is HUNG"); it now goes on to
// the nest's answer, as it does with the LSQA.
INSTANTIATE_TEST_SUITE_P(
    Listings, StoreConditionals,
    testing::Values(
        Case{"page_end", "corvane.smt8", "model8.parms", same_trace(8, "reservations_page_end"), "9000000",
             "is HUNG", " last arch inst 840 completed", 8},
        Case{"page_end", "corvane.scroll.java.smt8", "model8.parms", same_trace(8, "reservations_page_end"),
             "9000000", "is HUNG", " last arch inst 840 completed", 8},
        Case{"page_end", "corvane.smt8", "model8.ideal.parms", same_trace(8, "reservations_page_end"), "9000000",
             "is HUNG", " last arch inst 840 completed", 8},
        Case{"group_flush", "corvane.scroll.java", "model1.parms", same_trace(1, "stwcx_base_group_flush"), "400000",
             "setup_read missed", " last arch inst 76 ", 0},
        Case{"group_flush", "corvane.scroll.java", "model1.ideal.parms", same_trace(1, "stwcx_base_group_flush"),
             "400000", "setup_read missed", " last arch inst 76 ", 0},
        Case{"taken_again", "corvane.smt", "model2.parms", same_trace(2, "stwcx_string_page_cut"), "9000000",
             "did not set targets", " trace ended on trace 1 ending, last arch inst 25099 completed", 2},
        Case{"taken_again", "corvane.scroll.java.smt", "model2.parms", same_trace(2, "stwcx_string_page_cut"),
             "9000000", "did not set targets", " trace ended on trace 1 ending, last arch inst 25099 completed", 2},
        Case{"refetched", "corvane.smt8", "model8.parms", same_trace(8, "stwcx_refetched_record"), "400000",
             "not current", " last arch inst 28 completed", 8},
        Case{"refetched", "corvane.scroll.java.smt8", "model8.parms", same_trace(8, "stwcx_refetched_record"),
             "400000", "not current", " last arch inst 28 completed", 8},
        Case{"flushed_release", "corvane.smt8", "model8.parms", eight_listings("stwcx_flushed_release_"), "400000",
             "setup_read missed", " trace ended on trace 3 ending, last arch inst 773 completed", 0},
        Case{"flushed_release", "corvane.scroll.java.smt8", "model8.parms", eight_listings("stwcx_flushed_release_"), "400000",
             "setup_read missed", " trace ended on trace 3 ending, last arch inst 773 completed", 0},
        Case{"superseded_write", "corvane.smt8", "model8.parms", eight_listings("stwcx_superseded_write_"), "50000",
             "rename castout", " trace ended on trace 6 ending, last arch inst 6764 completed", 0},
        Case{"superseded_write", "corvane.scroll.java.smt8", "model8.parms",
             eight_listings("stwcx_superseded_write_"), "50000", "rename castout",
             " trace ended on trace 6 ending, last arch inst 6764 completed", 0},
        Case{"sync_flush", "corvane.smt8", "model8.parms", same_trace(8, "sync_stwcx_base_flush"), "9000000",
             "is HUNG", " last arch inst 1056 completed", 8},
        Case{"sync_flush", "corvane.scroll.java.smt8", "model8.parms", same_trace(8, "sync_stwcx_base_flush"),
             "9000000", "is HUNG", " last arch inst 1056 completed", 8}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = std::string(info.param.name) + "_" + info.param.program + "_" + info.param.parms;
      name = fixture::param_name(name);
      return name;
    });

}  // namespace
