// The refill of the pre-picked unified-queue positions and the dump of the
// positions.
#include <iterator>
#include <utility>
#include <vector>

#include "model/mapper/issue/uniq_held.hpp"
#include "model/mapper/issue/uniq_release.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

// The loops and the empty-place marker depend on this count. SetUp checks it against the real
// array first, and a failed check there skips the test body, so no test indexes positions that do
// not exist.
constexpr std::int64_t kPositions = CORVANE_THREADS == 4 ? 48 : 64;

// The tests drive the refill through the shared map: SetUp holds everything, a test frees chosen
// positions with make_free, backfill runs one refill, and places reads the result. With all else
// held, whatever turns up in a place comes from the positions the test itself freed or placed.
class UniqRefill : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    ASSERT_EQ(static_cast<std::int64_t>(std::size(map->uniq_pos)), kPositions);
    hold_all();
  }

  // As at start-up: every position its own number, halves of 32, every place
  // empty; here every position is held, and marked so.
  void hold_all() {
    // Clearing the whole record also drops staged marks, ready times and sharer counts left by an
    // earlier case. The mark is noted last, once the nonzero iid that makes the position held is
    // in place.
    for (std::int64_t i = 0; i < kPositions; ++i) {
      model::Uniq_pos_tag& p = map->uniq_pos[i];
      p = {};
      p.index = p.number = i;
      p.half = i / 32;
      p.iid = 1000 + i;
      model::issue::note_position(*map, i);
    }
    // An empty place holds kPositions, one past the last valid index. Zero would not do, as
    // position 0 is a real pick.
    for (auto& half : map->uniq_buffer)
      for (auto& place : half) place.index = kPositions;
  }

  // Only the iid and the ready time change, so number, half and staged mark keep what the test or
  // hold_all gave them. Each change of iid is followed by a new note, since the refill goes by the
  // held marks and would otherwise pass the freed position over.
  void make_free(std::initializer_list<std::int64_t> positions, std::int64_t ready_time = 0) {
    for (std::int64_t i : positions) {
      map->uniq_pos[i].iid = 0;
      map->uniq_pos[i].ready_time = ready_time;
      model::issue::note_position(*map, i);
    }
  }

  std::vector<std::int64_t> places(int half) const {
    std::vector<std::int64_t> v;
    for (const auto& place : map->uniq_buffer[half]) v.push_back(place.index == kPositions ? -1 : place.index);
    return v;
  }

  // The operation is only a carrier for the call, so its set-up is empty. The tests pass rising
  // cycles.
  void backfill(std::int64_t cycle) { run_on_op(m::mapper::backfill_uniq_quads_inst, cycle, [](model::inst&) {}); }
};

using Places = std::vector<std::int64_t>;
constexpr std::int64_t E = -1;  // an empty place

TEST_F(UniqRefill, EmptyBufferTakesTheTwoLowestAndTheHighestFreePositions) {
  // Position 2 is the one left over: places 0 and 1 take 0 and 1, place 2 takes 31 from the other
  // end, and 2 stays unstaged for a later refill. Half 1 stays empty because 32 and up are all
  // held.
  make_free({0, 1, 2, 31});
  backfill(10);
  EXPECT_EQ(places(0), (Places{0, 1, 31}));
  EXPECT_EQ(places(1), (Places{E, E, E}));
  for (std::int64_t i : {0, 1, 31}) EXPECT_EQ(map->uniq_pos[i].staged, 1) << i;
  EXPECT_EQ(map->uniq_pos[2].staged, 0);
}

