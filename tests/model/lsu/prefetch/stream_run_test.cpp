// The one-thread program on the 10,000-instruction cut of sort-search with a
// finite L1 data cache and the stream engine on (its touches still off): the
// load pipe shows every translated load to the engine, streams start and
// advance, the run reaches its limit the same twice, and no stream is left
// in the middle of an update. The engine's debug lines are on for the whole
// run so that its queue dumps can be read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

constexpr const char* kLimit = "10000";
constexpr const char* kStreams =
    "begin_type L1DCache L1Dcache\n  set_num inf_DL1 0\n  set_num d_prefetch_select 2\n"
    "  set_num tessel_print_prq 3\nend_type\n"
    "begin_type Stat Stat\n  set_num scroll_begin 0\n  set_num scroll_end 1000000\nend_type\n";
constexpr const char* kDump = "     Tessel_prq entries \n";

fixture::ModelRun run(const fixture::ModelDirectory& dir, const std::string& fx_lines) {
  fixture::write_parms_with(dir, "streams.parms",
                            std::string(kStreams) + "begin_type Fx_unit fx_unit\n  set_num d_prefetch 1\n" + fx_lines +
                                "end_type\n");
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::program_trace("sort-search-10k.zt")}, "streams.parms", {kLimit, "test"}}, dir);
}

// The stream table as its last dump shows it (empty when there is none).
std::string last_dump(const std::string& err) {
  const std::size_t at = err.rfind(kDump);
  if (at == std::string::npos) return "";
  const std::size_t from = at + std::string(kDump).size();
  std::size_t to = from;
  while (to < err.size() && err.compare(to, 9, "   entry ") == 0) to = err.find('\n', to) + 1;
  return err.substr(from, to - from);
}

TEST(StreamRun, LoadsDriveTheStreamsToTheLimitWithNoStreamLeftUpdating) {
  for (const char* delta : {"", "  set_num use_delta_table 4\n"}) {
    SCOPED_TRACE(delta);
    const fixture::ModelDirectory first, second;
    const fixture::ModelRun a = run(first, delta);
    const fixture::ModelRun b = run(second, delta);
    ASSERT_EQ(a.status, 0) << a.err.substr(a.err.size() > 2000 ? a.err.size() - 2000 : 0);
    EXPECT_THAT(a.out + a.err, Not(HasSubstr("ERROR")));
    EXPECT_THAT(a.out, HasSubstr(" trace 0 lpar 0 completed arch 10000 "));
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    EXPECT_GT(fixture::count_of(a.err, "LOAD CHECK PRQ - sending load id "), 0);
    EXPECT_GT(fixture::report_figure(a.out, "a load, hit on a load stream in the PRQ and advanced it").value_or(0), 0);
    const std::string table = last_dump(a.err);
    EXPECT_EQ(fixture::count_of(table, "   entry "), 16) << table;
    EXPECT_GT(fixture::count_of(table, " valid 1 "), 0) << table;
    EXPECT_EQ(fixture::count_of(table, " updating 1 "), 0) << table;
  }
}

}  // namespace
