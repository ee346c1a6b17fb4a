// Runs with the store-conditional fast path on, the trace of syncs and
// load-reserve/store-conditional pairs among the threads. The fast path takes
// a store-conditional's store read from the store queue straight into stage
// 3, past stage 0, which counts the sectors of every other store read. The
// copy kept the queue entry's sector count, which is never set, so the
// four-thread directory stage queued the store write of a store-conditional
// that hit with no sectors, and the run stopped with " store write no
// sectors " (after the final report too, where the stop prints no line of
// its own but still ends with status 1).
//
// The build's stwcx_preempt_busy_interleave traces: the fast path took a
// store-conditional into stage 3 while its interleave was busy two cycles on
// with a reload, whose beat the store read then took; the reload's RC
// machine never freed and thread 0 hung.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  const char* parms;  // the shipped file the fast path is switched on in
  std::vector<std::string> traces;  // one a thread
  const char* limit;  // all threads' completed instructions
  const char* path = "1";  // the stwcx_fast_path value
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program << " " << c.parms << " fast path " << c.path << " limit " << c.limit << ":";
  for (const std::string& t : c.traces) *os << " " << t;
}

class StwcxFastPath : public testing::TestWithParam<Case> {};

TEST_P(StwcxFastPath, RunsCleanToItsEnd) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  const std::string on = std::string("assign_num stwcx_fast_path ") + c.path + "\n";
  fixture::write_parms_replacing(dir, "fast.parms", {{"assign_num stwcx_fast_path 0\n", on}}, c.parms);
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {c.traces, "fast.parms", {c.limit, "test"}}, dir);
  fixture::expect_clean_end(r, {"store write no sectors", "FATAL", "is HUNG"});
  fixture::expect_threads_complete(r.out, static_cast<int>(c.traces.size()));
}

// The shipped traces of testdata/model.
std::vector<std::string> shipped(const std::vector<const char*>& listings) {
  std::vector<std::string> traces;
  for (const char* l : listings) traces.push_back(fixture::testdata(std::string("model/") + l + ".zt"));
  return traces;
}

// Threads 0, 2 and 3 loop on store-conditionals, thread 1 on a string store
// and a sync (the build's traces).
std::vector<std::string> busy_interleave_traces() {
  const std::string loop = CORVANE_MODEL_TRACES "/stwcx_preempt_busy_interleave.zt";
  return {loop, CORVANE_MODEL_TRACES "/stwcx_preempt_string_sync.zt", loop, loop};
}

const std::vector<std::string> kOneStoreConditionalThread =
    shipped({"syncs_stores", "hit_loads", "hit_loads", "hit_loads"});

INSTANTIATE_TEST_SUITE_P(
    Programs, StwcxFastPath,
    testing::Values(
        Case{"corvane.smt4", "model4.parms", kOneStoreConditionalThread, "337"},
        Case{"corvane.smt4", "model4.parms", kOneStoreConditionalThread, "337", "2"},
        Case{"corvane.smt4", "model4.ideal.parms",
             shipped({"memory_stride", "syncs_stores", "hit_loads", "int_branch"}), "3000"},
        // Its run ends by the traces and the stop came in the drain after the report.
        Case{"corvane.scroll.java.smt4", "model4.parms",
             shipped({"syncs_stores", "hit_loads", "int_branch", "vector_mix"}), "337"},
        Case{"corvane.smt4", "model4.parms", shipped({"syncs_stores", "syncs_stores", "syncs_stores", "syncs_stores"}),
             "1348"},
        Case{"corvane.scroll.java", "model1.parms", shipped({"syncs_stores"}), "1001"},
        Case{"corvane.smt", "model2.parms", shipped({"syncs_stores", "hit_loads"}), "674"},
        Case{"corvane.smt8", "model8.parms", shipped(std::vector<const char*>(8, "syncs_stores")), "2696"},
        Case{"corvane.smt4", "model4.parms", busy_interleave_traces(), "1000"},
        Case{"corvane.scroll.java.smt4", "model4.parms", busy_interleave_traces(), "1000"}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = std::string(info.param.program) + "_" + info.param.parms + "_" + info.param.limit + "_path" +
                         info.param.path;
      name = fixture::param_name(name);
      return name;
    });

}  // namespace
