// The flush-all's L1.5 part, run as the nest driver runs it after emptying
// the L2: the L1.5's lines fill the ways of their L2 classes in scan order
// (at most eight a class), a line in a state above 1 arrives unmodified in
// state 1, and the emptied L1.5 misses every line while its old stamps still
// choose the victims.
#include <cstdint>
#include <vector>

#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;
const std::vector<model::MethodId> kFlush = {m::invalidate_all_L2_gpsctrlx, m::transfer_L1_5_to_L2_gpsctrlx,
                                             m::invalidate_all_L1_5_gpsctrlx};

// Line j of eight in L1.5 set 0 that all fall in L2 class 0: with the hash,
// line bits 9 to 11 repeated in bits 19 to 21 cancel; with four threads the
// class is line bits 0 to 11.
constexpr std::int64_t line_in_class_0(std::int64_t j) { return (kFour ? j << 12 : (j << 9) | (j << 19)) << 7; }
// A ninth line of class 0, in L1.5 set 8 (line bit 3 cancelled by bit 13);
// four threads have no such line: their class fixes the L1.5 set.
constexpr std::int64_t kNinth = ((1 << 3) | (1 << 13)) << 7;

class FlushAll : public DriverStepTest {
 protected:
  model::L1_5_dir_tag& l15(int set, int way, std::int64_t addr, std::int64_t line_state, std::int64_t modified) {
    model::L1_5_dir_tag& e = g->L1_5_dir[set][way];
    e.valid = 1;
    e.addrx = addr;
    e.Haddrx = 0;
    e.tstamp = 1000 + 10 * way + set;
    e.cmdx = 6;
    e.xaddr = 5;
    e.l_flags = 3;
    e.re_use = 2;
    e.line_state = line_state;
    e.modified = modified;
    e.PF = 4;
    e.dcbz = 1;
    return e;
  }
};

TEST_F(FlushAll, TheLinesFillTheirClassInScanOrderAndTheNinthIsDropped) {
  for (int w = 0; w < 8; ++w) l15(0, w, line_in_class_0(w), 1, w % 2);
  if (!kFour) l15(8, 0, kNinth, 1, 0);
  l15(1, 0, 0x80, 1, 0);  // another class
  for (model::L2_dir_tag& e : g->L2_dir[0]) {
    e.lru = 6;
    e.PF = 2;
  }
  run_at(100, kFlush);
  for (int w = 0; w < 8; ++w) {
    SCOPED_TRACE(w);
    const model::L2_dir_tag& e = g->L2_dir[0][w];
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.addrx, line_in_class_0(w));
    EXPECT_EQ(e.tstamp, 1000 + 10 * w);
    EXPECT_EQ(e.cmdx, 6);
    EXPECT_EQ(e.xaddr, 5);
    EXPECT_EQ(e.l_flags, 3);
    EXPECT_EQ(e.re_use, 2);
    EXPECT_EQ(e.line_state, 1);
    EXPECT_EQ(e.modified, w % 2);  // a modified line in state 1 stays modified
    EXPECT_EQ(e.lru, 6);           // fields the transfer does not name keep their values
    EXPECT_EQ(e.PF, 2);
  }
  EXPECT_EQ(g->L2_dir_mru[0].number, 8);
  EXPECT_EQ(g->L2_dir[1][0].addrx, 0x80);  // line 1: class 1 with or without the hash
  EXPECT_EQ(g->L2_dir_mru[1].number, 1);
  EXPECT_EQ(g->L2_dir[1][1].valid, 0);
}

TEST_F(FlushAll, ALineInAStateAbove1ArrivesUnmodifiedInState1) {
  struct Case {
    std::int64_t line_state, modified, l2_state, l2_modified;
  } cases[] = {{0, 1, 0, 1}, {1, 1, 1, 1}, {2, 1, 1, 0}, {7, 1, 1, 0}};
  for (int w = 0; w < 4; ++w) l15(0, w, line_in_class_0(w), cases[w].line_state, cases[w].modified);
  run_at(100, kFlush);
  for (int w = 0; w < 4; ++w) {
    SCOPED_TRACE(cases[w].line_state);
    EXPECT_EQ(g->L2_dir[0][w].line_state, cases[w].l2_state);
    EXPECT_EQ(g->L2_dir[0][w].modified, cases[w].l2_modified);
  }
}

TEST_F(FlushAll, TheEmptiedL15KeepsItsStampsAndAddressesForTheVictimChoice) {
  for (int w = 0; w < 8; ++w) l15(0, w, line_in_class_0(w), 2, 1).xxx = 9;
  g->L1_5_dir[0][2].tstamp = 10;  // the oldest of half 0, which was not used last
  g->L1_5_lru[0].side = 0;
  run_at(100, kFlush);
  for (int w = 0; w < 8; ++w) {
    const model::L1_5_dir_tag& e = g->L1_5_dir[0][w];
    EXPECT_EQ(e.valid + e.modified + e.PF + e.l_flags + e.line_state + e.dcbz, 0);
    EXPECT_EQ(e.addrx, line_in_class_0(w));
    EXPECT_EQ(e.xxx, 9);
    EXPECT_EQ(e.cmdx, 6);
  }
  EXPECT_EQ(g->L1_5_dir[0][2].tstamp, 10);
  EXPECT_EQ(g->L1_5_lru[0].side, 0);
  Request_tag& r = g->car34[0];
  r = request(6, 30, line_in_class_0(3));
  r.state = 2;
  run_at(102, {m::get_L1_5_lru_gpsctrlx});
  EXPECT_EQ(r.replace, 2);
}

}  // namespace
}  // namespace nest_test