TEST_F(UniqRefill, EachPlacePicksFromWhatThePlacesBeforeItLeft) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> free;
    std::vector<std::pair<std::int64_t, std::int64_t>> numbers;  // position, number
    Places half0, half1;
  };
  // Picks go by number, not by position: lowest, next lowest, then highest. In the first case 2
  // and 6 share number 5, so place 0 takes 6 and place 1 takes 2; 9 and 12 share number 8, so
  // place 2 takes 12. In the second case the numbers 10, 20 and 40 give 12, 9 and 2.
  const Case cases[] = {
      {"ties go to the later position", {2, 6, 9, 12}, {{2, 5}, {6, 5}, {9, 8}, {12, 8}}, {6, 2, 12}, {E, E, E}},
      {"numbers falling with the position", {2, 6, 9, 12}, {{2, 40}, {6, 30}, {9, 20}, {12, 10}}, {12, 9, 2},
       {E, E, E}},
      {"fewer free positions than places", {4, 8}, {}, {4, 8, E}, {E, E, E}},
      {"one free position", {4}, {}, {4, E, E}, {E, E, E}},
      {"each half picks its own", {40, 3}, {}, {3, E, E}, {40, E, E}},
  };
  std::int64_t cycle = 10;
  for (const Case& c : cases) {
    // Without this reset the places filled by the previous case would still be occupied and its
    // picks still staged.
    hold_all();
    for (std::int64_t i : c.free) make_free({i});
    for (const auto& [i, number] : c.numbers) map->uniq_pos[i].number = number;
    backfill(++cycle);
    EXPECT_EQ(places(0), c.half0) << c.what;
    EXPECT_EQ(places(1), c.half1) << c.what;
  }
}

TEST_F(UniqRefill, TheFirstAndLastPositionsAreListedAndOneOfNeitherHalfNever) {
  make_free({0, 40, kPositions - 1});
  // Half 2 matches neither buffer, so position 40 is passed over although it is free. The last
  // position belongs to half 1 in both builds: 47 / 32 and 63 / 32 are both 1.
  map->uniq_pos[40].half = 2;
  backfill(10);
  EXPECT_EQ(places(0), (Places{0, E, E}));
  EXPECT_EQ(places(1), (Places{kPositions - 1, E, E}));
  EXPECT_EQ(map->uniq_pos[40].staged, 0);
}

TEST_F(UniqRefill, AReleasedPositionWaitsForItsReadyTimeAndThenFillsPlaceZero) {
  // The ready time is inclusive: at 102 the position is refused, at 103 it is picked.
  make_free({5}, 103);
  backfill(102);
  EXPECT_EQ(places(0), (Places{E, E, E}));
  backfill(103);
  EXPECT_EQ(places(0), (Places{5, E, E}));
}

TEST_F(UniqRefill, PlacesMoveUpBeforeTheRefillAndDownAfterIt) {
  // Position 5 is still held, so the refill cannot pick it itself; it gets to place 0 only by
  // being moved.
  map->uniq_buffer[0][1].index = 5;
  backfill(10);
  EXPECT_EQ(places(0), (Places{5, E, E}));

  // Position 5 goes back to place 1 by hand. This time the move to place 2 leaves places 0 and 1
  // open, the refill puts 7 and 9 there, and with no gap below it 5 stays in place 2.
  map->uniq_buffer[0][0].index = kPositions;
  map->uniq_buffer[0][1].index = 5;
  make_free({7, 9});
  backfill(11);
  EXPECT_EQ(places(0), (Places{7, 9, 5}));
}

// The compaction's lines print at any issue_debug but 0, a negative one too,
// from the window's first cycle on.
TEST_F(UniqRefill, TheCompactionPrintsItsMovesAtAnyIssueDebugButZeroInTheWindow) {
  struct Case {
    std::int64_t issue_debug, window_from;  // the window's first cycle, from the cycle of the refill
    bool prints;
  };
  std::int64_t cycle = 10;
  // An offset of 0 opens the window in the very cycle of the refill and still prints; an offset of
  // 1 opens it one cycle too late. The case with issue_debug 0 is silent inside an open window.
  for (const Case k : {Case{-1, -10, true}, Case{0, -10, false}, Case{1, -10, true}, Case{1, 0, true},
                       Case{1, 1, false}}) {
    hold_all();
    map->uniq_buffer[0][1].index = 5;
    out->issue_debug = k.issue_debug;
    out->scroll_begin2 = cycle + k.window_from;
    out->scroll_end2 = cycle + 1000;
    testing::internal::CaptureStderr();
    backfill(cycle);
    const std::string printed = testing::internal::GetCapturedStderr();
    // The moves themselves do not depend on the debug setting, so the places are the same in every
    // case. Position 5 goes from place 1 to 2 and then down to 0, which are the two lines expected
    // below.
    EXPECT_EQ(places(0), (Places{5, E, E}));
    EXPECT_EQ(printed, k.prints && kScrollPrints
                           ? "moving used [0][1] to empty [0][2]\nmoving empty [0][0] to used [0][2]\n"
                           : "")
        << "issue_debug " << k.issue_debug << ", window from " << k.window_from;
    cycle += 10;
  }
}

