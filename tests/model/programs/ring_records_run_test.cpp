// Caching-inhibited stores hold dispatch while fetch takes the store-multiple
// words behind them, 54 operations each. The refill of the instruction ring
// kept only the slots from the fetch head on, so it wrote the next
// instructions' records over those of the stores fetched and not yet decoded:
// a store's data op became a store-multiple's operation in the store's
// dispatch group, placed on the store's FX/LS issue-queue position, and the
// run stopped ("0 fx !!!!!!!! ... sees groop_slot"). The refill now keeps
// every record from the thread's last completed group on, and fetch waits
// while the ring holds no whole fetch group ahead of its head. The stream runs
// to its trace's end on every program.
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
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.program << " " << c.parms; }

constexpr long long kLast = 80;  // the trace's last architected instruction

class RingRecords : public testing::TestWithParam<Case> {};

TEST_P(RingRecords, StoreMultiplesBehindSlowStoresRunToTheTraceEnd) {
  const Case& c = GetParam();
  const std::string trace = fixture::testdata("model/ci_stores_store_multiple.zt");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program), {std::vector<std::string>(c.threads, trace), c.parms, {"9000000", "test"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, Not(HasSubstr("FATAL INTERNAL ERROR")));
  EXPECT_THAT(r.err, Not(HasSubstr("is HUNG")));
  const std::string end = c.threads == 1 ? " trace ended on max inst " + std::to_string(kLast) + " at time "
                                         : " last arch inst " + std::to_string(kLast) + " completed";
  EXPECT_THAT(r.out, HasSubstr(end));
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(Programs, RingRecords,
                         testing::Values(Case{"corvane.scroll.java", 1, "model1.parms"},
                                         Case{"corvane.scroll.java", 1, "model1.ideal.parms"},
                                         Case{"corvane.smt", 2, "model2.parms"},
                                         Case{"corvane.scroll.java.smt", 2, "model2.parms"},
                                         Case{"corvane.smt", 2, "model2.ideal.parms"},
                                         Case{"corvane.smt4", 4, "model4.parms"},
                                         Case{"corvane.smt8", 8, "model8.parms"}),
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
