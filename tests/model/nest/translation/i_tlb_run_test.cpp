// The one-thread program on the hand-made branch trace with translated fetch
// and a cold, finite TLB: the code page misses the instruction ERAT and the
// TLB, walks the page table once through a page-table group fetch whose four
// parts come back, and the run reaches its end the same twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kTranslatedFetch =
    "begin_type Ifetch_unit ifetch_unit\n  set_num i_translate 1\nend_type\n"
    "begin_type L2Cache L2cache\n  set_num itlb_infinite 0\n  set_num warm_tlb 0\nend_type\n"
    "begin_type L1DCache L1Dcache\n  set_num print_emq_status 1\nend_type\n"
    "begin_type Stat stat\n  set_num scroll_begin 0\n  set_num scroll_end 100000000\nend_type\n";

fixture::ModelRun run(const fixture::ModelDirectory& dir) {
  fixture::write_parms_with(dir, "translated.parms", kTranslatedFetch);
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/int_branch.zt")}, "translated.parms", {"1000000", "test"}}, dir);
}

TEST(TranslatedFetchRun, TheCodePageWalksOnceThroughItsPageTableGroupAndTheRunEndsTheSameTwice) {
  const fixture::ModelDirectory first, second;
  const fixture::ModelRun a = run(first);
  const fixture::ModelRun b = run(second);
  ASSERT_EQ(a.status, 0) << a.err.substr(a.err.size() > 4000 ? a.err.size() - 4000 : 0);
  EXPECT_THAT(a.out + a.err, Not(HasSubstr("ERROR")));
  EXPECT_EQ(fixture::count_of(a.err, "MISSED TLB and FETCHING PTEGS"), 1);
  EXPECT_EQ(fixture::count_of(a.err, "GOT ALL PTEGS"), 1);
  EXPECT_EQ(a.out, b.out);
  EXPECT_EQ(a.err, b.err);
}

}  // namespace