TEST_F(UniqRefill, AStagedPositionIsNeverPickedAgain) {
  make_free({3, 4});
  // Position 3 is free by its iid but already sits in a place. If the refill ignored the staged
  // mark, it could list 3 twice; instead 4 goes in front and 3 ends in place 1.
  map->uniq_pos[3].staged = 1;
  map->uniq_buffer[0][0].index = 3;
  backfill(10);
  EXPECT_EQ(places(0), (Places{4, 3, E}));
}

// The refill reads only the positions not marked held: a pick marks its
// position, and an operation's last release takes the mark off again.
TEST_F(UniqRefill, APositionPickedTakenAndReleasedIsPickedAgain) {
  // A clear bit in the mask means marked held, so the test is for zero.
  const auto marked = [&](std::int64_t i) { return (model::issue::positions_maybe_free(*map) >> i & 1) == 0; };
  make_free({5});
  backfill(10);
  ASSERT_EQ(places(0), (Places{5, E, E}));
  EXPECT_TRUE(marked(5));
  model::inst op{};
  op.id = 77;
  op.trace = 1;
  op.myqpos = 5;
  op.y = 12;
  model::Uniq_pos_tag& p = map->uniq_pos[5];
  p.iid = op.id;  // dispatch's take, as assign_slot writes it
  p.ttrace = op.trace;
  // The staged mark must go with the take, since a staged position is not picked and the last
  // refill below would find nothing.
  p.staged = 0;
  // Two sharers need two releases. The first leaves the position held, so the refill of cycle 12
  // finds nothing; the second frees it for cycle 13.
  p.count = 2;
  map->uniq_buffer[0][0].index = kPositions;
  ASSERT_TRUE(model::issue::release_position(*map, op));
  backfill(12);
  EXPECT_EQ(places(0), (Places{E, E, E})) << "one sharer holds it still";
  ASSERT_TRUE(model::issue::release_position(*map, op));
  EXPECT_FALSE(marked(5));
  backfill(13);
  EXPECT_EQ(places(0), (Places{5, E, E}));
}

TEST_F(UniqRefill, TheDumpShowsCountsPlacesPositionsAndQuadMismatches) {
  for (std::int64_t i = 0; i < kPositions; ++i) map->uniq_pos[i].iid = 0;
  map->uniq_pos[0].iid = 7;
  map->uniq_pos[0].ttrace = 1;
  map->uniq_pos[0].count = 2;
  map->uniq_pos[1].iid = 9;
  map->uniq_pos[1].ready_time = 40;
  map->uniq_pos[20].iid = 11;  // quad 1 holds one position, its count says none
  map->uniq_pos[20].staged = 1;
  // Quad 0 counts 2, in line with its held positions 0 and 1, so the mismatch comes from quad 1
  // alone.
  map->unified_queue_quad[0].count = 2;
  map->unified_queue_count[0].count = 2;
  map->uniq_buffer[0][0].index = 2;
  map->uniq_buffer[0][1].index = 3;
  map->uniq_buffer[1][0].index = 33;
  reach(50);
  start<model::inst>(m::mapper::look_at_uniq_pos_inst, map);
  // The capture opens after cycle 50 is reached and covers one cycle, so the text compared is that
  // of the dump's own cycle.
  testing::internal::CaptureStderr();
  run_cycles(1);
  // There is one expected text per thread count, as the number of positions differs between the
  // builds.
  const std::string golden =
      read_file(std::string(CORVANE_SOURCE_DIR) + "/testdata/model/mapper/issue/uniq_pos_dump_t" +
                std::to_string(CORVANE_THREADS) + ".txt");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), golden);
}

}  // namespace
}  // namespace issue_test
