// Runs with the store-merge queue on, with a fixed delay for the heavyweight
// syncs or the store-conditionals, or with the plain stores kept from the
// nest. A sync or store-conditional that left the drain early for its pipe
// kept its merge entry in use, and a store kept from the nest never closed or
// freed its entry: its merged stores waited for ever, the queue filled to its
// limit, the next completed store waited for a free entry for ever and the
// hang watchdog stopped the run. Quadword stores with the merge queue on, on
// the four-thread core and beside it. Store-conditionals flushed while they
// wait for a merge entry, on the four-thread programs, and store-conditionals
// that a flush overtakes on the store data path, on the eight-thread ones.
// Stores merged into the entry of a store that a delayed flush takes back.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

// A run parameter changed from its shipped value.
struct Setting {
  const char* name;
  const char* shipped;
  const char* value;
  const char* label;  // in the test's name
};

constexpr Setting kSync{"sync_completion_delay", "0", "3", "sync"};
constexpr Setting kStwcx{"stwcx_completion_delay", "0", "3", "stwcx"};
constexpr Setting kL1Only{"store_goes_to_gps", "1", "0", "l1_only"};

struct Case {
  const char* program;
  int threads;
  const char* merge_q;  // the merge queue's limit
  Setting setting;
  bool ideal = false;                  // the ideal parameter file rather than the finite one
  const char* trace = "syncs_stores";  // in testdata/model
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program << " merge_q " << c.merge_q << " " << c.setting.name << " " << c.setting.value << " " << c.trace
      << (c.ideal ? " ideal" : "");
}

class MergeQueueSyncs : public testing::TestWithParam<Case> {};

TEST_P(MergeQueueSyncs, RunToTheTracesEnd) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  const std::string setting = std::string("set_num ") + c.setting.name + " ";
  fixture::write_parms_replacing(
      dir, "merge.parms",
      {{"assign_num lsqa_store_merge_q 0", std::string("assign_num lsqa_store_merge_q ") + c.merge_q},
       {setting + c.setting.shipped, setting + c.setting.value}},
      "model" + std::to_string(c.threads) + (c.ideal ? ".ideal" : "") + ".parms");
  const std::vector<std::string> traces(c.threads, fixture::testdata(std::string("model/") + c.trace + ".zt"));
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "merge.parms", {"100000000", "test"}}, dir);
  fixture::expect_clean_end(r, {"is HUNG", "store merge entries", "disappeared"});
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, MergeQueueSyncs,
    testing::Values(Case{"corvane.scroll.java", 1, "1", kSync}, Case{"corvane.scroll.java", 1, "4", kSync},
                    Case{"corvane.scroll.java", 1, "4", kStwcx}, Case{"corvane.scroll.java", 1, "4", kSync, true},
                    Case{"corvane.smt", 2, "4", kSync}, Case{"corvane.smt", 2, "4", kStwcx},
                    Case{"corvane.smt4", 4, "4", kSync}, Case{"corvane.smt4", 4, "4", kStwcx},
                    Case{"corvane.smt8", 8, "4", kSync}, Case{"corvane.smt8", 8, "4", kStwcx},
                    Case{"corvane.scroll.java", 1, "1", kL1Only, false, "loads_stores"},
                    Case{"corvane.scroll.java", 1, "4", kL1Only}, Case{"corvane.scroll.java", 1, "4", kL1Only, true},
                    Case{"corvane.smt", 2, "4", kL1Only, false, "loads_stores"}, Case{"corvane.smt", 2, "4", kL1Only},
                    Case{"corvane.smt4", 4, "4", kL1Only, false, "loads_stores"}, Case{"corvane.smt4", 4, "4", kL1Only},
                    Case{"corvane.smt8", 8, "4", kL1Only, false, "loads_stores"}, Case{"corvane.smt8", 8, "4", kL1Only}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.program;
      name = fixture::param_name(name);
      const std::string trace = info.param.trace;
      return name + "_q" + info.param.merge_q + "_" + info.param.setting.label +
             (trace == "syncs_stores" ? "" : "_" + trace) + (info.param.ideal ? "_ideal" : "");
    });

