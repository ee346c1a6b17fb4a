// The one-thread program on the 10,000-instruction cut of sort-search with
// data and store address translation on and a finite TLB: the run reaches
// its limit, the data pages miss the ERAT and are translated through the
// TLB, every TLB request is granted, and two runs are the same byte for byte;
// with the TLB not warmed, its misses walk the page table to the end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kTranslated =
    "begin_type Fx_unit fx_unit\n  set_num d_translate 1\n  set_num s_translate 1\nend_type\n"
    "begin_type L1DCache L1Dcache\n  set_num print_emq_status 1\nend_type\n"
    "begin_type Stat stat\n  set_num scroll_begin 0\n  set_num scroll_end 100000000\nend_type\n";
constexpr const char* kColdTlb = "begin_type L2Cache L2cache\n  set_num warm_tlb 0\nend_type\n";

fixture::ModelRun run(const fixture::ModelDirectory& dir, const std::string& extra) {
  fixture::write_parms_with(dir, "translated.parms", kTranslated + extra);
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::program_trace("sort-search-10k.zt")}, "translated.parms", {"10000", "test"}},
                            dir);
}

void expect_translated_to_the_limit(const fixture::ModelRun& a, const fixture::ModelRun& b) {
  ASSERT_EQ(a.status, 0) << a.err.substr(a.err.size() > 4000 ? a.err.size() - 4000 : 0);
  EXPECT_THAT(a.out + a.err, Not(HasSubstr("ERROR")));
  EXPECT_THAT(a.out, HasSubstr(" trace 0 lpar 0 completed arch 10000 "));
  EXPECT_GT(fixture::count_of(a.err, "missed the erat"), 0);
  const int requests = fixture::count_of(a.err, "making request");
  EXPECT_GT(requests, 0);
  EXPECT_EQ(fixture::count_of(a.err, "got GO"), requests);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
}

TEST(TranslatedRun, DataTranslationRunsToTheLimitTheSameTwiceAndEveryRequestIsGranted) {
  const fixture::ModelDirectory first, second;
  expect_translated_to_the_limit(run(first, ""), run(second, ""));
}

TEST(TranslatedRun, WithAColdTlbEveryWalkGetsItsPageTableGroupBack) {
  const fixture::ModelDirectory first, second;
  const fixture::ModelRun a = run(first, kColdTlb);
  expect_translated_to_the_limit(a, run(second, kColdTlb));
  const int walks = fixture::count_of(a.err, "FETCHING PTEGS");
  EXPECT_GT(walks, 0);
  EXPECT_EQ(fixture::count_of(a.err, "GOT ALL PTEGS"), walks);
}

}  // namespace
