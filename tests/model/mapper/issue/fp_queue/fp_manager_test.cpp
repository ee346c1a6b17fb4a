// The FP/VSX queue manager's cycle on prepared queues: freeing, occupancy
// statistics and the unified-queue counts, the priority draw, the block
// window and the compaction.
#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fp_queue/fp_queue.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr int kPlaces = model::issue::kFpPlaces;
constexpr int kReach = kFour ? 4 : 10;

// The records of the queue's places, as (id, dispatch stamp).
using Places = std::vector<std::pair<std::int64_t, std::int64_t>>;

// The compaction, place by place from the top down: a free place takes the
// record of the highest occupied place at most the reach below it, which is
// left free.
Places compacted(Places places) {
  for (int x = kPlaces - 1; x >= 1; --x) {
    if (places[x].first != 0) continue;
    for (int y = x - 1; y >= 0 && y >= x - kReach; --y) {
      if (places[y].first == 0) continue;
      places[x] = places[y];
      places[y].first = 0;
      break;
    }
  }
  return places;
}

int tests = 0;                   // issue tests asked; each passes
std::function<void()> in_test;  // what an issue test does besides
Task<bool> pass(Ctx) {
  ++tests;
  if (in_test) in_test();
  co_return true;
}
const bool replaced = model::replace_method_for_test<&pass>(m::mapper::test_fp_issue_inst) &&
                      model::replace_method_for_test<&pass>(m::vmx_unit::test_vmx_issue_inst);

class FpManager : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    tests = 0;
    in_test = nullptr;
    for (auto& port : map->issue_unit_control_fpu) port = {0, 0, 0, 0};
  }
  // Starts the manager to run from cycle `cycle` on.
  void start_manager(std::int64_t cycle) {
    reach(cycle);
    start_on_op(m::mapper::route_fp_ops_inst, [](model::inst&) {});
  }
  // Occupies place p as the queue's entry does, marked for the manager.
  model::Fp_slot_tag& put(int p, std::int64_t id, std::int64_t trace, std::int64_t slot) {
    model::Fp_slot_tag& f = map->fp_slot[p];
    f = {};
    f.iid = f.iid_orig = id;
    model::issue::note_fp_place(*map, p);
    f.trace_iss = trace;
    f.slot = slot;
    return f;
  }
  std::int64_t all() const { return model::all_threads_row(); }
  // Every place's record; a free place keeps a stamp of its own.
  Places places() const {
    Places now;
    for (const model::Fp_slot_tag& f : map->fp_slot) now.emplace_back(f.iid, f.tstamp);
    return now;
  }
};

TEST_F(FpManager, AnEmptyQueueIsCountedAndDrawsThePriorityButNeitherSelectsNorCompacts) {
  map->fpu_issue[3].issued = 1;
  map->fpu_priority = 7;
  map->unified_queue_count[0].count = 5;  // the FX/LS side's count of this cycle
  map->unified_queue_quad[1].count = 2;
  start_manager(10);
  run_cycles(2);
  EXPECT_EQ(map->fpu_issue[3].issued, 0);
  for (const auto& row : out->FPQ) EXPECT_EQ(row[0].count, 2);
  EXPECT_EQ(out->POWER_FPQ_HISTO[0].count, 2);
  EXPECT_EQ(map->fpq_empty_in_a_row, 2);
  EXPECT_EQ(map->vmq_empty_in_a_row, 2);
  if (kFour)
    EXPECT_EQ(map->fpu_priority, 7);
  else
    EXPECT_TRUE(map->fpu_priority == 0 || map->fpu_priority == 1);
  EXPECT_EQ(map->unified_queue_count[0].count, 5);
  EXPECT_EQ(map->unified_queue_quad[1].count, 2);
  EXPECT_EQ(tests, 0);
}

