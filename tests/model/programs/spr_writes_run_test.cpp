// Privileged special-register writes on every thread: each thread's last
// write of a register keeps its entry of the shared pool of the other special
// registers, so eight threads' first rounds keep more than 100 of its 500
// entries. The dispatch room of the pool is its size, not 100, so the groups
// of every build go on dispatching; a room of 100 held every eight-thread
// thread at dispatch until the hang watchdog stopped the run. The stream runs
// to the end of its first trace, whose thread completes every instruction.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;

constexpr long long kLast = 36;  // the trace's last architected instruction

struct Case {
  const char* program;
  int threads;
  const char* parms;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.parms; }

class SprWrites : public testing::TestWithParam<Case> {};

TEST_P(SprWrites, RunToTheFirstTraceEndWithoutAHang) {
  const Case& c = GetParam();
  const std::string trace = fixture::testdata("model/spr_writes.zt");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program), {std::vector<std::string>(c.threads, trace), c.parms, {"9000000", "test"}});
  const std::string end = c.threads == 1 ? " trace ended on max inst " + std::to_string(kLast) + " at time "
                                         : " last arch inst " + std::to_string(kLast) + " completed";
  fixture::expect_clean_end(r, {"is HUNG"}, end);
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(Programs, SprWrites,
                         testing::Values(Case{"corvane.scroll.java", 1, "model1.parms"},
                                         Case{"corvane.smt", 2, "model2.parms"},
                                         Case{"corvane.smt4", 4, "model4.parms"},
                                         Case{"corvane.smt8", 8, "model8.parms"},
                                         Case{"corvane.smt8", 8, "model8.ideal.parms"},
                                         Case{"corvane.scroll.java.smt8", 8, "model8.parms"}),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.program;
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name + (std::string(info.param.parms).find("ideal") != std::string::npos ? "_ideal"
                                                                                                          : "");
                         });

}  // namespace
