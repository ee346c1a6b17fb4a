// Eight threads of load-and-reserve, store-conditional and caching-inhibited
// byte-load triples beside quadword loads near a page's end (the trace the
// build makes from testdata/model/reservations_page_end.lst) run to the end
// of their traces. A store-conditional's address op that hits the
// store-hit-load table writes its base register, whose result comes with the
// nest's acknowledgement after its group completed; a castout of the register
// in between had moved the unwritten value into the SAR, its stamp went to
// the freed rename entry, and a reader that swapped the value back from the
// SAR hung its thread.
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

}  // namespace
