// Quadword stores at the end of a page. Dispatch widens each address
// operation of a stq by 8 bytes (not with four threads), so the second one of
// a store to a page's last quadword crosses into the next page: the store is
// flushed and decode cuts its operations at the page end. Dispatch widened
// the cut operations again, each crossing flushed the store anew and its
// thread hung; a cut operation now keeps its range and the store completes.
// The store to the quadword before, whose widened half stays in its page,
// runs in the same stream; the four-thread program, which does not widen,
// runs it too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr long long kLastInstruction = 80;

struct Case {
  const char* program;
  int threads;
  const char* parms;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.parms; }

class QuadStorePageEnd : public testing::TestWithParam<Case> {};

TEST_P(QuadStorePageEnd, RunsToTheTraceEnd) {
  const Case& c = GetParam();
  const std::string trace = fixture::testdata("model/quad_store_page_end.zt");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program), {std::vector<std::string>(c.threads, trace), c.parms, {"9000000", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("is HUNG")));
  const std::string last = std::to_string(kLastInstruction);
  const std::string end =
      c.threads == 1 ? " trace ended on max inst " + last + " at time " : " last arch inst " + last + " completed";
  EXPECT_THAT(r.out, HasSubstr(end));
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(Programs, QuadStorePageEnd,
                         testing::Values(Case{"corvane.scroll.java", 1, "model1.parms"},
                                         Case{"corvane.scroll.java", 1, "model1.ideal.parms"},
                                         Case{"corvane.smt", 2, "model2.parms"},
                                         Case{"corvane.smt4", 4, "model4.parms"},
                                         Case{"corvane.smt8", 8, "model8.parms"},
                                         Case{"corvane.smt8", 8, "model8.ideal.parms"}),
                         [](const testing::TestParamInfo<Case>& info) {
                           std::string name = std::string(info.param.program) +
                                              (std::string(info.param.parms).find("ideal") != std::string::npos
                                                   ? "_ideal"
                                                   : "");
                           for (char& ch : name)
                             if (ch == '.') ch = '_';
                           return name;
                         });

}  // namespace
