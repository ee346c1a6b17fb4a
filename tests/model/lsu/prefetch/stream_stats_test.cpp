// The stream engine's statistics: stream lengths by class, the end-of-run
// log of every PRQ entry, the stride histogram, and the per-thread epochs
// with their ramp profiles.
#include <gtest/gtest.h>

#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "tests/model/lsu/prefetch/prefetch_fixture.hpp"

namespace prefetch_test {
namespace {

constexpr int kStreams = CORVANE_THREADS == 4 ? 12 : 16;

class StreamStatsTest : public PrefetchTest {
 protected:
  void SetUp() override {
    PrefetchTest::SetUp();
    fxu = instance<model::fx_unit>("FXU0");
    rec = kept_record<model::inst>();
  }
  // Runs the method once on the kept record in the next cycle.
  void run(model::MethodId id) {
    run_on(rec, id, fxu);
    run_cycles(1);
  }
  model::Tessel_prq_tag& stream(int s, std::int64_t stride, std::int64_t length) {
    model::Tessel_prq_tag& e = l1->tessel_prq[s];
    e.stride = stride;
    e.L1_lines_touched = length;
    return e;
  }
  std::int64_t length(int k) const { return st->FDCP_length[k].length; }
  std::int64_t count(int k) const { return st->FDCP_count[k].count; }

  model::fx_unit* fxu = nullptr;
  model::inst* rec = nullptr;
};

TEST_F(StreamStatsTest, TheEndOfTheRunLogsEveryEntryOnceAndPrintsNothing) {
  st->tessel_track_prq = 1;
  stream(0, 4, 5);                         // sequential
  model::Tessel_prq_tag& x = stream(1, 8, 3);  // stride N matching RA, RB and the instruction address
  x.ra_match = x.rb_match = x.iaddr_match = 1;
  stream(2, 9, 2).ra_match = 1000;  // stride N from the address table
  stream(3, 12, 6).valid = 0;
  start<model::inst>(m::fx_unit::log_remaining_streams_inst, fxu);
  testing::internal::CaptureStderr();
  run_cycles(1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(count(0), kStreams);
  EXPECT_EQ(length(0), 16);
  EXPECT_EQ(count(4), kStreams - 1);  // the entries that never held a stream count as stride N of length 0
  EXPECT_EQ(length(4), 11);
  for (int k : {1, 2, 3}) {
    EXPECT_EQ(count(k), 1) << k;
    EXPECT_EQ(length(k), 3) << k;
  }
  EXPECT_EQ(count(5), 1);
  EXPECT_EQ(length(5), 2);
  EXPECT_EQ(agents_with_data(kernel::type_id::inst), 0);
}

TEST_F(StreamStatsTest, AGivenUpStreamIsPrintedUnderTheTrackSwitchOrInsideTheWindow) {
  model::Tessel_prq_tag& e = stream(6, 4, 1);
  e.l_addr = 0x123;
  e.tag2 = 0x7f;
  rec->stream = 6;
  rec->id = 55;
  rec->trace = 0;
  testing::internal::CaptureStderr();
  run(m::fx_unit::log_stream_length_inst);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  st->tessel_track_prq = 1;  // outside the window too
  testing::internal::CaptureStderr();
  run(m::fx_unit::log_stream_length_inst);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "PRQ invalidated, stream 6, id 55 trace 0 EA 0x0000007f:00009180 @ t 1.000000\n");
  EXPECT_EQ(rec->a, 0x9180);
  EXPECT_EQ(rec->b, 0x7f);
  st->tessel_track_prq = 0;
  st->tessel_print_prq = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 2;  // the window; the builds without scroll prints keep this line too
  testing::internal::CaptureStderr();
  run(m::fx_unit::log_stream_length_inst);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("@ t 2.000000\n"), std::string::npos);
  EXPECT_EQ(count(0), 3);
  EXPECT_EQ(count(4), 0);
}

TEST_F(StreamStatsTest, StridesCountInTheirBucketsBySizeInBytes) {
  struct Case {
    std::int64_t granules;
    int bucket;  // -1: none
  };
  const Case cases[] = {{4, -1}, {5, 0}, {8, 0}, {9, 1}, {32, 6}, {33, 7}, {256, 10}, {257, 11}};
  std::int64_t bytes = 0;
  rec->stream = 2;
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.granules * 32) + " bytes");
    stream(2, k.granules, 0);
    std::int64_t before[12];
    for (int i = 0; i < 12; ++i) before[i] = st->PRQ_STRIDE[i].count;
    run(m::fx_unit::log_stride_histogram_inst);
    bytes += k.granules * 32;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(st->PRQ_STRIDE[i].count - before[i], i == k.bucket ? 1 : 0) << i;
  }
  EXPECT_EQ(st->AVG_STRIDE[0].count, static_cast<std::int64_t>(std::size(cases)));
  EXPECT_EQ(st->AVG_STRIDE[1].count, bytes);
}

