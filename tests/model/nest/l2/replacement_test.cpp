// The L2 victim choice and castout decision, each as a table of classes.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kClass = 0x123, kMachine = 7;
constexpr std::int64_t kAddr = 0x4567891 & ~0x7f;

// One way of the class: valid, line state, replacement class, stamp, rank.
struct Way {
  std::int64_t valid = 1, state = 5, class_2 = 0, tstamp = 100, lru = 0;
};

class Replacement : public NestTest {
 protected:
  void fill(const std::vector<Way>& ways) {
    for (int w = 0; w < 8; ++w) {
      model::L2_dir_tag& e = g->L2_dir[kClass][w];
      e = {};
      e.valid = ways[w].valid;
      e.line_state = ways[w].state;
      e.class_2 = ways[w].class_2;
      e.tstamp = ways[w].tstamp;
      e.lru = ways[w].lru;
      e.addrx = 0x100000 * (w + 1) + (kClass << 7);
    }
    g->a_cg = kClass;
    model::Request_tag& m = g->L2_slice[0].rc[kMachine];
    m = {};
    m.cmd = 4;
    m.addr = kAddr;
    m.request_id = 55;
    m.replace = -1;
  }
  std::int64_t choose(std::int64_t t) {
    return call_at(t, m::L2_select_replacement_line_gpsctrlx, [](model::gpsctrlx& d) { d.x = kMachine; });
  }
  std::int64_t decide(std::int64_t t, std::int64_t victim) {
    g->L2_slice[0].rc[kMachine].replace = victim;
    return call_at(t, m::L2_castout_decision_gpsctrlx, [](model::gpsctrlx& d) { d.x = kMachine; });
  }
  std::vector<Way> full() const {
    std::vector<Way> ways(8);
    for (int w = 0; w < 8; ++w) ways[w].lru = w;
    return ways;
  }
};

TEST_F(Replacement, TheVictimIsAFreeWayThenAReplacementClassLineThenTheLastRanked) {
  struct Case {
    std::string name;
    std::vector<Way> ways;
    std::int64_t victim;
    int counter;  // of L2_cac_busy[2], -1: none
    std::int64_t print_count, warm_bucket;  // bucket -1: none
  };
  std::vector<Case> cases;
  {
    auto w = full();
    w[2].valid = 0, w[2].state = 10, w[5].valid = 0, w[5].state = 0;
    cases.push_back({"an unused free way before an earlier free one", w, 5, -1, 1200000, 2});
    cases.push_back({"the warming histogram stops at its last bucket", w, 5, -1, 500000000, 199});
    w[5].state = 3;
    cases.push_back({"else the first free way", w, 2, -1, 0, -1});
  }
  {
    auto w = full();
    w[1].class_2 = w[6].class_2 = 2;
    cases.push_back({"the higher of two class-2 lines of one stamp", w, 6, 3, 0, -1});
    w[3].class_2 = 3, w[3].tstamp = 99;
    cases.push_back({"the oldest replacement-class line", w, 3, 4, 0, -1});
    w[4].class_2 = 1, w[4].tstamp = 0;
    cases.push_back({"a demoted line", w, 4, 2, 0, -1});
  }
  {
    auto w = full();
    w[7].lru = 2, w[2].lru = 7;
    w[0].tstamp = 50;
    cases.push_back({"the way ranked 7 (four threads: the oldest stamp)", w, kFour ? 0 : 2, -1, 0, -1});
    w[5].lru = 7;
    w[0].tstamp = 100;
    cases.push_back({"the higher of two ways ranked 7 (four threads: of equal stamps)", w, kFour ? 7 : 5, -1, 0,
                     -1});
    w[kFour ? 7 : 5].state = 11;
    cases.push_back({"an unused prefetched line", w, kFour ? 7 : 5, 6, 0, -1});
  }
  std::int64_t t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fill(c.ways);
    out->print_count = c.print_count;
    std::int64_t before[8], warm_before = c.warm_bucket >= 0 ? out->L2_warm[c.warm_bucket].count : 0;
    for (int i = 0; i < 8; ++i) before[i] = out->L2_cac_busy[2][i].count;
    std::int64_t warm_total = 0;
    for (const auto& b : out->L2_warm) warm_total += b.count;
    EXPECT_EQ(choose(++t), 1);
    EXPECT_EQ(context().y, c.victim);
    EXPECT_EQ(g->L2_slice[0].rc[kMachine].replace, c.victim);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out->L2_cac_busy[2][i].count - before[i], i == c.counter ? 1 : 0) << i;
    std::int64_t warm_after = 0;
    for (const auto& b : out->L2_warm) warm_after += b.count;
    EXPECT_EQ(warm_after - warm_total, c.warm_bucket >= 0 ? 1 : 0);
    if (c.warm_bucket >= 0) EXPECT_EQ(out->L2_warm[c.warm_bucket].count - warm_before, 1);
  }
  // An infinite L2 leaves the machine alone.
  fill(full());
  out->inf_L2 = 1;
  choose(++t);
  EXPECT_EQ(context().y, 7);
  EXPECT_EQ(g->L2_slice[0].rc[kMachine].replace, -1);
}

