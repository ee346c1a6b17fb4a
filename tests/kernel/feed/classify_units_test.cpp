// What classify_units gives a record: the fixed-point kind of a single (not
// expanded) record, by primary and extended opcode, and the expansion kind of
// a cracked one.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"

namespace {

struct KindCase {
  const char* name;
  std::int64_t opcode, opcode_ext;
  std::int64_t fxu_type;
};

class FixedPointKindTest : public testing::TestWithParam<KindCase> {
 protected:
  void SetUp() override {
    kernel::run_parameters = kernel::RunParameters{};
    kernel::run_parameters.track_fxu_b2b = 1;
  }
  void TearDown() override { kernel::run_parameters = kernel::RunParameters{}; }
};

TEST_P(FixedPointKindTest, SingleRecord) {
  const KindCase& c = GetParam();
  auto rec = std::make_unique<instr_struct_type>();
  auto inst = std::make_unique<model::Inst_tag>();
  auto reader = std::make_unique<model::trace_read>();
  inst->etype = cls::kFxu;
  inst->opcode = c.opcode;
  inst->opcode_ext = c.opcode_ext;
  feed::Translation t{*rec, *inst, *reader, 0};
  feed::classify_units(t);
  EXPECT_EQ(inst->fxu_type, c.fxu_type);
}

// 1 simple, 2 rotate, 3 multiply, 4 divide, 5 mtspr, 6 extended opcode 122,
// 9 any other fixed-point record.
INSTANTIATE_TEST_SUITE_P(
    , FixedPointKindTest,
    testing::Values(KindCase{"addi", 14, 0, 1}, KindCase{"addi_other_extended_opcode", 14, 1, 9},
                    KindCase{"addic_any_extended_opcode", 12, 700, 1},
                    KindCase{"addic_extended_opcode_past_the_listed_range", 12, 1024, 1},
                    KindCase{"addic_negative_extended_opcode", 12, -1, 1}, KindCase{"add", 31, 266, 1},
                    KindCase{"mullw", 31, 235, 3}, KindCase{"mulli", 7, 0, 3}, KindCase{"rldicl", 30, 0, 2},
                    KindCase{"rldcl", 30, 8, 2}, KindCase{"rld_unlisted", 30, 4, 9},
                    KindCase{"sld_last_listed", 31, 986, 2}, KindCase{"popcnt_form", 31, 122, 6},
                    KindCase{"divw", 31, 491, 4}, KindCase{"mtspr", 31, 467, 5},
                    KindCase{"x_form_unlisted", 31, 1023, 9}, KindCase{"x_form_past_the_listed_range", 31, 1024, 9},
                    KindCase{"last_primary_opcode", 63, 0, 9}, KindCase{"primary_opcode_past_the_table", 64, 0, 9},
                    KindCase{"negative_primary_opcode", -1, 0, 9}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether the operations of a cracked instruction stay cracked (expand_type 2)
// or decode as microcoded (1), by four_way_cracked_milli and the operation
// count, in the two-thread build, whose dispatch group has three non-branch
// slots: a crack of four operations would never fit the group it opens.
struct CrackCase {
  const char* name;
  std::int64_t four_way_cracked_milli;
  std::int32_t operations;
  std::int64_t expand_type;
};

void PrintTo(const CrackCase& c, std::ostream* os) { *os << c.name; }

class CrackedExpansionTest : public testing::TestWithParam<CrackCase> {
 protected:
  void TearDown() override { kernel::run_parameters = kernel::RunParameters{}; }
};

TEST_P(CrackedExpansionTest, EveryOperationOfTheInstruction) {
  const CrackCase& c = GetParam();
  kernel::run_parameters = kernel::RunParameters{};
  kernel::run_parameters.four_way_cracked_milli = c.four_way_cracked_milli;
  auto rec = std::make_unique<instr_struct_type>();
  auto inst = std::make_unique<model::Inst_tag>();
  auto reader = std::make_unique<model::trace_read>();
  rec->flags = rec_flag::kCracked;
  rec->count = c.operations;
  feed::Translation t{*rec, *inst, *reader, 0};
  for (std::int32_t k = 1; k <= c.operations; ++k) {
    rec->sequence = k;
    feed::classify_units(t);
    EXPECT_EQ(inst->expand_type, c.expand_type) << "operation " << k;
    EXPECT_EQ(inst->expand_seq, k);
    EXPECT_EQ(inst->expand_max, c.operations);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , CrackedExpansionTest,
    testing::Values(CrackCase{"off_three_ops_fit", 0, 3, 2}, CrackCase{"off_four_ops_exceed_the_slots", 0, 4, 1},
                    CrackCase{"above_three_keeps_three", 1, 3, 2}, CrackCase{"above_three_takes_four", 1, 4, 1},
                    CrackCase{"above_two_keeps_two", 2, 2, 2}, CrackCase{"above_two_takes_three", 2, 3, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
