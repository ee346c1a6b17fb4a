// The L4 directory: the presence test, the read lookup with its full and
// partial hits, the delayed fill of a read miss (an even whole line also
// fills the next), the install into the oldest way and the castout lookup.
#include <cstdint>
#include <cstring>

#include "tests/model/nest/memory/l4_fixture.hpp"

namespace nest_test {
namespace {

// The class is bits 7 to 22 of the address, 0x4820 for this line and 0x4821 for kOdd. Adding a
// multiple of 0x800000 changes the tag and keeps the class, which is how the tests crowd one
// class.
constexpr std::int64_t kLine = kRegion + 0x1000;  // an even line
constexpr std::int64_t kOdd = kLine + 0x80;

// The L4 functions take their arguments in different registers: the high word goes in o for the
// presence test and the read, in y for the install and in g for the castout. The helpers hide this
// and preset some result registers with marker values, so that context() shows afterwards whether
// a call wrote them.
class L4Cache : public L4Test {
 protected:
  std::int64_t soft_test(std::int64_t t, std::int64_t addr, std::int64_t haddr = kHigh) {
    return call_at(t, m::soft_L4_test_gpsctrlx, [addr, haddr](model::gpsctrlx& d) {
      d.a = addr;
      d.o = haddr;
      // No way has the number -7, so finding it afterwards proves that a miss left z alone.
      d.z = -7;
    });
  }
  std::int64_t read(std::int64_t t, std::int64_t addr, std::int64_t zz) {
    // The read lookup relies on its caller for the class in tempa and the latency in tempb. A full
    // hit replaces the 216 with 96 and the 7 in from with 4; otherwise both stay.
    out->tempa = klass(addr);
    out->tempb = 216;
    return call_at(t, m::lookup_L4_read_gpsctrlx, [addr, zz](model::gpsctrlx& d) {
      d.a = addr;
      d.o = kHigh;
      d.zz = zz;
      d.from = 7;
    });
  }
  std::int64_t write(std::int64_t t, std::int64_t addr, std::int64_t sectors, std::int64_t kind,
                     std::int64_t haddr = kHigh) {
    return call_at(t, m::write_to_L4_gpsctrlx, [=](model::gpsctrlx& d) {
      d.x = addr;
      d.y = haddr;
      d.b = sectors;
      d.c = kind;
    });
  }
  std::int64_t castout(std::int64_t t, std::int64_t addr, std::int64_t zz) {
    return call_at(t, m::lookup_L4_castout_gpsctrlx, [addr, zz](model::gpsctrlx& d) {
      d.a = addr;
      d.g = kHigh;
      d.zz = zz;
      // Stays -1 unless the castout installs the line, which puts the way here.
      d.c = -1;
    });
  }
  // The parameter is a reference to an array, so sizeof covers all eight ways, time stamps
  // included; a plain pointer would compare only a few bytes.
  bool class_unchanged(std::int64_t addr, const model::L4_dir_tag (&before)[8]) {
    return std::memcmp(g->L4_dir[klass(addr)], before, sizeof before) == 0;
  }
};

TEST_F(L4Cache, ThePresenceTestFindsTheLineByItsHighWordAndTagWhateverItsSectorsAndChangesNothing) {
  hold(kLine, 5, 3);
  hold(kLine + 0x800000, 2, 15);  // the same class, another tag
  // The tag still matches, but a stamp of 0 makes the way empty, so the line must not be found.
  way(kLine, 2).tstamp = 0;       // an empty way
  struct Case {
    std::int64_t addr, haddr, found, z;
  } cases[] = {
      {kLine, kHigh, 1, 5},
      {kLine + 0x40, kHigh, 1, 5},  // the half whose sectors are not valid
      {kLine, kHigh + 1, 0, -7},
      {kLine + 0x800000, kHigh, 0, -7},  // only in an empty way
      {kLine + 0x1000000, kHigh, 0, -7},
      {kOdd, kHigh, 0, -7},
  };
  model::L4_dir_tag before[8];
  std::memcpy(before, g->L4_dir[klass(kLine)], sizeof before);
  std::int64_t t = 100;
  for (const Case& c : cases) {
    EXPECT_EQ(soft_test(t += 2, c.addr, c.haddr), c.found) << std::hex << c.addr;
    EXPECT_EQ(context().z, c.z) << std::hex << c.addr;
  }
  EXPECT_TRUE(class_unchanged(kLine, before));
}

TEST_F(L4Cache, AReadThatFindsItsSectorsIsTimedAsL3DataAndAPartialHitIsFilledAgainInANewWay) {
  // A size of 4 wants sectors 15; a size of 2 wants 3, or 12 when address bit 0x40 is set. The hit
  // is full only if all wanted sectors are held: 7 lacks sector 8 of 15, so it is partial.
  struct Case {
    std::int64_t held, offset, zz;
    bool full;
  } cases[] = {
      {15, 0, 4, true},     {3, 0, 2, true},       {12, 0x40, 2, true},
      {3, 0x40, 2, false},  // the other half is valid
      {7, 0, 4, false},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "held " << c.held << " offset " << c.offset << " zz " << c.zz);
    std::memset(g->L4_dir[klass(kLine)], 0, sizeof g->L4_dir[0]);
    hold(kLine, 2, c.held);
    // The step of 200 outlasts the fill at t + 80, so no fill of one case lands in the next.
    t += 200;
    EXPECT_EQ(read(t, kLine + c.offset, c.zz), 1);
    EXPECT_EQ(context().z, 2);
    EXPECT_EQ(context().from, c.full ? 4 : 7);
    EXPECT_EQ(out->tempb, c.full ? 96 : 216);
    // A partial hit leaves the old stamp of 40, so it does not make the incomplete way look
    // recently used.
    EXPECT_EQ(way(kLine, 2).tstamp, c.full ? t : 40);
    reach(t + 81);
    const std::int64_t sectors = c.zz == 4 ? 15 : c.offset != 0 ? 12 : 3;
    EXPECT_EQ(way(kLine, 7).tstamp, c.full ? 0 : t + 80);
    if (!c.full) EXPECT_EQ(holding(kLine, 0, sectors), 7);
    // The fill does not merge sectors into the old way, so after a partial hit the line stands in
    // two ways of its class.
    EXPECT_EQ(way(kLine, 2).addrx, kLine | c.held);
  }
}

TEST_F(L4Cache, AReadMissFillsItsLineAfterTheLatencyAndAWholeEvenLineAlsoTheNext) {
  // The fill lands in cycle t + 30 and is visible from t + 31, so the checks on both sides pin the
  // latency exactly.
  g->mem_to_L4_latency = 30;
  struct Case {
    std::int64_t addr, zz, sectors;
    bool next;
  } cases[] = {
      {kLine, 4, 15, true},
      {kOdd, 4, 15, false},
      {kLine + 0x40, 2, 12, false},
      {kLine + 0x20, 2, 3, false},
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr << " zz " << c.zz);
    std::memset(g->L4_dir[klass(c.addr)], 0, sizeof g->L4_dir[0]);
    // The next line falls in the following class, which must be emptied too or a fill from an
    // earlier case could pass for this one's.
    std::memset(g->L4_dir[klass(c.addr + 128)], 0, sizeof g->L4_dir[0]);
    EXPECT_EQ(read(t += 100, c.addr, c.zz), 1);
    EXPECT_EQ(context().from, 7);
    reach(t + 30);
    EXPECT_EQ(holding(c.addr, 0, c.sectors), -1);
    reach(t + 31);
    EXPECT_EQ(holding(c.addr, 0, c.sectors), 7);
    EXPECT_EQ(way(c.addr, 7).tstamp, t + 30);
    // The extra line carries fill kind 2, the demanded one kind 0, so holding() tells them apart
    // by the word alone.
    EXPECT_EQ(holding(c.addr + 128, 2, c.sectors), c.next ? 7 : -1);
  }
}

