// The L1.5 victim choice on hand-set sets: the oldest way of the half not
// used last, the frequency variants, the miss-work variant and stamps beyond
// 32 bits; and the reference reports of lines leaving the L1 data cache, made
// from a reference agent as the L1 line fill makes them.
#include <functional>
#include <string>
#include <vector>

#include "kernel/types.hpp"
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kXxxPrefetchAlloc;
using model::l15::kXxxPrefetched;
using model::l15::kXxxUnreferenced;
using model::l15::set_of;

constexpr auto kVictim = m::get_L1_5_lru_gpsctrlx;

// A reference agent's sub-call of the report.
kernel::Task<> report(kernel::Ctx c) { co_await model::call(m::update_L1_5_hit_ref, c.object); }
const bool registered =
    kernel::register_method<&report>(kernel::type_id::gps, "victim_test_report", kernel::type_id::ref, 990301);

constexpr std::int64_t kLine = 0x00045600, kHigh = 3;
const int kSet = set_of(kLine);

class VictimChoice : public DriverStepTest {
 protected:
  void SetUp() override {
    DriverStepTest::SetUp();
    // Half 0 (ways 0 to 3) was not used last; its oldest way is 1, then 2.
    // The other half is older still.
    const std::int64_t stamps[8] = {40, 10, 20, 30, 5, 6, 7, 8};
    for (int w = 0; w < 8; ++w) way(w).tstamp = stamps[w];
    g->L1_5_lru[kSet].side = 0;
    latch(2);
  }
  model::L1_5_dir_tag& way(int w) { return g->L1_5_dir[kSet][w]; }
  Request_tag& latch(std::int64_t state) {
    Request_tag& r = g->car34[0];
    r = request(6, 30, kLine);
    r.state = state;
    return r;
  }
  // The victim of the request in car34 chosen in cycle t.
  std::int64_t victim(Cycle t) {
    run_at(t, {kVictim});
    return g->car34[0].replace;
  }
  // The report of line a/b with `hits` L1 hits, in cycle t; the agent's record.
  model::ref* report_at(std::int64_t t, std::int64_t a, std::int64_t hits, std::int64_t x = 0, std::int64_t u = 0) {
    reach(t);
    auto* r = kept_record<model::ref>();
    ++header_of(r)->refcount;  // read after the agent ends
    r->a = a;
    r->b = kHigh;
    r->c = hits;
    r->x = x;
    r->u = u;
    r->v = -1;
    T_inject(r, g, &kernel::MethodOf<&report>::entry, 1.0);
    T_detach(r);
    run_cycles(1);
    return r;
  }
  std::int64_t& hit(int k) { return out->DcacheHit[k].count; }
};

TEST_F(VictimChoice, EightEqualStampsGiveTheLastWayOfTheHalf) {
  for (int w = 0; w < 8; ++w) way(w).tstamp = 50;
  EXPECT_EQ(victim(10), 3);
  EXPECT_EQ(g->car34[0].missed_L15, 1);
  g->L1_5_lru[kSet].side = 1;
  latch(4);
  EXPECT_EQ(victim(12), 7);
  EXPECT_EQ(g->car34[0].missed_L15, 2);
  // The second choice is the first: a swap keeps the victim but is counted.
  g->freq_enhanced_lru = 3;
  way(7).xxx = 9;
  EXPECT_EQ(victim(14), 7);
  EXPECT_EQ(out->felru[0].count, 1);
}