TEST_F(StreamStatsTest, AThreadsThousandthEventClosesItsEpochAndOtherThreadsEventsDoNotCount) {
  const std::int64_t t = CORVANE_THREADS - 1;
  const std::int64_t all = kernel::run_parameters.number_of_traces;
  rec->b = 11;
  rec->c = 12;
  rec->trace = t;
  for (int i = 0; i < 999; ++i) run_on(rec, m::fx_unit::prq_histogram_epoch_inst, fxu);
  run_cycles(1);
  if (t != 0) {
    model::inst* other = kept_record<model::inst>();
    other->trace = 0;
    for (int i = 0; i < 5; ++i) run_on(other, m::fx_unit::prq_histogram_epoch_inst, fxu);
    run_cycles(1);
  }
  EXPECT_EQ(l1->current_epoch[t].count, 999);
  EXPECT_EQ(st->PRQ_HISTO_RAMP_TOT[t].count, 0);
  run(m::fx_unit::prq_histogram_epoch_inst);
  EXPECT_EQ(l1->current_epoch[t].count, 0);
  EXPECT_EQ(st->PRQ_HISTO_RAMP_TOT[t].count, 1);
  EXPECT_EQ(st->PRQ_HISTO_RAMP_TOT[all].count, 1);
  EXPECT_EQ(st->PRQ_HISTO_RAMP_NUM[t][4].count, 1);  // an empty histogram: every pair holds half of nothing
  EXPECT_EQ(st->PRQ_HISTO_RAMP_NUM[all][4].count, 1);
  EXPECT_EQ(l1->histogram_ramp_profile[t].ramp_num, 4);
  EXPECT_EQ(rec->b, 11);
  EXPECT_EQ(rec->c, 12);
  EXPECT_EQ(st->tempb, 11);
  EXPECT_EQ(st->tempc, 12);
  for (int i = 0; i < 1000; ++i) run_on(rec, m::fx_unit::prq_histogram_epoch_inst, fxu);
  run_cycles(1);
  EXPECT_EQ(st->PRQ_HISTO_RAMP_TOT[t].count, 2);
}

TEST_F(StreamStatsTest, RetiredSequentialStreamsGiveTheRampProfileOfTheirConfirmations) {
  // Six ascending streams with 5 confirmations and six with none: the
  // cumulative pairs hold 12, 12, 6, 0, 0 of 12, so the last pair with at
  // least half (6) is the third: profile 2. Descending and stride-N streams
  // do not change it.
  rec->trace = 0;
  for (auto [confirms, direction, stride, times] : {std::tuple{5, 1, 4, 6}, {0, 1, 4, 6}, {9, 0, 4, 20}, {9, 1, 8, 20}}) {
    model::Tessel_prq_tag& e = stream(4, stride, 0);
    e.stream_confirms = confirms;
    e.direction = direction;
    rec->stream = 4;
    for (int i = 0; i < times; ++i) run_on(rec, m::fx_unit::collect_prq_histogram_inst, fxu);
    run_cycles(1);
  }
  EXPECT_EQ(l1->prq_histo[0][5].up, 6);
  EXPECT_EQ(l1->prq_histo[0][9].down, 20);
  for (int i = 0; i < 1000; ++i) run_on(rec, m::fx_unit::prq_histogram_epoch_inst, fxu);
  run_cycles(1);
  EXPECT_EQ(l1->histogram_ramp_profile[0].ramp_num, 2);
  for (const auto& b : l1->prq_histo[0]) EXPECT_EQ(b.up + b.down, 0);
}

TEST_F(StreamStatsTest, HistogramBucketsStopAt1025AndConfirmationsAtTen) {
  model::Tessel_prq_tag& e = stream(1, 4, 0);
  e.stream_confirms = 40;
  e.direction = 1;
  l1->prq_histo[0][10].up = 1024;
  rec->stream = 1;
  rec->trace = 0;
  run(m::fx_unit::collect_prq_histogram_inst);
  run(m::fx_unit::collect_prq_histogram_inst);
  EXPECT_EQ(l1->prq_histo[0][10].up, 1025);
  e.direction = 2;
  run_on(rec, m::fx_unit::collect_prq_histogram_inst, fxu);
  EXPECT_EXIT(run_until_stop(static_cast<std::int64_t>(now())), testing::ExitedWithCode(1),
              "RUNTIME_CODE_ERROR\\) code 15 at line");
}

}  // namespace
}  // namespace prefetch_test