TEST_F(FpManager, OccupancyCountsReleasedPlacesUntilTheirReadyTime) {
  put(111, 7, 0, 0).iid = 999999998;
  map->fp_slot[111].ready_time = 21;
  put(50, 8, 0, 0).iid = 999999998;
  map->fp_slot[50].ready_time = 20;
  put(99, 9, 1, 2).exec = 1;  // issued, waiting for its release
  put(105, 10, 0, 3).vmx_type2 = 2;
  map->fp_slot[105].exec = 1;
  map->vmq_empty_in_a_row = 5;
  map->fpq_empty_in_a_row = 40;
  start_manager(20);
  run_cycles(1);
  EXPECT_EQ(map->fp_slot[50].iid, 0);
  EXPECT_EQ(map->fp_slot[111].iid, 999999998);
  const model::Temp_q_count_tag& sum = out->temp_q_count[all()];
  EXPECT_EQ(sum.count, 3);
  EXPECT_EQ(sum.side0 + sum.side2 + sum.side3, 3);
  EXPECT_EQ(out->temp_q_count[1].side2, 1);
  EXPECT_EQ(out->FPQ[all()][3].count, 1);
  EXPECT_EQ(out->FPQ[1][1].count, 1);
  EXPECT_EQ(out->POWER_FPQ_HISTO[3].count, 1);
  EXPECT_EQ(out->POWER_FPQ_ENTRY_HISTO[99].count, 1);
  EXPECT_EQ(out->POWER_FPQ_ENTRY_HISTO[50].count, 0);
  EXPECT_EQ(out->POWER_VMQ_EMPTY_HISTO[0][2].count, 1);  // a run of 5 cycles without VSX entries
  EXPECT_EQ(map->vmq_empty_in_a_row, 0);
  EXPECT_EQ(out->POWER_VMQ_EMPTY_HISTO[1][5].count, 1);  // 40 cycles empty
  const std::vector<std::int64_t> halves{map->unified_queue_count[0].count, map->unified_queue_count[1].count};
  EXPECT_EQ(halves, (kFour ? std::vector<std::int64_t>{2, 1} : std::vector<std::int64_t>{1, 2}));
  const std::vector<std::int64_t> quads{map->unified_queue_quad[0].count, map->unified_queue_quad[1].count,
                                        map->unified_queue_quad[2].count, map->unified_queue_quad[3].count};
  EXPECT_EQ(quads, (kFour ? std::vector<std::int64_t>{0, 0, 0, 0} : std::vector<std::int64_t>{1, 0, 1, 1}));
  EXPECT_EQ(map->unified_queue_thread[0][0].count, 2);
  EXPECT_EQ(map->unified_queue_thread[0][1].count, 1);
  EXPECT_EQ(tests, 0);  // no entry waits
}

// The last place's release ends at its ready time: counted the cycle before,
// an empty queue from then on, with the rows of the cycle before cleared.
TEST_F(FpManager, TheCycleTheLastPlaceIsFreedCountsAsEmpty) {
  put(111, 7, 0, 2).iid = model::issue::kReleased;
  map->fp_slot[111].ready_time = 21;
  start_manager(20);
  run_cycles(1);
  const model::Temp_q_count_tag& sum = out->temp_q_count[all()];
  EXPECT_EQ(sum.count, 1);
  EXPECT_EQ(sum.side2, 1);
  EXPECT_EQ(out->FPQ[all()][1].count, 1);
  EXPECT_EQ(map->fpq_empty_in_a_row, 0);
  const std::int64_t unified[] = {map->unified_queue_count[0].count, map->unified_queue_count[1].count,
                                  map->unified_queue_quad[2].count, map->unified_queue_thread[0][0].count,
                                  map->unified_queue_thread[1][0].count};
  EXPECT_EQ(unified[0] + unified[1], 1);
  EXPECT_EQ(unified[3], 1);
  run_cycles(1);
  EXPECT_EQ(map->fp_slot[111].iid, 0);
  EXPECT_EQ(sum.count, 0);
  EXPECT_EQ(sum.side2, 0);
  EXPECT_EQ(out->temp_q_count[0].count, 0);
  EXPECT_EQ(out->FPQ[all()][0].count, 1);
  EXPECT_EQ(out->FPQ[0][0].count, 1);
  EXPECT_EQ(out->POWER_FPQ_HISTO[0].count, 1);
  EXPECT_EQ(map->fpq_empty_in_a_row, 1);
  EXPECT_EQ(map->vmq_empty_in_a_row, 2);
  const std::int64_t after[] = {map->unified_queue_count[0].count, map->unified_queue_count[1].count,
                                map->unified_queue_quad[2].count, map->unified_queue_thread[0][0].count,
                                map->unified_queue_thread[1][0].count};
  EXPECT_TRUE(std::equal(std::begin(unified), std::end(unified), std::begin(after)));
  EXPECT_EQ(tests, 0);
}