TEST_F(VictimChoice, TheFrequencyVariantsMayTakeTheSecondOldestOrADeadLine) {
  using Set = std::function<void()>;
  struct Case {
    std::string name;
    std::int64_t variant;
    Set set;
    std::int64_t victim;
    std::int64_t replaced;  // felru[0]
  };
  const auto counts = [this](std::int64_t first, std::int64_t second) -> Set {
    return [this, first, second] {
      way(1).xxx = first;
      way(2).xxx = second;
    };
  };
  // The average of the reported counts is 3 (30 / 10), or 0 before any report.
  const auto average = [this](std::int64_t sum, std::int64_t reports) -> Set {
    return [this, sum, reports] {
      hit(24) = sum;
      hit(25) = reports;
    };
  };
  const auto both = [](Set a, Set b) -> Set {
    return [a, b] {
      a();
      b();
    };
  };
  // Dead lines (bit 29, no count) in the half used last: way 6 is the newer.
  const Set dead = [this] {
    way(5).xxx = kXxxUnreferenced;
    way(6).xxx = kXxxUnreferenced;
    way(7).xxx = kXxxUnreferenced | 1;  // referenced once
  };
  const std::vector<Case> cases = {
      {"0: none", 0, counts(5, 3), 1, 0},
      {"1: the oldest was hit more", 1, counts(5, 3), 2, 1},
      {"1: never with a zero word", 1, counts(5, 0), 1, 0},
      {"1: a word with only a mark", 1, counts(5, kXxxPrefetched), 2, 1},
      {"2: avg + 1", 2, both(counts(0, 4), average(30, 10)), 1, 0},
      {"2: avg + 2", 2, both(counts(0, 5), average(30, 10)), 2, 1},
      {"2: no report yet, average 0", 2, both(counts(0, 2), average(30, 0)), 2, 1},
      {"2: no report yet, a count of 1", 2, both(counts(0, 1), average(30, 0)), 1, 0},
      {"3: 8", 3, counts(0, 8), 1, 0},
      {"3: 9", 3, counts(0, 9), 2, 1},
      {"4: the newest dead line of the set", 4, dead, 6, 1},
      {"4: no dead line", 4, counts(0, kXxxUnreferenced | 2), 1, 0},
      {"5: the second was hit more", 5, counts(2, 3), 2, 1},
      {"5: equal counts", 5, counts(3, 3), 1, 0},
      {"6: a dead line first", 6, both(dead, counts(0, 9)), 6, 1},
      {"6: then above the average", 6, both(counts(0, 4), average(30, 10)), 2, 1},
      {"6: not above it", 6, both(counts(0, 3), average(30, 10)), 1, 0},
      {"7: above the average first", 7, both(dead, both(counts(0, 4), average(30, 10))), 2, 1},
      {"7: then a dead line", 7, both(dead, both(counts(0, 3), average(30, 10))), 6, 1},
      {"7: neither", 7, both(counts(0, 3), average(30, 10)), 1, 0},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int w = 0; w < 8; ++w) way(w).xxx = 0;
    hit(24) = hit(25) = 0;
    const std::int64_t replaced = out->felru[0].count;
    g->freq_enhanced_lru = c.variant;
    c.set();
    EXPECT_EQ(victim(t += 2), c.victim);
    EXPECT_EQ(out->felru[0].count - replaced, c.replaced);
  }
  g->freq_enhanced_lru = 8;
  EXPECT_EXIT((stdout_to_stderr(), run_at(t + 2, {kVictim})), testing::ExitedWithCode(1), "code 15");
}

TEST_F(VictimChoice, MissWorkTakesTheCostliestConfidentDemandLineAboveTheThreshold) {
  struct Case {
    std::string name;
    std::int64_t victim_cmdx, miss_work, mw_conf;
    std::int64_t victim;
  } cases[] = {
      {"at the threshold", 3, 20, 1, 1},
      {"above it", 3, 21, 1, 5},
      {"above it, not confident", 3, 21, 0, 1},
      {"the oldest is no demand line", 1, 21, 1, 1},
  };
  g->mwa_miss_work_alg = 1;
  ASSERT_EQ(g->mwa_threshold, 20);
  for (int w = 0; w < 8; ++w) way(w).cmdx = 3;
  way(3).PF = 1;  // a prefetched line is no candidate
  way(3).miss_work = 99;
  way(3).mw_conf = 1;
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    way(1).cmdx = c.victim_cmdx;
    way(5).miss_work = c.miss_work;
    way(5).mw_conf = c.mw_conf;
    EXPECT_EQ(victim(t += 2), c.victim);
  }
  g->mwa_miss_work_alg = 2;
  EXPECT_EQ(victim(t += 2), 1) << "2 is the install rule only";
  g->mwa_miss_work_alg = 3;
  EXPECT_EXIT((stdout_to_stderr(), run_at(t + 2, {kVictim})), testing::ExitedWithCode(1), "code 15");
}

