// The one-thread program on the hand-made trace of integer code with 100
// vector data-stream touches and 50 stream stops among it (the feed marks
// them as such with dst_behavior 2). The trace feed hands each touch the
// stream descriptor of its trace record as its control word, so with the
// streams enabled every touch that misses the L1 sets up its stream; every
// stop ends its streams, so no touch of a later round finds its stream still
// owned. Nothing walks a stream, so no L2 touch is sent and the run takes the
// cycles it takes with the streams disabled, where none of it is counted.
// With the infinite L1 every touch hits and reaches no stream. Each run ends
// normally, the same twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "kernel/parms/access_codes.hpp"
#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

// The report's stream-touch table, in its order.
constexpr const char* kRows[] = {" hit L1",        " hit lmq",      " request gps",     " dss kill all",
                                 " dss kill 1",    " illegal strm", " strm kill strm",  " strm touch all",
                                 " start stream",  " total L2 touch"};
constexpr int kRowCount = static_cast<int>(std::size(kRows));

struct Case {
  const char* name;
  int enable_dst;
  int inf_DL1;
  double rows[kRowCount];
};

const Case kCases[] = {
    {"enabled, finite L1", 1, 0, {0, 0, 100, 25, 25, 0, 0, 0, 100, 0}},
    {"disabled, finite L1", 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"enabled, infinite L1", 1, 1, {100, 0, 0, 25, 25, 0, 0, 0, 0, 0}},
};

fixture::ModelRun run(const fixture::ModelDirectory& dir, const Case& c) {
  fixture::write_parms_with(
      dir, "streams.parms",
      "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) +
          "\nend_type\nbegin_type Mapper mapper\n  set_num enable_dst " + std::to_string(c.enable_dst) +
          "\nend_type\nbegin_type L1DCache L1Dcache\n  set_num dst_behavior 2\n  set_num inf_DL1 " +
          std::to_string(c.inf_DL1) + "\nend_type\n");
  return fixture::run_model(fixture::program("corvane.scroll.java"),
                            {{fixture::testdata("model/data_streams.zt")}, "streams.parms", {"100000", "test"}}, dir);
}

TEST(VectorStreamsRun, EachTouchSetsUpItsStreamFromItsDescriptorAndEveryStopEndsItsStreams) {
  std::vector<double> cycles;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fixture::ModelDirectory first, second;
    const fixture::ModelRun a = run(first, c);
    const fixture::ModelRun b = run(second, c);
    ASSERT_EQ(a.status, 0) << a.err.substr(a.err.size() > 2000 ? a.err.size() - 2000 : 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_THAT(a.err, Not(HasSubstr("ERROR")));  // the report has its soft error rates
    EXPECT_THAT(a.out, HasSubstr(" trace 0 lpar 0 completed arch 300 "));
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, b.err);
    for (int i = 0; i < kRowCount; ++i)
      EXPECT_EQ(fixture::report_row(a.out, "  Vmx_dst ", kRows[i]), std::vector<double>{c.rows[i]}) << kRows[i];
    cycles.push_back(programs::header_of(a.out).cycles);
  }
  EXPECT_GT(cycles[0], 0);
  EXPECT_EQ(cycles[0], cycles[1]) << "streams that send no touches change no timing";
}

}  // namespace