// Once the manager has found the queue empty it reads no place until one is
// occupied again: a place taken after empty cycles, and one taken again
// after the last was freed, is counted in the next cycle; the empty cycles
// between are booked as empty.
TEST_F(FpManager, APlaceTakenAfterEmptyCyclesIsCountedInTheNextCycle) {
  start_manager(40);
  run_cycles(3);
  EXPECT_EQ(map->fpq_empty_in_a_row, 3);
  EXPECT_EQ(out->FPQ[all()][0].count, 3);
  for (const int round : {0, 1}) {
    put(60, 7, 0, 1).iid = model::issue::kReleased;
    const auto cycle = static_cast<std::int64_t>(now());
    map->fp_slot[60].ready_time = cycle + 1;
    run_cycles(1);
    EXPECT_EQ(out->temp_q_count[all()].count, 1) << round;
    EXPECT_EQ(map->fpq_empty_in_a_row, 0) << round;
    run_cycles(2);  // freed in the first, empty in both
    EXPECT_EQ(map->fp_slot[60].iid, 0) << round;
    EXPECT_EQ(out->temp_q_count[all()].count, 0) << round;
    EXPECT_EQ(map->fpq_empty_in_a_row, 2) << round;
  }
  EXPECT_EQ(out->FPQ[all()][0].count, 7);
  EXPECT_EQ(out->FPQ[all()][1].count, 2);
}

// The walks test places by groups: a lone place at either end of a group is
// counted while its release is not due and freed in the cycle it falls due.
TEST_F(FpManager, ALonePlaceAnywhereIsCountedOrFreed) {
  start_manager(30);
  for (const int p : {0, 15, 16, 47, 48, 95, 96, 111}) {
    for (const bool due : {false, true}) {
      for (auto& f : map->fp_slot) f = {};
      put(p, 7, 0, 1).iid = model::issue::kReleased;
      const auto cycle = static_cast<std::int64_t>(now());
      map->fp_slot[p].ready_time = due ? cycle : cycle + 5;
      run_cycles(1);
      EXPECT_EQ(out->temp_q_count[all()].count, due ? 0 : 1) << p;
      EXPECT_EQ(map->fpq_empty_in_a_row, due ? 1 : 0) << p;
      if (due) EXPECT_EQ(map->fp_slot[p].iid, 0) << p;
    }
  }
}

TEST_F(FpManager, TheBlockWindowSkipsOnlyTheSelection) {
  put(5, 9, 0, 0).side = 0;
  map->block_fp_issue_start = 10;
  map->block_fp_issue_end = 11;
  start_manager(10);
  run_cycles(1);
  EXPECT_EQ(out->STALL3[1].count, 1);
  EXPECT_EQ(out->FPQ[all()][1].count, 1);
  const int moved = kFour ? 9 : 15;
  EXPECT_EQ(map->fp_slot[moved].iid, 9);
  EXPECT_EQ(map->fp_slot[moved].exec, 0);
  EXPECT_EQ(map->fp_slot[5].iid, 0);
  run_cycles(1);
  EXPECT_EQ(tests, 1);
  EXPECT_EQ(out->STALL3[1].count, 1);
}

