// Replacement settings of the parameter file that a victim choice cannot
// serve are refused before the first fetch, on each program where the
// choice is made; the settings beside them run. An L1D way-pair table that
// leaves a replacement word the updates reach without a pair used to stop
// the run at the first full set with that word (" get_dc_lru ... selected
// 100"); the four-thread data-ERAT victim rule 3 with node trees of fewer
// leaves than a row has entries used to end the run at the first ERAT write
// (" make_mru .. no me x 63").
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture/model_run.hpp"

namespace {

using Changes = std::vector<std::pair<std::string, std::string>>;

std::string model_trace(const std::string& name) { return fixture::testdata("model/" + name); }

struct Case {
  const char* name;
  const char* program;
  int threads;
  Changes changes;      // of the shipped model<threads>.parms
  std::string refusal;  // the line of standard error that names the setting; "" for a run to its limit
  std::string trace = model_trace("int_branch.zt");  // one copy per thread
  const char* limit = "400";
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The table's pair 2 also asks for bit 1 clear, which pair 0's use sets
// while bit 0 is set: order bits 03 then match no pair.
const Changes kPair2Narrowed = {{"assign_num encode_lru[2].path 5", "assign_num encode_lru[2].path 7"}};
const std::string kPair2Refusal =
    "ERROR: encode_lru (block L1DCache) gives no way pair for the order bits 03, which a set's replacement word "
    "reaches; a full set with them would have no victim";

// One order bit per two pairs (pair i above pair j when set): 32 of the 64
// words match no pair, but none that the updates reach from 0.
const Changes kPairwiseOrder = {
    {"assign_num encode_lru[0].path 3", "assign_num encode_lru[0].path 7"},
    {"assign_num encode_lru[0].value 0", "assign_num encode_lru[0].value 7"},
    {"assign_num encode_lru[1].path 3", "assign_num encode_lru[1].path 25"},
    {"assign_num encode_lru[1].value 2", "assign_num encode_lru[1].value 24"},
    {"assign_num encode_lru[2].path 5", "assign_num encode_lru[2].path 42"},
    {"assign_num encode_lru[2].value 1", "assign_num encode_lru[2].value 32"},
    {"assign_num encode_lru[3].path 5", "assign_num encode_lru[3].path 52"},
    {"assign_num encode_lru[3].value 5", "assign_num encode_lru[3].value 0"},
};

Changes erat_trees(const std::string& sets, const std::string& assoc) {
  return {{"set_num kesk_erat_replacement_alg 0", "set_num kesk_erat_replacement_alg 3"},
          {"set_num erat_sets 0", "set_num erat_sets " + sets},
          {"set_num erat_assoc 0", "set_num erat_assoc " + assoc}};
}

const std::string kHitLoads = model_trace("hit_loads.zt");

std::string erat_refusal(const std::string& sets, const std::string& assoc) {
  return "ERROR: kesk_erat_replacement_alg 3 makes each of the 64 entries of a data-ERAT row the most recent in the "
         "node tree of class 0, which erat_sets " +
         sets + " and erat_assoc " + assoc + " do not give a leaf per entry; it needs erat_sets 1 and up and " +
         "erat_assoc 64 and up";
}

class ReplacementSetting : public testing::TestWithParam<Case> {};

TEST_P(ReplacementSetting, IsRefusedAtStartUpOrRuns) {
  const Case& c = GetParam();
  const std::vector<std::string> traces(c.threads, c.trace);
  const fixture::ModelDirectory dir;
  fixture::write_parms_replacing(dir, "edited.parms", c.changes, "model" + std::to_string(c.threads) + ".parms");
  fixture::RunControl control;
  control.timeout_seconds = 120;
  const fixture::ModelRun r =
      fixture::run_model(fixture::program(c.program), {traces, "edited.parms", {c.limit, "test"}}, dir, control);
  const std::vector<std::string> stops = {" get_dc_lru ", " make_mru .. no me x "};
  if (c.refusal.empty()) {
    fixture::expect_clean_end(r, stops, std::string(" trace ended on max inst ") + c.limit + " at time ");
    return;
  }
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(fixture::find_line(r.err, c.refusal).value_or("(none)"), c.refusal) << r.err;
  EXPECT_NE(r.err.find("FATAL INTERNAL ERROR: zel based time 0.000000."), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    WayPairTable, ReplacementSetting,
    testing::Values(Case{"narrowed_1t", "corvane.scroll.java", 1, kPair2Narrowed, kPair2Refusal},
                    Case{"narrowed_2t", "corvane.smt", 2, kPair2Narrowed, kPair2Refusal},
                    Case{"narrowed_8t", "corvane.smt8", 8, kPair2Narrowed, kPair2Refusal},
                    // The four-thread program chooses its victims by the ways' stamps.
                    Case{"narrowed_4t_unused", "corvane.smt4", 4, kPair2Narrowed, ""},
                    // Far enough for full sets, where the narrowed table stopped the run.
                    Case{"pairwise_order_1t", "corvane.scroll.java", 1, kPairwiseOrder, "",
                         fixture::program_trace("lz-10k.zt"), "9700"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    EratVictimTrees, ReplacementSetting,
    testing::Values(Case{"assoc32_4t", "corvane.smt4", 4, erat_trees("1", "32"), erat_refusal("1", "32"),
                         kHitLoads},
                    Case{"no_class_4t", "corvane.smt4", 4, erat_trees("0", "64"), erat_refusal("0", "64"),
                         kHitLoads},
                    // A leaf per entry: the ERAT writes of the run update the tree.
                    Case{"assoc64_4t", "corvane.smt4", 4, erat_trees("1", "64"), "", kHitLoads},
                    Case{"assoc128_4t", "corvane.smt4", 4, erat_trees("2", "128"), "", kHitLoads},
                    // The other programs do not use the rule.
                    Case{"assoc32_2t_unused", "corvane.smt", 2, erat_trees("1", "32"), "", kHitLoads},
                    Case{"assoc32_8t_unused", "corvane.smt8", 8, erat_trees("1", "32"), "", kHitLoads}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