TEST_F(L4Cache, AReadOfAnotherSizeIsARuntimeError) {
  // Each size dies in its own child process, which is why all of them can use cycle 100.
  for (const std::int64_t zz : {0, 1, 3, 8})
    EXPECT_EXIT((stdout_to_stderr(), read(100, kLine, zz)), testing::ExitedWithCode(1), "code 15") << zz;
}

TEST_F(L4Cache, AnInstallTakesTheOldestWayHighestFirstAndALineHeldWithItsSectorsIsOnlyRefreshed) {
  // The low seven bits of the address, 0x65 here, must be cut off, since the word keeps the kind
  // and the sectors there: 1 << 4 | 3 = 0x13.
  EXPECT_EQ(write(100, kLine + 0x65, 3, 1), 1);
  EXPECT_EQ(context().z, 7);
  EXPECT_EQ(way(kLine, 7).addrx, kLine | 0x13);  // the address, fill kind 1, sectors 0 and 1
  EXPECT_EQ(way(kLine, 7).Haddrx, kHigh);
  EXPECT_EQ(way(kLine, 7).tstamp, 100);
  write(102, kLine, 3, 0, kHigh + 1);  // only the high word differs
  EXPECT_EQ(context().z, 6);
  // Sector 1 is within the held 3, so only the stamp moves; the word keeps kind 1 although this
  // write came with kind 0.
  write(104, kLine + 0x40, 1, 0);  // held with that sector
  EXPECT_EQ(context().z, 7);
  EXPECT_EQ(way(kLine, 7).tstamp, 104);
  EXPECT_EQ(way(kLine, 7).addrx, kLine | 0x13);
  // Way 5 is the highest way still empty, and its word ends in 2 << 4 | 15 = 0x2f.
  write(106, kLine, 15, 2);  // held, but not with every sector
  EXPECT_EQ(context().z, 5);
  EXPECT_EQ(way(kLine, 5).addrx, kLine | 0x2f);
  EXPECT_EQ(way(kLine, 7).addrx, kLine | 0x13);  // the old way stays as it was

  // In the first case ways 1 and 2 tie at 20 and the higher one goes. The last case has stamps
  // above 32 bits, with the oldest in way 1.
  struct Case {
    std::int64_t stamps[8];
    int oldest;
  } cases[] = {
      {{50, 20, 20, 60, 70, 80, 90, 99}, 2},
      {{50, 60, 70, 80, 90, 99, 98, 20}, 7},
      {{5000000001, 5000000000, 5000000002, 5000000003, 5000000004, 5000000005, 5000000006, 5000000007}, 1},
  };
  std::int64_t t = 200;
  for (const Case& c : cases) {
    // Fills all eight ways with other tags of the same class, so the install finds neither a match
    // nor an empty way and must evict.
    for (int z = 0; z < 8; ++z) hold(kOdd + 0x800000 * (z + 1), z, 15, c.stamps[z]);
    write(t += 2, kOdd, 15, 0);
    EXPECT_EQ(context().z, c.oldest) << c.stamps[0];
    EXPECT_EQ(holding(kOdd, 0, 15), c.oldest);
  }
}