TEST_F(Replacement, AnUnknownReplacementClassIsRuntimeError15) {
  auto w = full();
  w[3].class_2 = 4;
  fill(w);
  EXPECT_EXIT((stdout_to_stderr(), choose(10)), testing::ExitedWithCode(1), "code 15");
}

// A run past cycle 2^32 - 1 stamps lines above 32 bits: a full class of them
// still gives its victim, by the same rules as below the boundary.
TEST_F(Replacement, LinesStampedAfterCycle2To32MinusOneAreVictimsLikeAnyOther) {
  constexpr std::int64_t kBoundary = 0xffffffff;
  const struct {
    const char* name;
    std::int64_t stamp_1, stamp_5;  // ways 1 and 5 of the replacement class, the others ordinary
    bool replacement_class;
    std::int64_t victim;
  } cases[] = {
      {"the older of two class-2 lines across the boundary", kBoundary + 1, kBoundary, true, 5},
      {"the older of two class-2 lines above it", kBoundary + 1, kBoundary + 2, true, 1},
      // Ordinary lines: the way ranked 7, or with four threads the oldest stamp.
      {"ordinary lines across the boundary", kBoundary + 1, kBoundary, false, kFour ? 5 : 7},
      {"ordinary lines above it", kBoundary + 1, kBoundary + 2, false, kFour ? 1 : 7},
  };
  std::int64_t t = 10;  // the choice reads the stamps, not the cycle
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto w = full();
    for (Way& way : w) way.tstamp = kBoundary + 5;
    w[1].tstamp = c.stamp_1;
    w[5].tstamp = c.stamp_5;
    if (c.replacement_class) w[1].class_2 = w[5].class_2 = 2;
    fill(w);
    EXPECT_EQ(choose(++t), 1);
    EXPECT_EQ(context().y, c.victim);
  }
}

TEST_F(Replacement, TheCastoutPolicyDecidesWhetherTheVictimLeavesForTheL3) {
  enum Victim { kClean, kModified, kInvalid, kInL15, kReplacementClass };
  const struct {
    std::int64_t policy;
    Victim victim;
    bool cast_out;
  } cases[] = {
      {0, kModified, false},        {1, kClean, true},     {1, kInvalid, false}, {2, kClean, false},
      {2, kModified, true},         {2, kInvalid, false},  {3, kInvalid, true},  {3, kClean, true},
      {4, kClean, true},            {4, kInL15, false},    {4, kInvalid, false}, {4, kReplacementClass, false},
  };
  std::int64_t t = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "policy " << c.policy << " victim " << c.victim);
    fill(full());
    g->L2_cac_queue[2].request_num = 1;  // the castout read is appended
    for (auto& set : g->L1_5_dir)
      for (auto& way : set) way.valid = 0;
    model::L2_dir_tag& e = g->L2_dir[kClass][4];
    e.Haddrx = 3;
    const std::int64_t line = e.addrx;
    e.modified = c.victim == kModified;
    e.valid = c.victim != kInvalid;
    e.class_2 = c.victim == kReplacementClass;
    model::L1_5_dir_tag& held = g->L1_5_dir[(line >> 7) & (kFour ? 0xff : 0x1ff)][6];
    held.valid = 1;
    held.addrx = line + (c.victim == kInL15 ? 0x20 : 0x80);
    held.Haddrx = 3;
    out->L2_castout_policy = c.policy;
    EXPECT_EQ(decide(++t, 4), 1);
    const model::Request_tag& m = g->L2_slice[0].rc[kMachine];
    EXPECT_EQ(m.cast_out, c.cast_out ? 1 : 0);
    const model::L2_cac_queue_tag& q = g->L2_cac_queue[2];
    ASSERT_EQ(q.request_num, c.cast_out ? 2 : 1);
    if (c.cast_out) {
      EXPECT_EQ(q.request[1].cmd, 8);
      EXPECT_EQ(q.request[1].addr, kAddr);
      EXPECT_EQ(q.request[1].request_id, 55);
      EXPECT_EQ(q.request[1].cac_bank, (kAddr >> 7) & (kFour ? 3 : 7));
      EXPECT_EQ(context().g, 1);
      EXPECT_EQ(context().o, 55);
    }
    if (c.policy == 3 && c.victim == kInvalid) {
      EXPECT_EQ(e.addrx, kAddr & (kFour ? 0x7ff80 : 0xfff80));
      EXPECT_EQ(e.Haddrx, 0);
    } else {
      EXPECT_EQ(e.addrx, line);
    }
    if (c.victim == kInL15 && c.policy == 4) EXPECT_EQ(context().g, 6);
  }
  fill(full());
  out->L2_castout_policy = 5;
  EXPECT_EXIT((stdout_to_stderr(), decide(++t, 4)), testing::ExitedWithCode(1), "code 15");
}

}  // namespace
}  // namespace nest_test
