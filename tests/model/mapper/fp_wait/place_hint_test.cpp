// The remembered FP queue place of a waiting operation: the first place
// holding it, as the queue moves, releases and refills its entries.
#include "model/mapper/fp_wait/place_hint.hpp"

#include "tests/model/mapper/operands/operands_fixture.hpp"

namespace operands_test {
namespace {

using model::fp_wait::PlaceHint;

constexpr std::int64_t kReleased = 999999998;

class PlaceHintTest : public OperandsTest {
 protected:
  // As the queue places and moves its entries: the place taken has its bit.
  void hold(int p, std::int64_t id, std::int64_t trace) {
    map->fp_slot[p] = {};
    map->fp_slot[p].iid = id;
    map->fp_slot[p].trace_iss = trace;
    model::issue::fp_taken(*map).add(p);
  }
  void move(int from, int to) {
    map->fp_slot[to] = map->fp_slot[from];
    map->fp_slot[from].iid = 0;
    model::issue::fp_taken(*map).add(to);
  }
  int first(std::int64_t id, std::int64_t trace = 1) const { return PlaceHint::first_place(*map, id, trace); }
};

// The cases run in order on one queue; the last one notes a repeated
// placement, after which no remembered place is used in this program.
TEST_F(PlaceHintTest, TheFirstPlaceHoldingTheOperationIsFoundWhereverTheQueueMovedIt) {
  hold(90, 300, 1);
  EXPECT_EQ(first(300), 90) << "found by the search";
  EXPECT_EQ(first(300), 90) << "remembered";
  move(90, 97);
  EXPECT_EQ(first(300), 97) << "moved up by the compaction";
  move(97, 111);
  EXPECT_EQ(first(300), 111) << "moved to the top place";
  move(111, 3);
  EXPECT_EQ(first(300), 3) << "below the remembered place";

  hold(40, 300 + 256, 1);  // the same low bits of the id
  EXPECT_EQ(first(300 + 256), 40);
  EXPECT_EQ(first(300), 3) << "another operation's search leaves its place";
  hold(2, 300, 0);
  EXPECT_EQ(first(300), 3) << "the same id of another thread is not it";

  map->fp_slot[3].iid = kReleased;
  EXPECT_EQ(first(300), -1) << "released";
  map->fp_slot[3].iid = 0;
  EXPECT_EQ(first(300), -1) << "freed";

  hold(60, 300, 1);
  EXPECT_EQ(first(300), 60);
  PlaceHint::note_placement(*map, 300, 1);  // a second placement of the operation
  hold(8, 300, 1);
  EXPECT_EQ(first(300), 8) << "of two places the lower";
  map->fp_slot[8].iid = 0;
  EXPECT_EQ(first(300), 60);
}

}  // namespace
}  // namespace operands_test
