// The one-thread program on hand-made traces of loads that read bytes older
// stores still hold: a load of a store's bytes waits for the store and takes
// them from it, while a load of other bytes does not wait; and loads that the
// load-store queues reject, forward to and flush run to the trace's end,
// where the end-of-run check finds every entry given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

constexpr int kL1 = 1, kForwarded = 7;  // data sources of a load

struct Traced {
  fixture::ModelRun run;
  std::vector<programs::CmplRecord> records;
};

Traced run_traced(const std::string& trace, const char* limit) {
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "traced.parms", programs::kTraceEveryInstruction);
  Traced t{fixture::run_model(fixture::program("corvane.scroll.java"),
                              {{fixture::testdata("model/" + trace + ".zt")}, "traced.parms", {limit, "test"}}, dir),
           {}};
  t.records = programs::completion_records(dir.path("cmpl_trace.bz2"));
  return t;
}

// store_forward.lst: a round is three multiplies, the store of their
// product, the load of its bytes, a load of other bytes and an add.
constexpr std::size_t kRound = 7, kStore = 3, kLoadOfStore = 4, kOtherLoad = 5;

TEST(ForwardingRun, ALoadOfAStoresBytesWaitsForTheStoreAndALoadOfOtherBytesDoesNot) {
  const Traced t = run_traced("store_forward", "1400");
  ASSERT_EQ(t.run.status, 0) << t.run.err;
  ASSERT_EQ(t.records.size(), 200 * kRound);
  for (std::size_t r = 0; r < t.records.size(); r += kRound) {
    SCOPED_TRACE("round from instruction " + std::to_string(r + 1));
    const programs::CmplRecord& store = t.records[r + kStore];
    const programs::CmplRecord& load = t.records[r + kLoadOfStore];
    const programs::CmplRecord& other = t.records[r + kOtherLoad];
    EXPECT_EQ(load.data_source, kForwarded);
    EXPECT_GT(load.finish, store.finish) << "the load waits for its store";
    EXPECT_EQ(other.data_source, kL1);
    EXPECT_LT(other.finish, load.finish);
  }
}

TEST(ForwardingRun, RejectedForwardedAndFlushedLoadsGiveBackEveryQueueEntryByTheEnd) {
  const Traced t = run_traced("store_hits_load", "500");
  ASSERT_EQ(t.run.status, 0) << t.run.err;
  EXPECT_EQ(t.run.err.find("ERROR"), std::string::npos) << t.run.err;
  // The run ends with the first group past the trace's end, after the check.
  EXPECT_NE(t.run.err.find("wg complete id "), std::string::npos) << t.run.err;
  ASSERT_EQ(t.records.size(), 500U);
  int flushes = 0, rejects = 0, forwarded = 0;
  for (const programs::CmplRecord& rec : t.records) {
    flushes += rec.flushed;
    rejects += rec.rejects;
    forwarded += rec.data_source == kForwarded ? 1 : 0;
  }
  EXPECT_GT(flushes, 50) << "the indexed store finds the younger load of its bytes";
  EXPECT_GT(rejects, 100);
  EXPECT_GT(forwarded, 100);
}

}  // namespace
