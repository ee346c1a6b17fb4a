// The one-thread program on the 10,000-instruction cut of sort-search with
// data and store address translation on and a finite TLB: the run reaches
// its limit, the data pages miss the ERAT and are translated through the
// TLB, every TLB request is granted, and two runs are the same byte for byte.
// The ERAT update is another unit's; until it is in, these runs are disabled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kTranslated =
    "begin_type Fx_unit fx_unit\n  set_num d_translate 1\n  set_num s_translate 1\nend_type\n"
    "begin_type L2Cache L2cache\n  set_num tlb_infinite 0\nend_type\n"
    "begin_type L1DCache L1Dcache\n  set_num print_emq_status 1\nend_type\n"
    "begin_type Stat Stat\n  set_num scroll_begin2 0\n  set_num scroll_end2 100000000\nend_type\n";

fixture::ModelRun run(const fixture::ModelDirectory& dir) {
  fixture::write_parms_with(dir, "translated.parms", kTranslated);
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::shared_trace("sort-search-10k.zt")}, "translated.parms", {"10000", "test"}},
                            dir);
}

TEST(TranslatedRun, DISABLED_DataTranslationRunsToTheLimitTheSameTwiceAndEveryRequestIsGranted) {
  const fixture::ModelDirectory first, second;
  const fixture::ModelRun a = run(first);
  const fixture::ModelRun b = run(second);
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

}  // namespace
