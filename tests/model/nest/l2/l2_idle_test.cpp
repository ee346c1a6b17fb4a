// An idle L2 on the shipped nest, driven on even cycles as the nest driver
// does: the refresh periods, the machine offer and its histogram.
#include <array>
#include <cstdint>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

class L2Idle : public NestTest {};

constexpr int kBanks = CORVANE_THREADS == 4 ? 4 : 8;

// The banks whose first sub-array row a refresh booked in cycle t.
std::array<bool, kBanks> refreshed_at(const model::gps& g, std::int64_t t) {
  std::array<bool, kBanks> banks{};
  for (int b = 0; b < kBanks; ++b) {
    const model::Used4_tag& slot = g.interleave[b][0].used[t % 50];
    banks[b] = slot.xtime == t && slot.request_cmd == 9;
  }
  return banks;
}

// The refreshes of a period's queue start before the next period; each also
// takes an extra refresh of another bank beside it, which counts that bank as
// refreshed for the period, so an idle bank is queued in every other period
// and never waits longer than two periods.
TEST_F(L2Idle, EveryBankIsRefreshedWithinTwoPeriodsAndEveryL2CycleCountsInTheMachineHistogram) {
  drive_l2_from(0);
  std::array<std::int64_t, kBanks> last{};
  last.fill(-1);
  for (std::int64_t t = 0; t < 3000; t += 2) {
    reach(t + 1);
    if (t % 320 == 318) EXPECT_EQ(g->L2_cac_queue[4].request_num, 0) << "at " << t;
    const auto banks = refreshed_at(*g, t);
    for (int b = 0; b < kBanks; ++b) {
      if (!banks[b]) continue;
      EXPECT_GE(t, 320) << "bank " << b;
      if (last[b] >= 0) EXPECT_LE(t - last[b], 640) << "bank " << b << " at " << t;
      last[b] = t;
    }
  }
  for (int b = 0; b < kBanks; ++b) EXPECT_GE(last[b], 3000 - 640) << "bank " << b;
  EXPECT_EQ(out->L2_CICO_MACH[0].count, 1500);
  EXPECT_EQ(g->L2_refresh_t, 3200);
  for (const auto& interleave : g->L2_ci_co_mach)
    for (const model::Request_tag& machine : interleave) {
      EXPECT_EQ(machine.cmd, 0);
      EXPECT_EQ(machine.ready_time % 2, 0);
    }
}

}  // namespace
}  // namespace nest_test
