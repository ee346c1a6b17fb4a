// With super_stores 1 the trace feed keeps a quadword store as one store: one
// address and one data operation for both doublewords, in place of the decode
// map's two doubleword stores. The four-thread core drains the doubleword pair
// as its second store and ended the first at the drain's entry; it ended the
// one store so too, whose SRQ entry was never given back: the entries filled
// and the hang watchdog stopped every thread (a quadword store in a loop, the
// trace the build makes from testdata/model/quad_store_loop.lst, and the
// stores at a page's end of testdata/model/quad_store_page_end.lst), with the
// store-merge queue and in LSQA mode too. Every thread count runs both traces
// to their end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* program;
  int threads;
  const char* trace;
  const char* merge_q = "0";   // the store-merge queue's limit (0: off)
  const char* use_lsqa = "0";
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.program << " " << c.trace << " merge_q " << c.merge_q << " use_lsqa " << c.use_lsqa;
}

std::string trace_path(const std::string& trace) {
  return trace == "quad_store_loop" ? CORVANE_MODEL_TRACES "/quad_store_loop.zt"
                                    : fixture::testdata("model/" + trace + ".zt");
}

class SuperStores : public testing::TestWithParam<Case> {};

TEST_P(SuperStores, RunToTheTracesEnd) {
  const Case& c = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_replacing(
      dir, "super.parms",
      {{"begin_type L1DCache L1Dcache", "begin_type L1DCache L1Dcache\n  set_num super_stores 1"},
       {"assign_num lsqa_store_merge_q 0", std::string("assign_num lsqa_store_merge_q ") + c.merge_q},
       {"assign_num use_lsqa 0", std::string("assign_num use_lsqa ") + c.use_lsqa}},
      "model" + std::to_string(c.threads) + ".parms");
  const std::vector<std::string> traces(c.threads, trace_path(c.trace));
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "super.parms", {"100000000", "test"}}, dir);
  fixture::expect_clean_end(r, {"is HUNG", "FATAL INTERNAL ERROR", "expand_seq for stq"});
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, SuperStores,
    testing::Values(Case{"corvane.scroll.java", 1, "quad_store_loop"}, Case{"corvane.scroll.java", 1, "quad_store_page_end"},
                    Case{"corvane.smt", 2, "quad_store_loop"}, Case{"corvane.smt", 2, "quad_store_page_end"},
                    Case{"corvane.smt4", 4, "quad_store_loop"}, Case{"corvane.smt4", 4, "quad_store_page_end"},
                    Case{"corvane.smt4", 4, "quad_store_loop", "1"}, Case{"corvane.smt4", 4, "quad_store_loop", "0", "1"},
                    Case{"corvane.scroll.java.smt4", 4, "quad_store_loop"},
                    Case{"corvane.scroll.java.smt4", 4, "quad_store_page_end"},
                    Case{"corvane.smt8", 8, "quad_store_loop"}, Case{"corvane.smt8", 8, "quad_store_page_end"}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = std::string(info.param.program) + "_" + info.param.trace;
      name = fixture::param_name(name);
      if (std::string(info.param.merge_q) != "0") name += "_merge_q";
      if (std::string(info.param.use_lsqa) != "0") name += "_lsqa";
      return name;
    });

}  // namespace
