// The start-up check of the dispatch-slot tables against the thread groups,
// on tables laid out as the shipped two- and eight-thread files lay them out:
// positions 0 to 2 of fetch group g take slots 3g to 3g + 2, which serve
// thread group g on both register sides. Two positions of one decode group on
// one slot are refused too. The four-thread build has no tables and takes
// every grouping and every slot.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/threads/thread_groups.hpp"

namespace {

struct Case {
  int fetch_rule, gpr_rule, fpr_rule;  // trace_grup_alg_ifu, trace_grup_alg, trace_grup_alg_vsx
  int thread;
  int stray_slot;       // a slot whose slot_grup entry serves the other group; -1: none
  const char* refusal;  // nullptr when the tables are taken
};

std::unique_ptr<model::mapper> shipped_tables(int stray_slot) {
  auto map = std::make_unique<model::mapper>();
  for (int g = 0; g < 2; ++g)
    for (int k = 0; k < 3; ++k) {
      const int slot = 3 * g + k;
      map->grup_slot[g][k].slot = slot;
      map->slot_grup[slot] = {k, g};
      map->slot_grup_fpr[slot] = {k, g};
    }
  if (stray_slot >= 0) map->slot_grup[stray_slot].trace_grup_slot ^= 1;
  return map;
}

// The grouping rules of a case, for the run of the case; the run parameters
// are restored after it.
class Groupings {
 public:
  Groupings(int fetch_rule, int gpr_rule, int fpr_rule) {
    kernel::RunParameters& p = kernel::run_parameters;
    p.trace_grup_alg_ifu = fetch_rule;
    p.trace_grup_alg = gpr_rule;
    p.trace_grup_alg_vsx = fpr_rule;
    p.gps_number_of_traces = 8;
  }
  ~Groupings() { kernel::run_parameters = saved_; }
  Groupings(const Groupings&) = delete;
  Groupings& operator=(const Groupings&) = delete;

