// The decode-position-to-slot table grup_slot on the one-, two- and
// eight-thread programs. An operation takes the unified-mapper and rename
// rails of its dispatch slot, so two positions of one decode group on one
// slot left the second operation an emptied rail: a one-thread run stopped on
// " gpr umap s_index not available ??", a two-thread one on "found empty
// uniq_buffer[0]". Such a table is now refused before any fetch; a swap of
// two positions with their rails runs to the limit. The four-thread program
// numbers slots per dispatch group and reads no table.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;
using Changes = std::vector<std::pair<std::string, std::string>>;

// Position 1 of fetch group 0 on slot 0, which position 0 takes.
const Changes kFirstTwoShare = {{"assign_num grup_slot[0][1].slot 1", "assign_num grup_slot[0][1].slot 0"}};
// Positions 0 and 1 of fetch group 0 swapped, with the rails of slots 0 and 1.
const Changes kFirstTwoSwapped = {
    {"assign_num grup_slot[0][1].slot 1", "assign_num grup_slot[0][0].slot 1\nassign_num grup_slot[0][1].slot 0"},
    {"assign_num slot_grup[1].index 1", "assign_num slot_grup[0].index 1\nassign_num slot_grup[1].index 0"},
    {"assign_num slot_grup_fpr[1].index 1",
     "assign_num slot_grup_fpr[0].index 1\nassign_num slot_grup_fpr[1].index 0"}};
// Position 2 of fetch group 1 on slot 3, which position 0 takes.
const Changes kLastOfGroupOneShares = {{"assign_num grup_slot[1][2].slot 5", "assign_num grup_slot[1][2].slot 3"}};

constexpr const char* kFirstTwoRefusal =
    " grup_slot[0][1].slot = 0 ??? position 1 of the decode group of fetch group 0 takes dispatch slot 0, which "
    "position 0 takes too (grup_slot[0][0].slot); each position needs a slot of its own, whose rename rails its "
    "operation takes at dispatch";
constexpr const char* kGroupOneRefusal =
    " grup_slot[1][2].slot = 3 ??? position 2 of the decode group of fetch group 1 takes dispatch slot 3, which "
    "position 0 takes too (grup_slot[1][0].slot)";

struct Case {
  const char* name;
  const char* program;
  int threads;
  const Changes* changes;
  const char* refusal;  // the start-up line, nullptr when the run ends normally
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SlotTable : public testing::TestWithParam<Case> {};

TEST_P(SlotTable, RefusedAtStartOrRunToTheLimit) {
  const Case& c = GetParam();
  const std::vector<std::string> traces =
      fixture::program_mix(c.threads, {"sort-search.zt", "matrix-fp.zt", "lz.zt", "interp.zt"});
  const fixture::ModelDirectory dir;
  fixture::write_parms_replacing(dir, "slots.parms", *c.changes, "model" + std::to_string(c.threads) + ".parms");
  fixture::RunControl control;
  control.timeout_seconds = 120;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "slots.parms", {"5000", "test"}}, dir, control);
  EXPECT_THAT(r.out, Not(HasSubstr("is HUNG")));
  if (c.refusal != nullptr) return fixture::expect_refused_at_start(r, c.refusal);
  fixture::expect_clean_end(r, {"???"}, " trace ended on max inst 5000 at time ");
  fixture::expect_threads_complete(r.out, c.threads);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, SlotTable,
    testing::Values(Case{"one_first_two_share", "corvane.scroll.java", 1, &kFirstTwoShare, kFirstTwoRefusal},
                    Case{"one_first_two_swapped", "corvane.scroll.java", 1, &kFirstTwoSwapped, nullptr},
                    Case{"two_first_two_share", "corvane.smt", 2, &kFirstTwoShare, kFirstTwoRefusal},
                    Case{"two_group_one_shares", "corvane.smt", 2, &kLastOfGroupOneShares, kGroupOneRefusal},
                    Case{"two_first_two_swapped", "corvane.smt", 2, &kFirstTwoSwapped, nullptr},
                    Case{"eight_first_two_share", "corvane.smt8", 8, &kFirstTwoShare, kFirstTwoRefusal},
                    Case{"eight_group_one_shares", "corvane.smt8", 8, &kLastOfGroupOneShares, kGroupOneRefusal},
                    Case{"eight_first_two_swapped", "corvane.smt8", 8, &kFirstTwoSwapped, nullptr}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
