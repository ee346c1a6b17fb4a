// The power statistics' queue usage and consecutive-empty histograms and the
// vector sub-pipeline stage tables on a hand-filled statistics object.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "section_output.hpp"
#include "stats/power_report.hpp"
#include "stats_fixture.hpp"

namespace {

class PowerHistograms : public StatsTest {};

// Each histogram shows one stop rule: a lone bucket 0 (three zeros at k = 1),
// three leading zeros hiding later buckets, a gap of two zeros walked over,
// the SRQ by its own counts, the completion table at its first zero, and
// full histograms cut at their last bucket; bucket 0 of the empty-period
// histogram is not printed.
TEST_F(PowerHistograms, QueuesStopByTheirRulesAndSubPipelinesAtTheirFirstIdleStage) {
  model::stat_& s = *stat;
  s.LMQ[0][0].count = 5;
  s.LMQ[0][4].count = 9;
  s.LMQ[1][1].count = 77;  // only slot 0 prints
  s.LRQR[0][3].count = 7;
  s.LRQR[1][0].count = 1;
  s.LRQR[1][3].count = 4;
  s.SRQR[0][0].count = 1;
  s.SRQR[0][1].count = 2;
  s.CMPL[0][0].count = 3;
  s.CMPL[0][1].count = 2;
  s.CMPL[0][3].count = 5;
  s.CMPL[1][1].count = 4;
  for (int k = 0; k < 100; ++k) s.POWER_FXQ_HISTO[k].count = 100 + k;
  for (int k = 0; k < 40; ++k) s.POWER_BRQ_HISTO[k].count = 200 + k;
  s.POWER_BRQ_HISTO[5].count = kLow32Zero;
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k < 22; ++k) s.POWER_FXQ_EMPTY_HISTO[c][k].count = 1000 * c + k;
  for (int c = 0; c < 2; ++c)
    for (int k = 0; k < 21; ++k) s.POWER_VMQ_EMPTY_HISTO[c][k].count = 500 * c + k + 1;
  s.POWER_VMX_SUB[1][1].count = 8;  // "Simple": stage 1 idle
  for (int stage = 0; stage < 15; ++stage) s.POWER_VMX_SUB[2][stage].count = 10 + stage;
  s.POWER_VMX_SUB[0][0].count = 4;
  s.POWER_VMX_SUB[0][1].count = 6;
  p.number_of_traces = 1;  // the thread-1 histograms print all the same

  const stats::Report report;
  const stats::PowerFrame frame{report, 1000, 1};
  const std::string text = printed([&] {
    stats::print_power_usage_histograms(frame);
    stats::print_power_vmx_subunits(frame);
  });
  EXPECT_EQ(text, golden("power_usage_histograms.golden"));
}

}  // namespace