// The four-thread core drains a quadword store as its second operation; its
// first, which ends at the drain's entry, opened a merge entry that nothing
// closed, and the stores of its block waited on it for ever (every thread
// stopped near cycle 500). Other thread counts drain both operations.
TEST(MergeQueueQuadStores, RunToTheTracesEnd) {
  struct Case {
    const char* program;
    int threads;
    const char* parms;
  };
  for (const Case& c : {Case{"corvane.smt4", 4, "model4.parms"}, Case{"corvane.smt4", 4, "model4.ideal.parms"},
                        Case{"corvane.scroll.java.smt4", 4, "model4.parms"}, Case{"corvane.smt", 2, "model2.parms"},
                        Case{"corvane.smt8", 8, "model8.parms"}}) {
    SCOPED_TRACE(testing::Message() << c.program << " " << c.parms);
    const fixture::ModelDirectory dir;
    fixture::write_parms_replacing(dir, "merge.parms",
                                   {{"assign_num lsqa_store_merge_q 0", "assign_num lsqa_store_merge_q 1"}}, c.parms);
    const std::vector<std::string> traces(c.threads, fixture::testdata("model/quad_store_page_end.zt"));
    const fixture::ModelRun r =
        fixture::run_model(fixture::program(c.program), {traces, "merge.parms", {"100000000", "test"}}, dir);
    fixture::expect_clean_end(r, {"is HUNG", "store merge entries", "disappeared"});
    fixture::expect_threads_complete(r.out, c.threads);
  }
}

// A store-conditional's address op leaves the store pipe's completion wait
// once its group is completing; a store-hit-load flush then took the group
// back while the op waited for a merge entry (limit 1), and the refetched
// group's copy, under the same id, took the thread's store-conditional record
// on completing. The copy the nest answered first cleared that record and the
// other's answer stopped the run (" stwcx id N tr T not current id 0"), on
// both four-thread programs with either parameter file, in LSQA mode too. The
// trace is the one the build makes from
// testdata/model/stwcx_flushed_merge_wait.lst.
TEST(MergeQueueStoreConditionals, AFlushedCopyWaitingForAnEntryLeavesTheRecordToItsRefetchedCopy) {
  for (const char* program : {"corvane.smt4", "corvane.scroll.java.smt4"})
    for (const char* parms : {"model4.parms", "model4.ideal.parms"})
      for (const char* use_lsqa : {"0", "1"}) {
        SCOPED_TRACE(testing::Message() << program << " " << parms << " use_lsqa " << use_lsqa);
        const fixture::ModelDirectory dir;
        fixture::write_parms_replacing(dir, "merge.parms",
                                       {{"assign_num lsqa_store_merge_q 0", "assign_num lsqa_store_merge_q 1"},
                                        {"assign_num use_lsqa 0", std::string("assign_num use_lsqa ") + use_lsqa}},
                                       parms);
        const std::vector<std::string> traces(4, CORVANE_MODEL_TRACES "/stwcx_flushed_merge_wait.zt");
        const fixture::ModelRun r =
            fixture::run_model(fixture::program(program), {traces, "merge.parms", {"200000", "test"}}, dir);
        fixture::expect_clean_end(r, {"not current", "FATAL INTERNAL ERROR", "is HUNG", "store merge entries"});
        fixture::expect_threads_complete(r.out, 4);
      }
}

// The eight-thread core flushes store-conditionals while they wait on the
// store data path. Such a store left its merge entry in use: two of them held
// the queue above a limit of 1 or 2, every later completed store waited for
// room for ever and the hang watchdog stopped the run (thread 2 near cycle
// 400). Each row reaches that flush.
TEST(MergeQueueFlushedStores, FreeTheirEntriesAndRunToTheTracesEnd) {
  struct Case {
    const char* program;
    const char* parms;
    const char* merge_q;
  };
  for (const Case& c : {Case{"corvane.smt8", "model8.ideal.parms", "1"}, Case{"corvane.smt8", "model8.parms", "1"},
                        Case{"corvane.smt8", "model8.parms", "2"},
                        Case{"corvane.scroll.java.smt8", "model8.ideal.parms", "1"},
                        Case{"corvane.scroll.java.smt8", "model8.parms", "2"}}) {
    SCOPED_TRACE(testing::Message() << c.program << " " << c.parms << " merge_q " << c.merge_q);
    const fixture::ModelDirectory dir;
    fixture::write_parms_replacing(
        dir, "merge.parms",
        {{"assign_num lsqa_store_merge_q 0", std::string("assign_num lsqa_store_merge_q ") + c.merge_q}}, c.parms);
    const std::vector<std::string> traces(8, fixture::testdata("model/sync_stwcx_mtspr.zt"));
    const fixture::ModelRun r =
        fixture::run_model(fixture::program(c.program), {traces, "merge.parms", {"100000000", "test"}}, dir);
    EXPECT_NE(r.err.find(" removes store merge entry ON FLUSH "), std::string::npos);
    fixture::expect_clean_end(r, {"is HUNG", "store merge entries", "disappeared"});
    fixture::expect_threads_complete(r.out, 8);
  }
}

