// Runs with the store-merge queue on the trace of syncs and load-reserve/
// store-conditional pairs, with a fixed delay for the heavyweight syncs or
// the store-conditionals. Such an operation leaves the drain early for its
// pipe and kept its merge entry in use; the queue filled to its limit, the
// next completed store waited for a free entry for ever and the hang
// watchdog stopped the run.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  int threads;
  const char* merge_q;  // the merge queue's limit
  const char* delay;    // the completion delay set to 3
  bool ideal = false;   // the ideal parameter file rather than the finite one
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program << " merge_q " << c.merge_q << " " << c.delay << (c.ideal ? " ideal" : "");
}

class MergeQueueSyncs : public testing::TestWithParam<Case> {};

TEST_P(MergeQueueSyncs, RunToTheTracesEnd) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  const std::string delay = std::string("set_num ") + c.delay;
  fixture::write_parms_replacing(
      dir, "merge.parms",
      {{"assign_num lsqa_store_merge_q 0", std::string("assign_num lsqa_store_merge_q ") + c.merge_q},
       {delay + " 0", delay + " 3"}},
      "model" + std::to_string(c.threads) + (c.ideal ? ".ideal" : "") + ".parms");
  const std::vector<std::string> traces(c.threads, fixture::testdata("model/syncs_stores.zt"));
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "merge.parms", {"100000000", "test"}}, dir);
  fixture::expect_clean_end(r, {"is HUNG", "store merge entries"});
  fixture::expect_threads_complete(r.out, c.threads);
}

constexpr const char* kSync = "sync_completion_delay";
constexpr const char* kStwcx = "stwcx_completion_delay";

INSTANTIATE_TEST_SUITE_P(
    Programs, MergeQueueSyncs,
    testing::Values(Case{"corvane.scroll.java", 1, "1", kSync}, Case{"corvane.scroll.java", 1, "4", kSync},
                    Case{"corvane.scroll.java", 1, "4", kStwcx}, Case{"corvane.scroll.java", 1, "4", kSync, true},
                    Case{"corvane.smt", 2, "4", kSync}, Case{"corvane.smt", 2, "4", kStwcx},
                    Case{"corvane.smt4", 4, "4", kSync}, Case{"corvane.smt4", 4, "4", kStwcx},
                    Case{"corvane.smt8", 8, "4", kSync}, Case{"corvane.smt8", 8, "4", kStwcx}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.program;
      for (char& ch : name)
        if (ch == '.') ch = '_';
      return name + "_q" + info.param.merge_q + "_" + (info.param.delay == kSync ? "sync" : "stwcx") +
             (info.param.ideal ? "_ideal" : "");
    });

}  // namespace
