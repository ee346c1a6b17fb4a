// The group limit of flagged millicode kinds: a kind whose bit is set in
// micro_type_exception closes its decode groups at bb_size_exception
// operations in place of three. Such a group must fit the non-branch slots of
// a thread's dispatch group: six on one thread, four on four threads, three on
// two and eight threads. The shipped limit of two and eight threads was four,
// so flagging the kinds stopped those programs at their first store-multiple
// or cracked condition-register op ("found empty uniq_buffer[0]"). With every
// kind flagged, the shipped limits and the largest that fits run the millicode
// streams to their end on every program; one more stops the run with status 1
// at the first such group.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

struct Case {
  const char* name;
  const char* program;
  int threads;
  const char* limit;  // bb_size_exception, nullptr for the shipped one
  const char* trace;  // a listing's trace of testdata/model
  long long last;     // the trace's last architected instruction
  const char* stop;   // the stop of a limit that does not fit, nullptr when the run ends normally
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class MillicodeGroupLimit : public testing::TestWithParam<Case> {};

TEST_P(MillicodeGroupLimit, FitsTheDispatchGroupOrStops) {
  const Case& c = GetParam();
  const std::string base = "model" + std::to_string(c.threads) + ".parms";
  std::vector<std::pair<std::string, std::string>> changes = {
      {"assign_num micro_type_exception 0", "assign_num micro_type_exception 255"}};
  if (c.limit != nullptr) {
    const std::string shipped = c.threads == 1 || c.threads == 4 ? "4" : "3";
    changes.emplace_back("assign_num bb_size_exception " + shipped, std::string("assign_num bb_size_exception ") + c.limit);
  }
  const fixture::ModelDirectory dir;
  fixture::write_parms_replacing(dir, "flagged.parms", changes, base);
  fixture::RunControl control;
  control.timeout_seconds = 120;
  const std::string trace = fixture::testdata(std::string("model/") + c.trace + ".zt");
  const fixture::ModelRun r = fixture::run_model(
      fixture::program(c.program),
      {std::vector<std::string>(static_cast<std::size_t>(c.threads), trace), "flagged.parms", {"9000000", "test"}},
      dir, control);
  if (c.stop != nullptr) {
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, testing::HasSubstr(c.stop));
    return;
  }
  const std::string last = std::to_string(c.last);
  const std::string end =
      c.threads == 1 ? " trace ended on max inst " + last + " at time " : " last arch inst " + last + " completed";
  fixture::expect_clean_end(r, {"is HUNG", "FATAL INTERNAL ERROR", "RUNTIME_CODE_ERROR"}, end);
  fixture::expect_threads_complete(r.out, c.threads);
}

constexpr const char* kEmptied = "found empty uniq_buffer[0]";

INSTANTIATE_TEST_SUITE_P(
    Limits, MillicodeGroupLimit,
    testing::Values(
        Case{"one_shipped_store_multiple", "corvane.scroll.java", 1, nullptr, "store_multiple_ring", 85, nullptr},
        Case{"one_six_store_multiple", "corvane.scroll.java", 1, "6", "store_multiple_ring", 85, nullptr},
        Case{"one_seven_store_multiple", "corvane.scroll.java", 1, "7", "store_multiple_ring", 85, kEmptied},
        Case{"two_shipped_store_multiple", "corvane.smt", 2, nullptr, "store_multiple_ring", 85, nullptr},
        Case{"two_shipped_cracked_cr", "corvane.smt", 2, nullptr, "cracked_cr", 230, nullptr},
        Case{"two_four_store_multiple", "corvane.smt", 2, "4", "store_multiple_ring", 85, kEmptied},
        Case{"four_shipped_store_multiple", "corvane.smt4", 4, nullptr, "store_multiple_ring", 85, nullptr},
        Case{"four_shipped_cracked_cr", "corvane.smt4", 4, nullptr, "cracked_cr", 230, nullptr},
        Case{"four_five_cracked_cr", "corvane.smt4", 4, "5", "cracked_cr", 230, "cr rails index 4 lies outside its table"},
        Case{"eight_shipped_store_multiple", "corvane.smt8", 8, nullptr, "store_multiple_ring", 85, nullptr},
        Case{"eight_shipped_cracked_cr", "corvane.smt8", 8, nullptr, "cracked_cr", 230, nullptr},
        Case{"eight_four_store_multiple", "corvane.smt8", 8, "4", "store_multiple_ring", 85, kEmptied}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
