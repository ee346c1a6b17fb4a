// The byte maps of the store queue: the bytes a store and the stores merged
// into it mark, the sector masks of a store line, the write types of a store
// write's sector and the older port's byte-map word.
#include <array>

#include "tests/model/nest/store_queue/store_queue_fixture.hpp"

namespace nest_test {
namespace {

using model::store_queue::kBlockBytes;

constexpr auto kMark = m::update_store_byte_map_gpsctrlx;
constexpr auto kSectors = m::record_sector_byte_maps_gpsctrlx;
constexpr auto kWriteTypes = m::record_write_types_gpsctrlx;
constexpr auto kGatherMap = m::load_sector_byte_map_gpsctrlx;

// Adds the two helpers these tests share: one reads a map back as a sorted list of offsets, the
// other runs the marking method on its own, so that no store has to arrive through a port first.
class ByteMaps : public StoreQueueTest {
 protected:
  // The marked offsets of entry e's map.
  std::vector<int> marked(int e) {
    std::vector<int> bytes;
    // Scanning offsets upward gives the list in ascending order, so the expected vectors must be
    // written in ascending order too.
    for (int b = 0; b < kBlockBytes; ++b)
      if (g->L1_5_store_q_map[e][b].byte != 0) bytes.push_back(b);
    return bytes;
  }
  // Marks the bytes from first to last, both included, in entry e's map. The arguments are full
  // addresses, not offsets: 0x1005 to 0x1005 marks the single offset 5.
  void mark(Cycle t, int e, std::int64_t first, std::int64_t last) {
    run_at(t, {kMark}, [this, e, first, last] {
      words().y = e;
      words().g = first;
      words().h = last;
    });
  }
};

TEST_F(ByteMaps, AStoreMarksItsBytesUpToTheEndOfTheBlock) {
  // The offset is the address within its block, and marking stops at the block's end. The first
  // store covers four bytes from kBlockBytes - 2 on, but the last two belong to the next block and
  // are dropped rather than wrapped to offsets 0 and 1. The third store starts exactly one block
  // further, so its offsets begin at 0 again.
  struct Case {
    std::int64_t first, last;
    std::vector<int> bytes;
  } cases[] = {
      {0x1000 + kBlockBytes - 2, 0x1000 + kBlockBytes + 1, {kBlockBytes - 2, kBlockBytes - 1}},
      {0x1005, 0x1005, {5}},
      {0x1000 + kBlockBytes, 0x1000 + kBlockBytes + 7, {0, 1, 2, 3, 4, 5, 6, 7}},
  };
  Cycle t = 10;
  g->lsqa_nest = 0;
  for (const Case& c : cases) {
    // All cases share entry 4, so its map is emptied before each of them; the comparison then sees
    // the bytes of this store alone.
    clear_map(4);
    mark(t++, 4, c.first, c.last);
    EXPECT_EQ(marked(4), c.bytes) << c.first;
  }
}

TEST_F(ByteMaps, TheStoresMergedInTheCoreAreMarkedTooAndTheListEmptied) {
  // The record with iid 0 ends the list although its addresses are set, so the fourth record, iid
  // 9, lies beyond the end and must not be marked.
  auto fill = [this] {
    g->add_stores[0] = {7, 0x1010, 0x1011};
    g->add_stores[1] = {8, 0x1014, 0x1014};
    g->add_stores[2] = {0, 0x1018, 0x1018};  // the end of the list
    g->add_stores[3] = {9, 0x101c, 0x101c};
  };
  fill();
  g->lsqa_nest = 0;
  mark(10, 4, 0x1000, 0x1000);
  EXPECT_EQ(marked(4), std::vector<int>{0}) << "with lsqa_nest 0 the list is not read";
  EXPECT_EQ(g->add_stores[0].iid, 7) << "nor cleared";

  clear_map(4);
  g->lsqa_nest = 1;
  g->lsqa_nest_debug = 16;
  testing::internal::CaptureStderr();
  mark(11, 4, 0x1000, 0x1000);
  const std::string printed = testing::internal::GetCapturedStderr();
  // Byte 0 is the store's own, 0x10 and 0x11 come from the first record and 0x14 from the second.
  // Neither 0x18 nor 0x1c appears, because the walk ends at the record with iid 0.
  EXPECT_EQ(marked(4), (std::vector<int>{0, 0x10, 0x11, 0x14}));
  // The clearing goes further than the marking: the records at and behind the end of the list are
  // zeroed as well.
  for (const model::Add_stores_tag& s : g->add_stores) EXPECT_EQ(s.iid + s.addrr + s.addrr_end, 0);
  EXPECT_EQ(printed,
            " store at NEST with merge id 7 addr     1010 addr_end     1011 t 11.000000 "
            " store at NEST with merge id 8 addr     1014 addr_end     1014 t 11.000000 ");

  // The pass before emptied the list, so it is filled again; otherwise the silence below would
  // prove nothing about the debug value.
  fill();
  g->lsqa_nest_debug = 0;
  testing::internal::CaptureStderr();
  mark(12, 4, 0x1000, 0x1000);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(ByteMaps, AStoreLinesSectorMasksComeFromTheFirst32BytesOfEachEntrysMap) {
  // Both entries carry id 9 and so form one line. Bits 5 and 6 of the address choose the sector:
  // 0x1000 gives sector 0 and 0x1060 gives sector 3.
  for (int e : {3, 6}) {
    entry(e) = request(4, 9, e == 3 ? 0x1000 : 0x1060);
    clear_map(e);
  }
  for (int b = 0; b < 32; ++b) g->L1_5_store_q_map[3][b].byte = 1;
  // Bytes 0 and 31 set the two outer bits of the mask, 0x80000001. The value reads the same from
  // either end, so this case does not pin down which byte owns which bit.
  g->L1_5_store_q_map[6][0].byte = g->L1_5_store_q_map[6][31].byte = 1;
  if (kBlockBytes > 32) g->L1_5_store_q_map[6][40].byte = 1;  // beyond the bytes read
  // An entry with another id at the address of sector 1; its sector must stay out of the line.
  entry(8) = request(4, 10, 0x1020);
  // A leftover value that has to become 0, which shows that sectors without an entry are reset and
  // not just skipped.
  g->car34[0].sector[1].ok = 5;
  run_at(10, {kSectors}, [this] { words().o = 9; });
  const model::Request_tag& line = g->car34[0];
  // All 32 bits set, read as a signed 32-bit value, is -1; the mask of sector 3 is sign-extended
  // in the same way.
  EXPECT_EQ(line.sector[0].ok, -1);
  EXPECT_EQ(line.sector[1].ok, 0);
  EXPECT_EQ(line.sector[2].ok, 0);
  EXPECT_EQ(line.sector[3].ok, static_cast<std::int64_t>(std::int32_t(0x80000001u)));
  EXPECT_EQ(words().c, 2);
  EXPECT_EQ(entry(3).dispatched_t, 10);
  EXPECT_EQ(entry(8).dispatched_t, 0);
}

TEST_F(ByteMaps, MoreThanFourEntriesOrNoneStopTheRun) {
  // A line has four 32-byte sectors. The fifth entry, at 0x1080, is already on the next line, but
  // it is found by the shared id 9 and breaks the limit.
  for (int e = 0; e < 5; ++e) entry(e) = request(4, 9, 0x1000 + 32 * e);
  EXPECT_EXIT(run_at(10, {kSectors}, [this] { words().o = 9; }), testing::ExitedWithCode(1),
              " find >4 sectors in store_q id 9 t 10.000000 ");
  // EXPECT_EXIT runs its statement in a child process, so the stop above leaves this process at
  // its old cycle and cycle 10 can be used again.
  EXPECT_EXIT(run_at(10, {kSectors}, [this] { words().o = 11; }), testing::ExitedWithCode(1),
              " 2cant find store_q id 11 t 10.000000 ");
}

TEST_F(ByteMaps, TheWriteTypesOfAStoreWritesSector) {
  using Table = std::array<std::array<std::int64_t, 4>, 5>;
  struct Case {
    const char* what;
    std::int64_t mask, h, sector_count;
    // Rows 0 to 2 count the 32-, 16- and 8-byte units the mask touches, in column 2. Units written
    // in part are also counted in column 0 for h 0 and in column 1 for h 1. Mask 0xff00ff00
    // touches one sector, two halves and two doublewords; the sector and the halves are partial,
    // the doublewords full. Row 3 counts bytes: 32, 4 and 16.
    Table added;
  } cases[] = {
      {"a full sector", -1, 0, 1, {{{0, 0, 1, 0}, {0, 0, 2, 0}, {0, 0, 4, 0}, {0, 0, 32, 0}, {0, 0, 4, 0}}}},
      {"four bytes of one doubleword", 0x0f, 1, 1, {{{0, 1, 1, 0}, {0, 1, 1, 0}, {0, 1, 1, 0}, {0, 0, 4, 0}, {0, 1, 1, 0}}}},
      {"two full doublewords, two sectors", static_cast<std::int32_t>(0xff00ff00u), 0, 2,
       {{{1, 0, 1, 0}, {2, 0, 2, 0}, {0, 0, 2, 0}, {0, 0, 16, 0}, {4, 0, 4, 0}}}},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    // The counters run on from case to case, so each case compares differences from its own
    // starting values.
    Table before;
    for (int r = 0; r < 5; ++r)
      for (int k = 0; k < 4; ++k) before[r][k] = out->L1_5_write_type[r][k].count;
    g->rc_L1_5[3].sector_count = c.sector_count;
    run_at(t++, {kWriteTypes}, [this, &c] {
      words().m = c.mask;
      words().h = c.h;
      words().y = 3;
    });
    for (int r = 0; r < 5; ++r)
      for (int k = 0; k < 4; ++k)
        EXPECT_EQ(out->L1_5_write_type[r][k].count - before[r][k], c.added[r][k]) << c.what << " [" << r << "][" << k << "]";
  }
  // These sums have no starting value subtracted: they are totals over the three cases and change
  // when a case is added.
  EXPECT_EQ(g->quartile[1].sum, 8);
  EXPECT_EQ(g->quartile[2].sum, 0);
}

TEST_F(ByteMaps, AnEmptyMaskAndAStepFlagAboveOneStopTheWriteTypes) {
  EXPECT_EXIT(run_at(10, {kWriteTypes}, [this] { words().m = 0, words().h = 0, words().y = 0; }),
              testing::ExitedWithCode(1), " store writes 0 bytes t 10.000000 ");
  EXPECT_EXIT(run_at(10, {kWriteTypes}, [this] { words().m = 1, words().h = 2, words().y = 0; }),
              testing::ExitedWithCode(1), " store read not 8 or 2 way \\? t 10.000000 ");
}

TEST_F(ByteMaps, TheOlderPortsByteMapWordIsOredIntoTheGatherDirectory) {
  // The low four bits of a piece hold the sector times 4 plus the byte, and the mask sits above
  // them. In 0xab9 the 9 is sector 2, byte 1, so 0xab moves up 8 bits to 0xab00. In the upper
  // piece 0xf3 the 3 is sector 0, byte 3, which puts 0xf at 0x0f000000. 0x12344 is expected to be
  // read as one piece: sector 1, byte 0, mask 0x1234.
  struct Case {
    const char* what;
    std::int64_t word;
    std::array<std::int64_t, 4> maps;
  } cases[] = {
      {"one piece: mask 0xab, sector 2, byte 1", 0xab9, {1, 0, 0xab00, 0}},
      {"two pieces", (0xf3 << 16) | 0xab9, {0x0f000001, 0, 0xab00, 0}},
      {"a 16-bit mask", 0x12344, {1, 0x1234, 0, 0}},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    model::Gather_dir_tag& entry = g->gather_dir[1][5];
    for (auto& sector : entry.sector) sector.byte_map = 0;
    // A bit set beforehand: it must survive in every case, which tells an or from a plain store.
    entry.sector[0].byte_map = 1;
    k->store_req.byte_map = c.word;
    run_at(t++, {kGatherMap}, [this] {
      words().x = 1;
      words().y = 5;
    });
    for (int s = 0; s < 4; ++s) EXPECT_EQ(entry.sector[s].byte_map, c.maps[s]) << c.what << " sector " << s;
  }
}

}  // namespace
}  // namespace nest_test