TEST_F(VictimChoice, StampsBeyond32BitsStillYieldAVictimAndBadInputsStop) {
  constexpr std::int64_t kLate = std::int64_t{1} << 33;
  for (int w = 0; w < 8; ++w) way(w).tstamp = kLate + 10 - w;
  EXPECT_EQ(victim(10), 3);
  g->L1_5_lru[kSet].side = 2;
  EXPECT_EXIT((stdout_to_stderr(), run_at(12, {kVictim})), testing::ExitedWithCode(1), "code 15");
  g->L1_5_lru[kSet].side = 0;
  latch(1);
  EXPECT_EXIT((stdout_to_stderr(), run_at(12, {kVictim})), testing::ExitedWithCode(1), "code 15");
}

TEST_F(VictimChoice, AReportMarksAndCountsTheLineItLeavesInTheL15) {
  model::L1_5_dir_tag& held = way(5);
  held.valid = 1;
  held.addrx = kLine;
  held.Haddrx = kHigh;
  struct Case {
    std::string name;
    std::int64_t hits, x, u;
    std::int64_t xxx;  // after the report, from 0
    int bucket;        // of the histogram, or 20 with the sum in 21
  } cases[] = {
      {"three hits", 3, 0, 0, 3, 3},
      {"none, of a prefetch-allocated miss", 0, 0, 1, kXxxPrefetchAlloc | kXxxUnreferenced, 0},
      {"19 of a prefetched line", 19, 1, 0, kXxxPrefetched | 19, 19},
      {"20", 20, 0, 0, 20, 20},
      {"25", 25, 0, 0, 25, 20},
  };
  std::int64_t t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    held.xxx = 0;
    std::int64_t before[30];
    for (int k = 0; k < 30; ++k) before[k] = hit(k);
    const model::ref* r = report_at(t += 2, kLine + 0x40, c.hits, c.x, c.u);
    EXPECT_EQ(r->v, 5);
    EXPECT_EQ(held.xxx, c.xxx);
    for (int k = 0; k < 22; ++k) {
      std::int64_t added = k == c.bucket ? 1 : 0;
      if (k == 21 && c.bucket == 20) added = c.hits;
      EXPECT_EQ(hit(k) - before[k], added) << "bucket " << k;
    }
    EXPECT_EQ(hit(25) - before[25], 1);
    EXPECT_EQ(hit(24) - before[24], c.hits);
  }
  // A line the L1.5 no longer holds is only counted.
  held.xxx = 0;
  const std::int64_t reports = hit(25), not_held = hit(22), not_held_sum = hit(23);
  const model::ref* r = report_at(t += 2, kLine + 0x80, 7);
  EXPECT_EQ(r->v, -1);
  EXPECT_EQ(hit(22), not_held + 1);
  EXPECT_EQ(hit(23), not_held_sum + 7);
  EXPECT_EQ(hit(25), reports);
  EXPECT_EQ(hit(7), 0);
}

TEST_F(VictimChoice, TheAverageKeepsItsMeanAsOlderReportsLoseWeight) {
  way(0).valid = 1;
  way(0).addrx = kLine;
  way(0).Haddrx = kHigh;
  std::int64_t t = 10, sum = 0;
  for (std::int64_t n = 1; n <= 16; ++n) {
    report_at(t += 1, kLine, n);
    sum += n;
  }
  EXPECT_EQ(hit(25), 2);
  EXPECT_EQ(hit(24), sum >> 3);
  EXPECT_EQ(hit(24) / hit(25), sum / 16);
  report_at(t += 1, kLine, 1);
  EXPECT_EQ(hit(25), 3);
  EXPECT_EQ(hit(24), (sum >> 3) + 1);
}

}  // namespace
}  // namespace nest_test
