// The one-thread program on traces of loads and stores under the infinite L1
// (hand-made ones: loads that never read bytes of older stores; stores with
// syncs and a load-reserve/store-conditional pair; and the real-program
// traces): they run to their limit with no stop, the completion
// trace lists every instruction of the trace once and in order, the loads with
// the L1 or a forwarding store as their data source, and two runs are byte for
// byte the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"
#include "tools/traceprep/instruction_kinds.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr int kL1 = 1;         // data source of a load that hit the L1
constexpr int kForwarded = 7;  // ... of one an older store forwarded
constexpr std::size_t kGroupSize = 8;     // instructions a group completes at most
constexpr std::size_t kTail = 1000;       // more than the instructions in flight

struct RealTrace {
  std::string (*folder)(const std::string&);  // where the trace lies
  const char* name;
  const char* limit;
  bool forwards;  // some loads take their bytes from older stores
  std::string path() const { return folder(name); }
};

fixture::ModelRun run(const RealTrace& t, const fixture::ModelDirectory& dir, const std::string& parms) {
  return fixture::run_model(fixture::program("corvane.scroll.java"), {{t.path()}, parms, {t.limit, "test"}}, dir);
}

bool is_load(std::uint32_t word) {
  const Kind k = itype(word, 0).kind;
  return k == Kind::Load || k == Kind::LoadCounted;
}

class RealProgramRun : public testing::TestWithParam<RealTrace> {};

TEST_P(RealProgramRun, RunsToItsLimitCompletingEveryInstructionOnceInOrder) {
  const RealTrace& t = GetParam();
  const fixture::ModelDirectory dir;
  fixture::write_parms_with(dir, "traced.parms", programs::kTraceEveryInstruction);
  const fixture::ModelRun r = run(t, dir, "traced.parms");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out + r.err, Not(HasSubstr("FATAL")));
  EXPECT_THAT(r.out + r.err, Not(HasSubstr("ERROR")));
  // The run ends with the group that reaches the limit.
  const std::string completed = " trace 0 lpar 0 completed arch ";
  const std::size_t at = r.out.find(completed);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::size_t n = std::stoul(r.out.substr(at + completed.size()));
  const std::size_t limit = std::stoul(t.limit);
  EXPECT_GE(n, limit);
  EXPECT_LT(n, limit + kGroupSize);

  // Instructions fetched before the limit go on completing after the report
  // until the run ends: the trace lists those too.
  const std::vector<std::uint32_t> words = programs::trace_words(t.path(), n + kTail);
  std::size_t count = 0, loads = 0, forwarded = 0;
  for (const programs::CmplRecord& rec : programs::completion_records(dir.path("cmpl_trace.bz2"))) {
    ASSERT_LT(count, words.size()) << rec.arch_id;
    const std::uint32_t word = words[count++];
    ASSERT_EQ(rec.arch_id, count);
    ASSERT_EQ(rec.image, word) << rec.arch_id;
    if (!is_load(word)) continue;
    ++loads;
    if (rec.data_source == kForwarded) ++forwarded;
    else EXPECT_EQ(rec.data_source, kL1) << rec.arch_id;
  }
  EXPECT_GE(count, n);
  EXPECT_GT(loads, count / 20);
  if (t.forwards) {
    EXPECT_GT(forwarded, 0U) << "loads of bytes that older stores still hold take them from the stores";
    EXPECT_LT(forwarded, loads / 2);  // most loads read bytes no store in flight holds
  } else {
    EXPECT_EQ(forwarded, 0U);
  }
}

TEST_P(RealProgramRun, TwoRunsAreByteForByteTheSame) {
  const fixture::ModelDirectory first, second;
  const fixture::ModelRun a = run(GetParam(), first, "model1.ideal.parms");
  const fixture::ModelRun b = run(GetParam(), second, "model1.ideal.parms");
  ASSERT_EQ(a.status, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
}

std::string hand_made(const std::string& name) { return fixture::testdata("model/" + name); }

INSTANTIATE_TEST_SUITE_P(Traces, RealProgramRun,
                         testing::Values(RealTrace{hand_made, "loads_stores.zt", "1000", false},
                                         RealTrace{hand_made, "syncs_stores.zt", "600", false},
                                         RealTrace{fixture::program_trace, "sort-search-10k.zt", "10000", true},
                                         RealTrace{fixture::program_trace, "strings.zt", "50000", true},
                                         RealTrace{fixture::program_trace, "matrix-fp.zt", "50000", true}),
                         [](const testing::TestParamInfo<RealTrace>& info) {
                           std::string name = info.param.name;
                           return name.substr(0, name.find_first_of("-.")) + "_" + info.param.limit;
                         });

}  // namespace
