// The L4 prefetch streams: a direct hit advances its stream by a pair of
// lines inside the stream's region, an alias hit finds a stream of the region
// and changes nothing, an alias miss starts a stream in the oldest entry, and
// the scheduler installs the next two lines of the stream least far ahead
// and stops at the region's end.
#include <cstdint>
#include <cstring>

#include "tests/model/nest/memory/l4_fixture.hpp"

namespace nest_test {
namespace {

constexpr std::int64_t kR = kRegion;
constexpr std::int64_t kLastPair = kR + 0x1ff00;

class L4Streams : public L4Test {
 protected:
  std::int64_t direct(std::int64_t t, std::int64_t addr, std::int64_t haddr = kHigh) {
    return call_at(t, m::direct_hit_L4_gpsctrlx, [addr, haddr](model::gpsctrlx& d) {
      d.a = addr;
      d.b = haddr;
      d.c = d.z = -1;
    });
  }
  std::int64_t alias(std::int64_t t, std::int64_t addr, std::int64_t haddr = kHigh, std::int64_t direction = 0) {
    return call_at(t, m::alias_hit_L4_gpsctrlx, [=](model::gpsctrlx& d) {
      d.a = addr;
      d.b = haddr;
      d.g = direction;
      d.core = 2;
      d.c = d.z = -1;
    });
  }
  bool streams_unchanged(const model::L4_prq_tag (&before)[8]) {
    return std::memcmp(g->L4_prq, before, sizeof before) == 0;
  }
};

TEST_F(L4Streams, ADirectHitMovesItsStreamOnePairInsideTheRegionAndLowersItsLinesAhead) {
  struct Case {
    const char* what;
    std::int64_t direction, addrx, curr, pref, read;
    std::int64_t moved_to, curr_after, pref_after;
  } cases[] = {
      {"up", 0, kR + 0x1000, 6, 70, kR + 0x10c0, kR + 0x1100, 4, 70},
      {"down", 1, kR + 0x8000, 6, 70, kR + 0x8000, kR + 0x7f00, 4, 70},
      {"two ahead", 0, kR + 0x1000, 2, 70, kR + 0x1000, kR + 0x1100, 0, 70},
      {"one ahead", 0, kR + 0x1000, 1, 70, kR + 0x1000, kR + 0x1100, 1, 70},
      {"the limit beyond the end", 0, kR + 0x1e000, 6, 70, kR + 0x1e000, kR + 0x1e100, 4, 68},
      {"the last pair", 0, kLastPair, 6, 70, kLastPair + 0x80, kLastPair, 4, 68},
      {"the first pair down", 1, kR, 6, 70, kR, kR, 4, 68},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::memset(g->L4_prq, 0, sizeof g->L4_prq);
    const model::L4_prq_tag& e = stream(5, c.addrx, c.curr, c.pref, c.direction);
    EXPECT_EQ(direct(t += 2, c.read), 1);
    EXPECT_EQ(e.addrx, c.moved_to);
    EXPECT_EQ(e.curr_ahead, c.curr_after);
    EXPECT_EQ(e.pref_ahead, c.pref_after);
    EXPECT_EQ(e.tstamp, t);
    EXPECT_EQ(context().z, 5);
    EXPECT_EQ(context().c, c.curr_after);
  }
  const model::L4_prq_tag& last = stream(5, kLastPair, 6);  // stays, and its limit drops on every hit
  direct(t += 2, kLastPair);
  direct(t += 2, kLastPair);
  EXPECT_EQ(last.addrx, kLastPair);
  EXPECT_EQ(last.pref_ahead, 66);
  EXPECT_EQ(last.curr_ahead, 2);
}

TEST_F(L4Streams, ADirectHitNeedsAStampedStreamOfTheSameHighWordAndPair) {
  stream(2, kR + 0x1000, 6);
  stream(3, kR + 0x2000, 6).tstamp = 0;
  model::L4_prq_tag before[8];
  std::memcpy(before, g->L4_prq, sizeof before);
  struct Case {
    std::int64_t addr, haddr;
  } cases[] = {{kR + 0x1100, kHigh}, {kR + 0xf80, kHigh}, {kR + 0x1000, kHigh + 1}, {kR + 0x2000, kHigh}};
  std::int64_t t = 100;
  for (const Case& c : cases) EXPECT_EQ(direct(t += 2, c.addr, c.haddr), 0) << std::hex << c.addr;
  EXPECT_TRUE(streams_unchanged(before));
}

TEST_F(L4Streams, AnAliasHitFindsAStreamOfTheRegionAndChangesNothing) {
  stream(3, kR + 0x1000, 6);
  model::L4_prq_tag before[8];
  std::memcpy(before, g->L4_prq, sizeof before);
  std::int64_t t = 100;
  for (const std::int64_t addr : {kR + 0x8000, kR, kLastPair + 0xff}) {
    EXPECT_EQ(alias(t += 2, addr), 1) << std::hex << addr;
    EXPECT_EQ(context().z, 3);
    EXPECT_EQ(context().c, -1);
  }
  EXPECT_TRUE(streams_unchanged(before));
}

TEST_F(L4Streams, AnAliasMissStartsAStreamInTheOldestEntryOnePairOn) {
  struct Case {
    const char* what;
    std::int64_t stamps[8];
    int oldest;
  } cases[] = {
      {"free entries first, the highest", {50, 0, 0, 60, 70, 80, 90, 99}, 2},
      {"the oldest", {50, 20, 30, 60, 70, 80, 90, 99}, 1},
      {"equal stamps: the highest", {50, 20, 20, 60, 70, 80, 90, 99}, 2},
      {"beyond cycle 2^32", {5000000001, 5000000000, 5000000002, 5000000003, 5000000004, 5000000005, 5000000006,
                             5000000007},
       1},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int z = 0; z < 8; ++z) stream(z, kR + 0x20000 * (z + 1), 6, 70, 0, c.stamps[z]).valid = 9;
    EXPECT_EQ(alias(t += 2, kR + 0x1040, kHigh, 1), 0);
    EXPECT_EQ(context().z, c.oldest);
    EXPECT_EQ(context().c, 6);
    const model::L4_prq_tag& e = g->L4_prq[c.oldest];
    EXPECT_EQ(e.addrx, kR + 0xf40);  // one pair down from the read
    EXPECT_EQ(e.Haddrx, kHigh);
    EXPECT_EQ(e.direction, 1);
    EXPECT_EQ(e.core, 2);
    EXPECT_EQ(e.pref_ahead, 70);
    EXPECT_EQ(e.curr_ahead, 6);
    EXPECT_EQ(e.tstamp, t);
    EXPECT_EQ(e.valid, 9);
  }
  std::memset(g->L4_prq, 0, sizeof g->L4_prq);
  EXPECT_EQ(alias(t += 2, kR + 0x1040, kHigh + 1), 0);  // up
  EXPECT_EQ(g->L4_prq[7].addrx, kR + 0x1140);
  EXPECT_EQ(alias(t += 2, kR + 0x1040), 0);  // the other stream has another high word
  EXPECT_EQ(context().z, 6);
}

TEST_F(L4Streams, TheSchedulerInstallsTheNextTwoLinesOfTheStreamLeastFarAheadAfterTheLatency) {
  stream(0, kR + 0x4000, 4);
  stream(1, kR + 0x8000, 2);
  const model::L4_prq_tag& chosen = stream(2, kR + 0x1000, 2, 70, 1);  // down; the highest of the two at 2
  stream(3, kR + 0xc000, 1, 1);                                        // at its limit
  stream(4, kR + 0x10000, 0).tstamp = 0;                               // free
  const std::int64_t first = kR + 0x1000 - 2 * 128, second = first - 128;
  hold(second + 0x20, 1, 3, 40);  // the second line, held with two sectors
  start_at(1000, m::schedule_L4_prefetch_gpsctrlx);
  reach(1080);
  EXPECT_EQ(holding(first, 1, 15), -1);
  EXPECT_EQ(chosen.curr_ahead, 2);
  reach(1081);
  EXPECT_EQ(holding(first, 1, 15), 7);
  EXPECT_EQ(way(first, 7).tstamp, 1080);
  EXPECT_EQ(way(second, 1).tstamp, 1080);  // found: only refreshed
  EXPECT_EQ(way(second, 1).addrx, second | 3);
  EXPECT_EQ(way(second, 7).tstamp, 0);
  EXPECT_EQ(chosen.curr_ahead, 4);
  EXPECT_EQ(g->L4_prq[1].curr_ahead, 2);
  EXPECT_EQ(chosen.addrx, kR + 0x1000);
}

// Schedulers that chose one stream before either installed stop at its
// limit: the first installs two lines, the second one.
TEST_F(L4Streams, OverlappingSchedulersStopAtTheStreamsLimit) {
  g->mem_to_L4_latency = 10;
  const model::L4_prq_tag& e = stream(2, kR + 0x1000, 67);
  start_at(1000, m::schedule_L4_prefetch_gpsctrlx);
  start_at(1002, m::schedule_L4_prefetch_gpsctrlx);
  reach(1011);
  EXPECT_EQ(e.curr_ahead, 69);
  reach(1013);
  EXPECT_EQ(e.curr_ahead, 70);
  start_at(1100, m::schedule_L4_prefetch_gpsctrlx);  // at its limit: chosen no more
  reach(1200);
  EXPECT_EQ(e.curr_ahead, 70);
}

TEST_F(L4Streams, TheSchedulerStopsAtTheRegionsEnd) {
  g->mem_to_L4_latency = 10;
  const model::L4_prq_tag& e = stream(6, kLastPair, 1);
  start_at(1000, m::schedule_L4_prefetch_gpsctrlx);
  reach(1011);
  EXPECT_EQ(holding(kLastPair + 128, 1, 15), 7);  // the region's last line
  EXPECT_EQ(way(kLastPair + 256, 7).tstamp, 0);
  EXPECT_EQ(e.curr_ahead, 2);
  start_at(1100, m::schedule_L4_prefetch_gpsctrlx);
  reach(1200);
  EXPECT_EQ(way(kLastPair + 256, 7).tstamp, 0);
  EXPECT_EQ(way(kLastPair + 384, 7).tstamp, 0);
  EXPECT_EQ(e.curr_ahead, 2);
  std::memset(g->L4_prq, 0, sizeof g->L4_prq);  // no stream: nothing to do
  start_at(1300, m::schedule_L4_prefetch_gpsctrlx);
  reach(1400);
}

}  // namespace
}  // namespace nest_test