 private:
  const kernel::RunParameters saved_ = kernel::run_parameters;
};

// The check of thread's tables stops the run with `refusal`, or returns
// where refusal is nullptr or the build has no tables.
void expect_check(int thread, const model::mapper& map, const char* refusal) {
  if (CORVANE_THREADS != 4 && refusal != nullptr)
    EXPECT_EXIT(check_slot_group_tables(thread, map), testing::ExitedWithCode(1), testing::HasSubstr(refusal));
  else
    check_slot_group_tables(thread, map);  // returns
}

class SlotGroupTables : public testing::TestWithParam<Case> {};

TEST_P(SlotGroupTables, EverySlotOfAThreadsDecodePositionsServesItsGroups) {
  const Case& c = GetParam();
  const Groupings groupings(c.fetch_rule, c.gpr_rule, c.fpr_rule);
  expect_check(c.thread, *shipped_tables(c.stray_slot), c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Groupings, SlotGroupTables,
    testing::Values(
        Case{2, 2, 2, 1, -1, nullptr}, Case{2, 2, 2, 0, -1, nullptr}, Case{3, 3, 3, 6, -1, nullptr},
        Case{1, 1, 1, 5, -1, nullptr}, Case{0, 0, 0, 7, -1, nullptr},
        Case{2, 0, 2, 1, -1,
             " trace_grup_alg = 0 ??? it puts thread 1 in thread group 0, but position 0 of its decode group (fetch "
             "group 1, trace_grup_alg_ifu = 2) takes dispatch slot 3 (grup_slot[1][0].slot), which "
             "slot_grup[3].trace_grup_slot gives thread group 1\n"},
        Case{2, 0, 2, 0, -1, nullptr},  // thread 0 is in group 0 by every rule
        Case{2, 2, 1, 1, -1,
             " trace_grup_alg_vsx = 1 ??? it puts thread 1 in thread group 0, but position 0 of its decode group "
             "(fetch group 1, trace_grup_alg_ifu = 2) takes dispatch slot 3 (grup_slot[1][0].slot), which "
             "slot_grup_fpr[3].trace_grup_slot gives thread group 1\n"},
        Case{0, 2, 2, 1, -1, " trace_grup_alg = 2 ??? it puts thread 1 in thread group 1, but position 0"},
        // Rule 4 numbers groups 2 and 3 for threads 4 to 7, which no slot serves.
        Case{0, 4, 0, 4, -1, " trace_grup_alg = 4 ??? it puts thread 4 in thread group 2"},
        Case{0, 4, 0, 1, -1, nullptr},
        // One stray slot: the last position of each group's decode group.
        Case{2, 2, 2, 1, 5, " position 2 of its decode group (fetch group 1, trace_grup_alg_ifu = 2) takes dispatch "
                            "slot 5 (grup_slot[1][2].slot), which slot_grup[5].trace_grup_slot gives thread group 0"},
        Case{2, 2, 2, 0, 5, nullptr}, Case{2, 2, 2, 0, 2, " takes dispatch slot 2 (grup_slot[0][2].slot)"}),
    [](const testing::TestParamInfo<Case>& info) {
      const Case& c = info.param;
      std::string name = "fetch" + std::to_string(c.fetch_rule) + "_gpr" + std::to_string(c.gpr_rule) + "_fpr" +
                         std::to_string(c.fpr_rule) + "_thread" + std::to_string(c.thread);
      if (c.stray_slot >= 0) name += "_stray_slot" + std::to_string(c.stray_slot);
      return name;
    });

// Positions of one fetch group's decode group moved to other slots of its
// thread group, on the shipped groupings (fetch, rename and vector-scalar
// rule 2: thread t in groups t & 1).
struct SlotMove {
  int position, slot;
};
struct OwnSlotCase {
  const char* name;
  int thread;
  int fetch_group;      // whose grup_slot row the moves change
  std::vector<SlotMove> moves;
  bool swap_rails;      // slot_grup and slot_grup_fpr follow the moved slots' rails
  const char* refusal;  // nullptr when the tables are taken
};

void PrintTo(const OwnSlotCase& c, std::ostream* os) { *os << c.name; }

class OwnSlots : public testing::TestWithParam<OwnSlotCase> {};

TEST_P(OwnSlots, EachPositionOfADecodeGroupTakesASlotOfItsOwn) {
  const OwnSlotCase& c = GetParam();
  const Groupings groupings(2, 2, 2);
  const auto map = shipped_tables(-1);
  for (const SlotMove& m : c.moves) {
    map->grup_slot[c.fetch_group][m.position].slot = m.slot;
    if (c.swap_rails) {
      map->slot_grup[m.slot].index = m.position;
      map->slot_grup_fpr[m.slot].index = m.position;
    }
  }
  expect_check(c.thread, *map, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, OwnSlots,
    testing::Values(
        OwnSlotCase{"first_two_share", 0, 0, {{1, 0}}, false,
                    " grup_slot[0][1].slot = 0 ??? position 1 of the decode group of fetch group 0 takes dispatch "
                    "slot 0, which position 0 takes too (grup_slot[0][0].slot); each position needs a slot of its "
                    "own, whose rename rails its operation takes at dispatch\n"},
        OwnSlotCase{"last_two_share", 1, 1, {{2, 4}}, false,
                    " grup_slot[1][2].slot = 4 ??? position 2 of the decode group of fetch group 1 takes dispatch "
                    "slot 4, which position 1 takes too (grup_slot[1][1].slot)"},
        OwnSlotCase{"last_and_first_share", 1, 1, {{2, 3}}, false, " which position 0 takes too (grup_slot[1][0]"},
        // A shared slot in the other fetch group's row: no thread of the run
        // decodes there.
        OwnSlotCase{"other_group_shares", 0, 1, {{1, 3}}, false, nullptr},
        OwnSlotCase{"first_two_swapped", 0, 0, {{0, 1}, {1, 0}}, true, nullptr},
        OwnSlotCase{"rotated", 1, 1, {{0, 4}, {1, 5}, {2, 3}}, true, nullptr},
        OwnSlotCase{"swapped_tables_kept_rails", 1, 1, {{0, 5}, {2, 3}}, false, nullptr}),
    [](const testing::TestParamInfo<OwnSlotCase>& info) { return std::string(info.param.name); });

}  // namespace