TEST_F(L4Cache, ACastoutRefreshesALineHeldWithItsSectorsAndOtherwiseInstallsItAndHandsOnItsWord) {
  // Sectors held are compared with sectors wanted: 3 covers a half at offset 0, but not 12 at
  // offset 0x40 nor the whole line's 15. With size 3 the offset no longer matters and 15 is
  // wanted.
  struct Case {
    std::int64_t held, offset, zz, sectors;
    bool installed;
  } cases[] = {
      {15, 0, 4, 15, false},   {3, 0, 2, 3, false},    {3, 0x40, 2, 12, true},
      {3, 0, 4, 15, true},     {0, 0, 0, 15, true},    {12, 0x40, 3, 15, true},  // any size but 2 is a whole line
  };
  std::int64_t t = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "held " << c.held << " offset " << c.offset << " zz " << c.zz);
    std::memset(g->L4_dir[klass(kLine)], 0, sizeof g->L4_dir[0]);
    if (c.held != 0) hold(kLine, 3, c.held);
    EXPECT_EQ(castout(t += 2, kLine + c.offset, c.zz), 1);
    const model::gpsctrlx& d = context();
    EXPECT_EQ(d.i, klass(kLine));
    EXPECT_EQ(d.b, c.sectors);
    if (c.installed) {
      EXPECT_EQ(d.c, 7);
      // After an install the caller gets the directory word as its address, the line with its
      // sectors in the low bits; after a refresh the address comes back unchanged, offset
      // included.
      EXPECT_EQ(d.a, kLine | c.sectors);
      EXPECT_EQ(holding(kLine, 0, c.sectors), 7);
      EXPECT_EQ(way(kLine, 7).tstamp, t);
    } else {
      EXPECT_EQ(d.c, -1);
      EXPECT_EQ(d.a, kLine + c.offset);
      EXPECT_EQ(way(kLine, 3).tstamp, t);
      EXPECT_EQ(way(kLine, 7).tstamp, 0);
    }
    // An install beside a partly held line leaves the old way's word as it was.
    if (c.held != 0) EXPECT_EQ(way(kLine, 3).addrx, kLine | c.held);
  }
}

}  // namespace
}  // namespace nest_test
