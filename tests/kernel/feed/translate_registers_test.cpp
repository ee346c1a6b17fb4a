// The register fields of a ring record: list position k of the adapter's
// sources and targets lands in field k, the traced values only on the first
// three sources, and positions past the lists name no register.
#include <gtest/gtest.h>

#include <memory>

#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"

namespace {

using model::Inst_tag;

class TranslateRegistersTest : public testing::Test {
 protected:
  void SetUp() override { kernel::run_parameters = kernel::RunParameters{}; }
  void TearDown() override { kernel::run_parameters = kernel::RunParameters{}; }

  // Translates `rec` into a record whose register fields all start at -1.
  void translate() {
    for (auto f : {&Inst_tag::reg_read_A, &Inst_tag::reg_read_B, &Inst_tag::reg_read_C, &Inst_tag::reg_read_D,
                   &Inst_tag::reg_read_E, &Inst_tag::reg_write_A, &Inst_tag::reg_write_B, &Inst_tag::reg_write_C,
                   &Inst_tag::reg_read_A_v, &Inst_tag::reg_read_A_d0, &Inst_tag::reg_read_A_d1,
                   &Inst_tag::reg_read_B_v, &Inst_tag::reg_read_B_d0, &Inst_tag::reg_read_B_d1,
                   &Inst_tag::reg_read_C_v, &Inst_tag::reg_read_C_d0, &Inst_tag::reg_read_C_d1})
      (*inst).*f = -1;
    feed::Translation t{*rec, *inst, *reader, 0};
    feed::translate_registers(t);
  }

  std::unique_ptr<instr_struct_type> rec = std::make_unique<instr_struct_type>();
  std::unique_ptr<Inst_tag> inst = std::make_unique<Inst_tag>();
  std::unique_ptr<model::trace_read> reader = std::make_unique<model::trace_read>();
};

TEST_F(TranslateRegistersTest, FullListsFillEveryField) {
  rec->num_sources = 5;
  rec->num_dests = 3;
  for (int k = 0; k < 5; ++k) rec->sources[k] = 10 + k;
  for (int k = 0; k < 3; ++k) rec->dests[k] = 20 + k;
  rec->source_valid[0] = 1;
  rec->source_values[0] = 0x0000000A0000000Bull;
  rec->source_valid[1] = 0;
  rec->source_values[1] = 0x1234;  // not valid: not taken
  rec->source_valid[2] = 1;
  rec->source_values[2] = 0xFFFFFFFF00000001ull;
  translate();
  EXPECT_EQ(inst->reg_read_A, 10);
  EXPECT_EQ(inst->reg_read_B, 11);
  EXPECT_EQ(inst->reg_read_C, 12);
  EXPECT_EQ(inst->reg_read_D, 13);
  EXPECT_EQ(inst->reg_read_E, 14);
  EXPECT_EQ(inst->reg_write_A, 20);
  EXPECT_EQ(inst->reg_write_B, 21);
  EXPECT_EQ(inst->reg_write_C, 22);
  EXPECT_EQ(inst->reg_read_A_v, 1);
  EXPECT_EQ(inst->reg_read_A_d0, 0xB);
  EXPECT_EQ(inst->reg_read_A_d1, 0xA);
  EXPECT_EQ(inst->reg_read_B_v, 0);
  EXPECT_EQ(inst->reg_read_B_d0, -1);
  EXPECT_EQ(inst->reg_read_B_d1, -1);
  EXPECT_EQ(inst->reg_read_C_v, 1);
  EXPECT_EQ(inst->reg_read_C_d0, 1);
  EXPECT_EQ(inst->reg_read_C_d1, 0xFFFFFFFF);
}

TEST_F(TranslateRegistersTest, PositionsPastShortListsNameNoRegister) {
  rec->num_sources = 1;
  rec->num_dests = 0;
  rec->sources[0] = 7;
  rec->sources[1] = 8;  // past the list
  rec->source_valid[1] = 1;
  translate();
  EXPECT_EQ(inst->reg_read_A, 7);
  for (auto f : {&Inst_tag::reg_read_B, &Inst_tag::reg_read_C, &Inst_tag::reg_read_D, &Inst_tag::reg_read_E,
                 &Inst_tag::reg_write_A, &Inst_tag::reg_write_B, &Inst_tag::reg_write_C})
    EXPECT_EQ((*inst).*f, feed::kNoRegister);
  EXPECT_EQ(inst->reg_read_A_v, 0);
  EXPECT_EQ(inst->reg_read_B_v, -1);  // a position past the list keeps its traced value fields
}

}  // namespace
