// The soft error rate table on hand-filled unit counts and structure totals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "section_output.hpp"
#include "stats/power_units.hpp"
#include "stats_fixture.hpp"
#include "support/ser/ser_totals.hpp"

namespace {

// The totals are never cleared: each is raised to its value in 32-bit steps.
void raise_total(SerStructure s, void (*add)(std::uint32_t), std::uint64_t value) {
  ASSERT_LE(ser_total(s), value);
  while (ser_total(s) < value)
    add(static_cast<std::uint32_t>(std::min<std::uint64_t>(value - ser_total(s), 0xffffffff)));
}

class SoftErrorRates : public StatsTest {
 protected:
  void fill() {
    const struct {
      int unit_class, instance;
      std::int64_t count;
    } units[] = {{3, 0, 100}, {3, 1, kLow32Zero}, {3, 3, 3},  {2, 0, 10}, {2, 1, 20}, {2, 2, 30}, {2, 3, 40},
                 {4, 0, 5},   {4, 1, 6},          {4, 2, 7},  {4, 3, 8},  {0, 0, 50}, {0, 1, 60}, {1, 0, 70}};
    for (const auto& u : units) stat->COMPLETE[u.unit_class][u.instance].count = u.count;
    raise_total(SerStructure::IBuffer, log_ser_ibuf, std::uint64_t{1} << 32);
    raise_total(SerStructure::Decode, log_ser_decode, 1200);
    raise_total(SerStructure::Dispatch, log_ser_dispatch, 2400);
    raise_total(SerStructure::Finish, log_ser_finish, 800);
    raise_total(SerStructure::Complete, log_ser_complete, 600);
    raise_total(SerStructure::Gct, log_ser_gct, 3000);
    raise_total(SerStructure::Sdq, log_ser_sdq, 400);
    raise_total(SerStructure::Lrq, log_ser_lrq, 440);
    raise_total(SerStructure::Srq, log_ser_srq, 401);
    raise_total(SerStructure::Lmq, log_ser_lmq, 160);
    // Each call keeps its own residency: a flag that stops merging, and an id
    // no call before used.
    ASSERT_EQ(ser_total(SerStructure::IssueQueue), 0u);
    log_ser_issq(640, -1, 1);
    p.morvik_clbs = 16;
    p.number_of_decode_stages = 4;
    p.brus_tak_per_grup_max = 3;
    p.non_brus_per_grup_max = 3;
    p.unified_queue = 64;
    p.cmpl_size = 28;
    p.pashti_srqs = 40;
    p.pashti_lrqs = 0;  // prints what the division gives
    p.load_miss_q_max = 16;
  }

  static std::string table() {
    stats::Report r;
    r.cycles = 1000;
    r.instructions = 1500;
    return section_text(stats::print_header_ser, r);
  }
};

// Group width 12 (doubled for unified groups) with 8 finish slots; 6 with the
// Dwyn generation's 10 finish slots and GCT slots of cmpl_size alone; 6 with
// the Cosk generation's 10 finish slots and GCT slots of cmpl_size x 6.
TEST_F(SoftErrorRates, SlotsOfEachGeneration) {
  fill();
  p.unified_grups = 1;
  std::string out = table();
  p.unified_grups = 0;
  p.dwyn_mode = 1;
  out += table();
  p.dwyn_mode = 0;
  p.cosk_mode = 1;
  out += table();
  EXPECT_EQ(out, golden("soft_error_rates.golden"));
}

}  // namespace