TEST_F(FpManager, ANegativeBlockStartNeverOpensTheWindow) {
  put(5, 9, 0, 0).side = 0;
  map->block_fp_issue_start = -1;
  map->block_fp_issue_end = 1000;
  start_manager(10);
  run_cycles(1);
  EXPECT_EQ(out->STALL3[1].count, 0);
  EXPECT_EQ(tests, 1);
}

TEST_F(FpManager, EntriesMoveUpAtMostTheReachAndALeftPlaceTakesFromBelow) {
  put(100, 9, 0, 0).exec = 1;
  put(95, 10, 0, 0).exec = 1;
  start_manager(10);
  run_cycles(1);
  const std::vector<int> expected = kFour ? std::vector<int>{104, 99} : std::vector<int>{110, 105};
  EXPECT_EQ(map->fp_slot[expected[0]].iid, 9);
  EXPECT_EQ(map->fp_slot[expected[1]].iid, 10);
  EXPECT_EQ(map->fp_slot[111].iid, 0);  // nothing within its reach
  EXPECT_EQ(map->fp_slot[100].iid, 0);
  EXPECT_EQ(map->fp_slot[95].iid, 0);
}

// Shapes of the queue against the place-by-place rule: runs longer and
// shorter than the reach, gaps of the reach and one more, both ends and the
// words' boundary; the bits left behind name exactly the occupied places.
TEST_F(FpManager, TheCompactionMakesThePlaceByPlaceMovesOnEveryShape) {
  const auto every = [](int from, int to, int step) {
    std::vector<int> places;
    for (int p = from; p <= to; p += step) places.push_back(p);
    return places;
  };
  const std::vector<std::vector<int>> shapes = {
      {0},
      {111},
      {110},
      every(0, 111, 1),
      every(0, 20, 1),
      every(0, 111, kReach),
      every(0, 111, kReach + 1),
      every(3, 111, kReach - 1),
      {62, 63, 64, 65},
      {0, 53, 54, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111},
  };
  std::int64_t cycle = 10;
  start_manager(cycle);
  for (const auto& shape : shapes) {
    for (model::Fp_slot_tag& f : map->fp_slot) f = {};
    for (const int p : shape) put(p, 1000 + p, 0, 0).exec = 1;
    for (int p = 0; p < kPlaces; ++p) map->fp_slot[p].tstamp = 5000 + p;
    const Places expected = compacted(places());
    run_cycles(1);
    EXPECT_EQ(places(), expected) << "from " << shape.front() << ", " << shape.size() << " places";
    const model::issue::FpTaken& bits = model::issue::fp_taken(*map);
    for (int p = 0; p < kPlaces; ++p) EXPECT_EQ(bits.has(p), map->fp_slot[p].iid != 0) << p;
  }
  EXPECT_EQ(tests, 0);
}

// An id cleared during the selection, where no bit is kept, leaves a free
// place: it takes from below, the reach down, and is not moved itself.
TEST_F(FpManager, APlaceFreedDuringTheSelectionIsFreeToTheCompaction) {
  constexpr int freed = 110;
  put(111, 9, 0, 0).exec = 1;
  put(freed, 10, 0, 0).exec = 1;
  put(freed - kReach, 11, 0, 0);  // waits: its test frees the place at the reach above
  for (int p = 0; p < kPlaces; ++p) map->fp_slot[p].tstamp = 5000 + p;
  in_test = [this] { map->fp_slot[freed].iid = 0; };
  Places expected = places();
  expected[freed].first = 0;
  expected = compacted(expected);
  start_manager(10);
  run_cycles(1);
  EXPECT_EQ(tests, 1);
  EXPECT_EQ(places(), expected);
  EXPECT_EQ(map->fp_slot[freed].iid, 11);
}

}  // namespace
}  // namespace issue_test