// With delayed flushing a flush whose point lies inside a cracked or
// microcoded instruction moves back to the instruction's start, before the
// stores of its groups that completed already: the string store's first
// store gave up its merge entry on the store data path, and the stores merged
// into it found the entry gone (" lsqa_store_merge[x] disappeared !") and
// stopped the run, on every program with either parameter file (one thread:
// cycle 1,412 finite, 108 ideal). They now end with their owner; on the
// eight-thread finite run stores of another thread, which merged into the
// flushed owner's entry, reach it too and go to the drain on their own.
TEST(MergeQueueDelayedFlushes, StoresMergedIntoAFlushedOwnersEntryEndWithIt) {
  struct Case {
    const char* program;
    int threads;
    const char* parms;
  };
  for (const Case& c : {Case{"corvane.scroll.java", 1, "model1.parms"},
                        Case{"corvane.scroll.java", 1, "model1.ideal.parms"}, Case{"corvane.smt", 2, "model2.parms"},
                        Case{"corvane.scroll.java.smt", 2, "model2.ideal.parms"}, Case{"corvane.smt4", 4, "model4.parms"},
                        Case{"corvane.scroll.java.smt4", 4, "model4.ideal.parms"},
                        Case{"corvane.smt8", 8, "model8.parms"},
                        Case{"corvane.scroll.java.smt8", 8, "model8.ideal.parms"}}) {
    SCOPED_TRACE(testing::Message() << c.program << " " << c.parms);
    const fixture::ModelDirectory dir;
    fixture::write_parms_replacing(dir, "merge.parms",
                                   {{"assign_num lsqa_store_merge_q 0", "assign_num lsqa_store_merge_q 1"},
                                    {"assign_num delayed_flushing 0", "assign_num delayed_flushing 1"}},
                                   c.parms);
    const std::vector<std::string> traces(c.threads, CORVANE_MODEL_TRACES "/string_store_page_flush.zt");
    const fixture::ModelRun r =
        fixture::run_model(fixture::program(c.program), {traces, "merge.parms", {"100000000", "test"}}, dir);
    EXPECT_NE(r.err.find(" Change flush id "), std::string::npos);
    EXPECT_NE(r.err.find(" removes store merge entry ON FLUSH "), std::string::npos);
    fixture::expect_clean_end(r, {"is HUNG", "store merge entries", "disappeared"});
    fixture::expect_threads_complete(r.out, c.threads);
  }
}

// Eight threads of random listings with several delayed flushes a cycle and a
// limit of 63: stores of the owner's thread and of others find the owner's
// entry freed a cycle after the flush, when its flush is over (the run
// stopped near cycle 1,500; it now ends with thread 6's trace).
TEST(MergeQueueDelayedFlushes, StoresThatFindTheEntryFreedACycleLateRunToTheirEnd) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_replacing(
      dir, "merge.parms",
      {{"assign_num lsqa_store_merge_q 0", "assign_num lsqa_store_merge_q 63"},
       {"assign_num delayed_flushing 0", "assign_num delayed_flushing 1\nassign_num threads_flushed_max 8"}},
      "model8.parms");
  std::vector<std::string> traces;
  for (int t = 0; t < 8; ++t)
    traces.push_back(CORVANE_MODEL_TRACES "/stwcx_superseded_write_" + std::to_string(t) + ".zt");
  const fixture::ModelRun r =
      fixture::run_model(fixture::program("corvane.smt8"), {traces, "merge.parms", {"50000", "test"}}, dir);
  EXPECT_NE(r.err.find(" removes store merge entry ON FLUSH "), std::string::npos);
  fixture::expect_clean_end(r, {"is HUNG", "store merge entries", "disappeared"});
  fixture::expect_threads_complete(r.out, 8);
}

// In LSQA mode a completed store whose line the L1 holds gives back its SRQ
// entry at once, which takes a few cycles; the stores that entered the merge
// queue meanwhile rewrote the L1's merge words, so a store that had opened an
// entry ended as merged and left its entry in use for ever, until the queue
// ran out of entries (sort-search: at instruction 16,348).
TEST(MergeQueueEarlyRelease, EveryStoreFreesTheEntryItOpened) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_replacing(dir, "merge.parms",
                                 {{"assign_num use_lsqa 0", "assign_num use_lsqa 1"},
                                  {"assign_num lsqa_early_srq_release 0", "assign_num lsqa_early_srq_release 1"},
                                  {"assign_num lsqa_store_merge_q 0", "assign_num lsqa_store_merge_q 64"}},
                                 "model1.parms");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program("corvane.scroll.java"),
      {{fixture::program_trace("sort-search.zt")}, "merge.parms", {"20000", "test"}}, dir);
  fixture::expect_clean_end(r, {"is HUNG", "store merge entries", "disappeared"},
                            " trace ended on max inst 20000 at time ");
  fixture::expect_threads_complete(r.out, 1);
}

}  // namespace
