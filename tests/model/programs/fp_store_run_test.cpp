// Floating-point stores back to back: a one-thread dispatch group may hold six
// stfd, or three paired stores, and the address and data operations of a
// floating-point store each take a place in the FX/LS issue queue, so the
// group needs 12 places, more than the positions a group may start in. Its
// ops, placed from the start position down, ran past position 0 and stopped
// the run with a runtime error; the group now starts as high as it needs.
// With two and eight threads a paired store's four operations take two
// dispatch groups, and another thread's group placed between them took the
// second data operation onto that thread's issue-queue position, which
// stopped the run at its release; it now shares its own address operation's.
// Indexed floating-point stores (stfsux, stfdux, stfsx) in a row: the address
// op carried the fixed-point-form mark of the indexed forms and counted in
// its unified-queue quad beside its data op, which shares its position, so
// eight such stores filled a quad's count and the next dispatch stopped the
// run on the quad bound (one, two and eight threads; four threads keep no
// quads). The stores of a function prologue, the paired stores and the
// indexed stores run on every program, each to the end of its trace with
// every instruction completed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

struct Case {
  const char* program;
  int threads;
  const char* parms;
  const char* trace;  // a listing's trace of testdata/model
  long long last;     // the trace's last architected instruction
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.parms << " " << c.trace; }

class FpStores : public testing::TestWithParam<Case> {};

TEST_P(FpStores, RunToTheTraceEnd) {
  const Case& c = GetParam();
  const std::string trace = fixture::testdata(std::string("model/") + c.trace + ".zt");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program), {std::vector<std::string>(c.threads, trace), c.parms, {"9000000", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("RUNTIME_CODE_ERROR")));
  EXPECT_THAT(r.err, Not(HasSubstr("> (unified_queue/4)")));
  const std::string end = c.threads == 1 ? " trace ended on max inst " + std::to_string(c.last) + " at time "
                                         : " last arch inst " + std::to_string(c.last) + " completed";
  EXPECT_THAT(r.out, HasSubstr(end));
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FpStores,
    testing::Values(Case{"corvane.scroll.java", 1, "model1.parms", "fp_store_run", 440},
                    Case{"corvane.scroll.java", 1, "model1.ideal.parms", "fp_store_run", 440},
                    Case{"corvane.scroll.java", 1, "model1.parms", "fp_pair_store_run", 140},
                    Case{"corvane.scroll.java", 1, "model1.ideal.parms", "fp_pair_store_run", 140},
                    Case{"corvane.smt", 2, "model2.parms", "fp_store_run", 440},
                    Case{"corvane.smt", 2, "model2.parms", "fp_pair_store_run", 140},
                    Case{"corvane.smt", 2, "model2.ideal.parms", "fp_pair_store_run", 140},
                    Case{"corvane.smt4", 4, "model4.parms", "fp_store_run", 440},
                    Case{"corvane.smt4", 4, "model4.parms", "fp_pair_store_run", 140},
                    Case{"corvane.smt8", 8, "model8.parms", "fp_store_run", 440},
                    Case{"corvane.smt8", 8, "model8.parms", "fp_pair_store_run", 140},
                    Case{"corvane.smt8", 8, "model8.ideal.parms", "fp_pair_store_run", 140},
                    Case{"corvane.scroll.java", 1, "model1.parms", "fp_indexed_stores", 112},
                    Case{"corvane.smt", 2, "model2.parms", "fp_indexed_stores", 112},
                    Case{"corvane.scroll.java.smt", 2, "model2.parms", "fp_indexed_stores", 112},
                    Case{"corvane.smt4", 4, "model4.parms", "fp_indexed_stores", 112},
                    Case{"corvane.smt8", 8, "model8.parms", "fp_indexed_stores", 112}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = std::string(info.param.program) + "_" + info.param.trace +
                         (std::string(info.param.parms).find("ideal") != std::string::npos ? "_ideal" : "");
      for (char& ch : name)
        if (ch == '.') ch = '_';
      return name;
    });

}  // namespace
