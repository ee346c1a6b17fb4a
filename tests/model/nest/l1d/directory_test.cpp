// The L1 data directory: the pseudo tag, the two way-selection checks, victim
// selection and the most-recently-used update, the store-hit-load table's
// choice, and invalidation by real address and of everything.
#include <cstdint>
#include <vector>

#include "tests/model/nest/l1d/l1d_fixture.hpp"

namespace l1d_test {
namespace {

// Hand-sets the ways of a directory set, mostly set 5, runs one cache method on a record and reads
// the outcome from the record and the directory. The record's fields serve as arguments and as
// results, so a value left by one call can be input to the next. SetUp runs the pseudo-tag method
// first, and its answer, ps, is the tag that hand-set ways match or miss by an offset. The thread
// count of the build fixes the number of sets and how a full set gives up a way, so several tests
// branch on kFour or skip.
constexpr std::int64_t kSet = 5;
constexpr std::int64_t kXaddr = 0x12340000 | (kSet << 7);

class Directory : public L1dTest {
 protected:
  void SetUp() override {
    L1dTest::SetUp();
    op = record<model::inst>();
    op->id = 100;
    op->xaddr_a = kXaddr;
    call_at(cycle++, m::L1Dcache::get_ps_tag_inst, op);
    ps = op->v;
  }
  // Runs a method on the load in the next cycle.
  std::int64_t run(model::MethodId id) { return call_at(cycle++, id, op); }
  std::vector<std::int64_t> valid_ways() const {
    std::vector<std::int64_t> out;
    for (std::int64_t k = 0; k < 8; ++k)
      if (dc->dir[kSet][k].valid != 0) out.push_back(k);
    return out;
  }
  model::inst* op = nullptr;
  std::int64_t ps = 0;
  // call_at runs the kernel through the cycle it is given, so the counter must move on with every
  // call; a cycle that has passed fails the fixture's assertion.
  std::int64_t cycle = 10;
};

TEST_F(Directory, ThePseudoTagFoldsTheEffectiveAddressAboveTheSetBits) {
  op->xaddr_a = 0x12345678;
  op->xaddr_d = 0;
  // op->u receives the address without its line offset and set bits. A 128-byte line takes 7 bits,
  // 32 sets take 5 more and 64 sets 6 more, so 0x12345678 is shifted by 12 to 0x12345 or by 13 to
  // 0x91a2.
  run(m::L1Dcache::get_ps_tag_inst);
  EXPECT_EQ(op->v, kFour ? 0x265 : 0x132);
  EXPECT_EQ(op->u, kFour ? 0x12345 : 0x91a2);
  op->xaddr_d = 0xffff;
  run(m::L1Dcache::get_ps_tag_inst);
  EXPECT_EQ(op->v, kFour ? 0x265 : 0x132) << "the further word lands above the bits used";
  // The flipped bit, 11 with 32 sets and 12 with 64, is the top bit of the set number, which must
  // not reach the pseudo tag.
  op->xaddr_a = 0x12345678 ^ (kFour ? 0x800 : 0x1000);
  run(m::L1Dcache::get_ps_tag_inst);
  EXPECT_EQ(op->v, kFour ? 0x265 : 0x132) << "the bit below the folded ones";
}

// A candidate is a valid way with the load's pseudo tag, part_iid 0 and a mark for the load's
// thread. The answer is 1 if the way in repl_slot is the sole candidate, 0 if another way is a
// candidate, which drops all candidates, and 2 if there is none, which drops the way in repl_slot.
// With answer 2, super_load becomes 2 when that way has the right pseudo tag but is ruled out by
// part_iid or thread.
TEST_F(Directory, WaySelectAnswersByTheCandidatesOfTheLoadsPseudoTag) {
  struct Way {
    std::int64_t way, ps_offset, part_iid, thread_valid;
  };
  const struct {
    const char* what;
    std::vector<Way> ways;
    std::int64_t prefetch, expected, super_load;
    std::vector<std::int64_t> valid_after;
  } cases[] = {
      {"the way of the line is the one candidate", {{1, 0, 0, 1}, {4, 1, 0, 1}}, 0, 1, 0, {1, 4}},
      {"two candidates", {{1, 0, 0, 1}, {4, 0, 0, 1}, {6, 2, 0, 1}}, 0, 0, 1, {6}},
      {"the one candidate is another way", {{1, 3, 0, 1}, {4, 0, 0, 1}}, 0, 0, 1, {1}},
      {"no candidate", {{1, 3, 0, 1}, {4, 5, 0, 1}}, 0, 2, 0, {4}},
      {"the way's tag outside way selection", {{1, 0, 1, 1}}, 0, 2, 2, {}},
      {"the way's tag for another thread", {{1, 0, 0, 2}}, 0, 2, 2, {}},
      {"a prefetch that never looks", {{1, 3, 0, 1}, {4, 0, 0, 1}}, 5, 1, 0, {1, 4}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // A case writes just the ways it lists, so those of the case before must be wiped.
    for (auto& way : dc->dir[kSet]) way = {};
    for (const Way& wy : k.ways) {
      // The real addresses give tags other than 0, such as 0x2000 >> 7 = 0x40 for way 1, so the
      // last check can tell a dropped way from one never filled.
      model::Dir4_tag& d = line(kSet, wy.way, 0x1000 * (wy.way + 1), 0, ps + wy.ps_offset);
      d.part_iid = wy.part_iid;
      d.thread_valid = wy.thread_valid;
    }
    op->repl_slot = 1;
    op->prefetch = k.prefetch;
    op->super_load = 0;
    EXPECT_EQ(run(m::L1Dcache::check_way_select_inst), k.expected);
    EXPECT_EQ(op->super_load, k.super_load);
    EXPECT_EQ(valid_ways(), k.valid_after);
    for (std::int64_t w = 0; w < 8; ++w)
      if (dc->dir[kSet][w].valid == 0 && dc->dir[kSet][w].tag != 0) EXPECT_EQ(dc->dir[kSet][w].thread_valid, 0);
  }
}

// Here a way with the load's pseudo tag is dropped and both the answer and super_load become 1.
// The exemption of a sector reload needs sectored operation and lsu_state 4 together, as the last
// two cases show.
TEST_F(Directory, WayHitOnAMissInvalidatesTheCandidates) {
  const struct {
    const char* what;
    std::int64_t sectored, lsu_state, prefetch, ps_offset, expected;
  } cases[] = {
      {"a candidate", 0, 0, 0, 0, 1},
      {"none", 0, 0, 0, 1, 0},
      {"a prefetch that never looks", 0, 0, 5, 0, 0},
      {"a sector reload in sectored operation", 1, 4, 0, 0, 0},
      {"the same state in whole-line operation", 0, 4, 0, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    line(kSet, 2, 0x2000, 0, ps + k.ps_offset);
    dc->sectored_dcache = k.sectored;
    op->lsu_state = k.lsu_state;
    op->prefetch = k.prefetch;
    op->super_load = 0;
    EXPECT_EQ(run(m::L1Dcache::check_way_hit_inst), k.expected);
    EXPECT_EQ(dc->dir[kSet][2].valid, 1 - k.expected);
    EXPECT_EQ(op->super_load, k.expected);
  }
}

// Victim choice: the set's ways as valid (v), pending (p) or empty (.), with
// stamps.
class Victim : public Directory {
 protected:
  // The real addresses run from 0x10000 to 0x17000 and so never match the 0x80000 that victim asks
  // for. An empty way still has a tag and a stamp; only its valid is 0.
  void fill(const char* ways, const std::int64_t (&stamps)[8]) {
    for (std::int64_t k = 0; k < 8; ++k) {
      model::Dir4_tag& d = line(kSet, k, 0x10000 + 0x1000 * k);
      d.tstamp = stamps[k];
      d.valid = ways[k] == 'v' ? 1 : ways[k] == 'p' ? 2 : 0;
      d.pending = ways[k] == 'p' ? 1 : 0;
    }
  }
  // The set bits of 0x80000 are 0, yet the ways of set 5 are weighed: the set comes from the
  // effective address given in SetUp.
  std::int64_t victim() {
    op->addr = 0x80000;
    op->addr_b = 0;
    run(m::L1Dcache::select_assoc_slot_inst);
    return op->repl_slot;
  }
};

// The scan starts with the ways of the other parity than the newest one. With the newest in way 4
// it tries 1, 3 and 5 and finds 5 empty. In the third case pending way 1 has the highest stamp,
// 20, but does not count: way 0 with 9 is the newest, so odd ways go first, 1 is passed over and 3
// is taken.
TEST_F(Victim, EmptyWaysThenSettledWaysGoToTheOtherHalfFromTheNewest) {
  const struct {
    const char* ways;
    std::int64_t stamps[8];
    std::int64_t expected;
  } cases[] = {
      {"vv.vv.vv", {1, 2, 0, 3, 9, 0, 4, 5}, 5},  // newest in way 4: odd ways first
      {"vv.vv.vv", {1, 2, 0, 9, 4, 0, 4, 5}, 2},  // newest in way 3: even ways first
      {"vpvvvvvv", {9, 20, 1, 2, 3, 4, 5, 6}, 3},  // a pending way: the first settled way of the scan
      {"vv.vv.vv", {9, 9, 0, 1, 2, 0, 4, 5}, 2},   // equal newest stamps: the higher way is the newest
  };
  for (const auto& k : cases) {
    fill(k.ways, k.stamps);
    EXPECT_EQ(victim(), k.expected) << k.ways;
  }
}

TEST_F(Victim, AFullSetGoesByItsReplacementWord) {
  const std::int64_t stamps[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  fill("vvvvvvvv", stamps);
  if (kFour) {
    EXPECT_EQ(victim(), 7) << "the halving by stamps";
    const std::int64_t rising[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    fill("vvvvvvvv", rising);
    EXPECT_EQ(victim(), 0);
    return;
  }
  // The low six bits lead through encode_lru to a pair of ways, and bit 6 + pair picks the way
  // within it. For 0x103 the low bits 0x03 give pair 2 and bit 8 is set, so the victim is 2 * 2 +
  // 1 = 5.
  const struct {
    std::int64_t bits, expected;
  } shipped[] = {{0x000, 0}, {0x040, 1}, {0x002, 2}, {0x082, 3}, {0x003, 4}, {0x103, 5}, {0x005, 6}, {0x205, 7}};
  for (const auto& k : shipped) {
    dc->dir_lru[kSet].bits = k.bits;
    EXPECT_EQ(victim(), k.expected) << std::hex << k.bits;
  }
  // A row with path 0 and value 0 matches any word, so the first row wins, the pair is 0 and bit 6
  // picks way 0 or 1.
  for (auto& row : dc->encode_lru) row = {};
  for (const std::int64_t bits : {0x000, 0x03f, 0x3ff, 0x2aa}) {
    dc->dir_lru[kSet].bits = bits;
    EXPECT_LE(victim(), 1) << std::hex << bits;
  }
}

TEST_F(Victim, SectoredOperationTakesTheLinesWayOrItsOutstandingMiss) {
  dc->sectored_dcache = 1;
  const std::int64_t stamps[8] = {1, 2, 0, 3, 9, 0, 4, 5};
  fill("vv.vv.vv", stamps);
  // Ways 2 and 5 are empty, but the way that already holds the line goes first.
  line(kSet, 6, 0x80000, 0);
  EXPECT_EQ(victim(), 6);
  EXPECT_EQ(op->z, kSet);
  dc->dir[kSet][6].tag2 = 1;  // another line now
  model::LMQ_tag& e = dc->LMQ[3];
  e.using_ = 1;
  e.miss_addr = 0x80040;  // the same line
  e.repl_slot_lmq = 7;
  op->lmq_slot = -1;
  EXPECT_EQ(victim(), 7);
  EXPECT_EQ(op->lmq_slot, 3);
  // The entry no longer serves, so the choice falls back to the scan: way 4 with stamp 9 is the
  // newest, odd ways go first and 5 is empty.
  e.sector[0].asked_for = 1;  // the sector of the load's address was asked for
  EXPECT_EQ(victim(), 5);
}

TEST_F(Victim, ASetWhoseWaysAreAllPendingStops) {
  const std::int64_t stamps[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  fill("pppppppp", stamps);
  op->repl_slot = 3;
  // The call runs in a child process, so the exit does not end the test program.
  EXPECT_EXIT(victim(), testing::ExitedWithCode(1), " recycled 2 id 100 tr 0 repl_slot 3 t ");
}

TEST_F(Victim, APairTableIsAskedOnlyForAFullSetAndAWordWithoutAPairStops) {
  if (kFour) GTEST_SKIP() << "the four-thread build chooses by stamps";
  const std::int64_t stamps[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Pairs only for the words whose bit 0 is set: a word of 0 leads nowhere.
  for (auto& row : dc->encode_lru) row = {.path = 1, .value = 1};
  dc->dir_lru[kSet].bits = 0;
  fill("vv.vvvvv", stamps);
  EXPECT_EQ(victim(), 2) << "an empty way needs no pair";
  fill("vvvvvvvv", stamps);
  // In row 0, word 1 masked by path 1 equals value 1, which gives pair 0; bit 6 is clear, so way 0
  // is taken.
  dc->dir_lru[kSet].bits = 1;
  EXPECT_EQ(victim(), 0) << "a word the table leads to a pair";
  dc->dir_lru[kSet].bits = 0;
  // The text is a regular expression: a space followed by a plus accepts any width of padding
  // before the number.
  EXPECT_EXIT(victim(), testing::ExitedWithCode(1), " get_dc_lru id 100 tr 0 set +5 lru_bits +0 selected 100 t ");
}

TEST_F(Directory, TheMruUpdateTurnsTheTreeAwayFromThePairAndItsBitToTheOtherWay) {
  if (kFour) GTEST_SKIP() << "the four-thread build keeps no replacement word";
  for (const std::int64_t way : {0, 1, 2, 3, 4, 5, 6, 7}) {
    op->c = 0x3ff;
    op->repl_slot = way;
    op->a = way >> 1;
    op->b = 6;
    run(m::L1Dcache::make_dc_mru_inst);
    const std::int64_t word = op->c;
    // The way bit names the member of the pair to give up next. Using way 5 clears bit 8, so pair
    // 2 would then yield way 4.
    EXPECT_EQ((word >> (6 + way / 2)) & 1, way % 2 == 0 ? 1 : 0) << way;
    // The tree no longer leads to the pair just used.
    std::int64_t lands = -1;
    for (std::int64_t p = 0; p < 4 && lands < 0; ++p)
      if ((word & dc->encode_lru[p].path) == (dc->encode_lru[p].value & dc->encode_lru[p].path)) lands = p;
    EXPECT_NE(lands, way >> 1) << way;
  }
}

TEST_F(Directory, TheStoreHitLoadTableGivesUpItsLeastRecentlyUsedEntry) {
  auto& table = dc->SHL_TABLE;
  const std::int64_t n = static_cast<std::int64_t>(std::size(table));
  for (std::int64_t k = 0; k < n; ++k) {
    table[k] = {};
    table[k].number = k;
    table[k].tstamp = 100 - k;
  }
  run(m::L1Dcache::get_shl_binlru_inst);
  EXPECT_EQ(op->x, n);
  EXPECT_EQ(op->z, n - 1);
  // Entry n - 2 now has the oldest stamp, but the search halves the table by the newest stamp in
  // each part. The 200 makes the upper half the newer one, and within the lower half the stamps
  // fall towards n / 2 - 1.
  table[n - 1].tstamp = 200;  // the last pair's newest use is now the newest of all
  run(m::L1Dcache::get_shl_binlru_inst);
  EXPECT_EQ(op->z, n / 2 - 1) << "the lower half, its upper pair";
}

TEST_F(Directory, AnInvalidationByRealAddressLooksInBothSetsOfTheAddress) {
  constexpr std::int64_t kAddr = 0x4000 | (kSet << 7);
  auto* d = record<model::gpsctrlx>();
  const auto invalidate = [&](std::int64_t kind) {
    d->e = d->g = kAddr;
    d->f = 9;
    d->b = kind;
    d->c = -1;
    call_at(cycle++, m::L1Dcache::invalidate_DL1_gpsctrlx, d);
  };
  // With 64 sets the set number takes in address bit 12, which lies above a 4 KB page offset and
  // may differ between effective and real address, so the line may sit in set 5 or 37. With 32
  // sets both are set 5.
  const std::int64_t other = kFour ? kSet : kSet + 32;
  line(other, 6, kAddr, 9);
  line(kSet, 2, kAddr, 8);  // another high word
  invalidate(4);
  EXPECT_EQ(dc->dir[other][6].valid, 0);
  EXPECT_EQ(dc->dir[kSet][2].valid, 1);
  EXPECT_EQ(d->c, 6);
  EXPECT_EQ(st->RUVAN_GPS_REJ[1][10].count, 1);
  if (kFour) return;
  line(other, 6, kAddr, 9);
  line(kSet, 1, kAddr, 9);
  line(kSet, 3, kAddr, 9);
  invalidate(0);
  EXPECT_EQ(dc->dir[kSet][1].valid + dc->dir[other][6].valid, 0) << "one line in each set";
  EXPECT_EQ(dc->dir[kSet][3].valid, 1) << "only the first of a set";
  EXPECT_EQ(st->RUVAN_GPS_REJ[0][10].count, 2);
  EXPECT_EQ(d->h, other);
  // Way 1 is already gone, so way 3 would be the first match of its set; only the zero stamp hides
  // it.
  dc->dir[kSet][3].tstamp = 0;
  invalidate(0);
  EXPECT_EQ(dc->dir[kSet][3].valid, 1) << "a way without a stamp is never found";
}

TEST_F(Directory, InvalidatingEverythingKeepsTagsStampsAndReplacementWords) {
  line(0, 0, 0x1000, 1, 7).pending = 1;
  line(kSets - 1, 7, 0x2000, 2, 8);
  dc->dir_lru[0].bits = 0x155;
  call_at(cycle++, m::L1Dcache::invalidate_all_DL1_gpsctrlx, record<model::gpsctrlx>());
  for (const auto& set : dc->dir)
    for (const auto& way : set) EXPECT_EQ(way.valid + way.thread_valid, 0);
  EXPECT_EQ(dc->dir[0][0].tag, 0x1000 >> 7);
  EXPECT_EQ(dc->dir[0][0].pending, 1);
  EXPECT_EQ(dc->dir[kSets - 1][7].tstamp, 3);
  EXPECT_EQ(dc->dir[kSets - 1][7].sector[2].valid, 1);
  EXPECT_EQ(dc->dir_lru[0].bits, 0x155);
}

}  // namespace
}  // namespace l1d_test
