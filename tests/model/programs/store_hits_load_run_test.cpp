// Every program on store_hits_load.lst, one copy of the trace a thread: the
// load of the indexed store's bytes never finishes before that store, in any
// thread. The store is late (a multiply makes its index), so the load reads
// the L1 first and the store, once it has its address, finds the load in the
// LRQ and flushes it.
//
// A rejected load gives up its LRQ entry two cycles into its wait. Flushed
// later in the wait, it cleared that entry again, by then often another
// load's, of its own thread or another, sometimes of the same id: that load
// dropped out of the store's search and finished with the bytes from before
// the store (on four and eight threads).
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

// A round of the listing: mullw, stwx, lwz of the stwx's bytes, stw, lwz.
constexpr std::size_t kRound = 5, kStore = 2, kLoadOfStore = 3;  // arch ids within a round, from 1
constexpr std::size_t kRounds = 100;

struct Case {
  const char* name;
  const char* program;
  const char* parms;
  int threads;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StoreHitsLoadRun : public testing::TestWithParam<Case> {};

TEST_P(StoreHitsLoadRun, TheLoadOfTheLateStoresBytesFinishesAfterTheStoreInEveryThread) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "traced.parms", programs::kTraceEveryInstruction, c.parms);
  const std::vector<std::string> traces(c.threads, fixture::testdata("model/store_hits_load.zt"));
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program), {traces, "traced.parms", {std::to_string(c.threads * kRound * kRounds), "test"}},
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::map<std::size_t, programs::CmplRecord>> of_thread(c.threads);
  for (const programs::CmplRecord& rec : programs::completion_records(dir.path("cmpl_trace.bz2"))) {
    ASSERT_GE(rec.thread, 0);
    ASSERT_LT(rec.thread, c.threads);
    of_thread[rec.thread].emplace(rec.arch_id, rec);
  }
  for (int t = 0; t < c.threads; ++t) {
    std::size_t rounds = 0;
    for (const auto& [id, load] : of_thread[t]) {
      if (id % kRound != kLoadOfStore) continue;
      const auto store = of_thread[t].find(id - (kLoadOfStore - kStore));
      if (store == of_thread[t].end()) continue;
      ++rounds;
      EXPECT_GE(load.finish, store->second.finish)
          << "thread " << t << " load " << id << " (data source " << load.data_source << ")";
    }
    EXPECT_GT(rounds, kRounds / 2) << "thread " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StoreHitsLoadRun,
    testing::Values(Case{"one_thread_ideal", "corvane.scroll.java", "model1.ideal.parms", 1},
                    Case{"one_thread_finite", "corvane.scroll.java", "model1.parms", 1},
                    Case{"two_threads_ideal", "corvane.smt", "model2.ideal.parms", 2},
                    Case{"two_threads_finite", "corvane.smt", "model2.parms", 2},
                    Case{"four_threads_ideal", "corvane.smt4", "model4.ideal.parms", 4},
                    Case{"four_threads_finite", "corvane.smt4", "model4.parms", 4},
                    Case{"eight_threads_ideal", "corvane.smt8", "model8.ideal.parms", 8},
                    Case{"eight_threads_finite", "corvane.smt8", "model8.parms", 8}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
