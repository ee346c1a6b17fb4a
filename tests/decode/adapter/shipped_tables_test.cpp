// The shipped decode.map and quorl.arch: they load cleanly and every form of
// the 64-bit instruction set finds an entry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "decode/adapter/decode.hpp"
#include "decode/adapter/expansion.hpp"
#include "decode/opcode/opcode.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"
#include "decode/tables/decode_map.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

void load_shipped_tables() {
  decode::Settings& s = decode::settings();
  if (s.tables_initialized) return;
  ASSERT_EQ(read_arch_file(0), 0);
  vosk_initmap();
  s.tables_initialized = true;
}

TEST(ShippedTables, LoadWithoutErrorOrWarning) {
  if (decode::settings().tables_initialized) GTEST_SKIP() << "loaded by an earlier test";
  testing::internal::CaptureStderr();
  load_shipped_tables();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("[quillon] - Calling READMAP for decode.map\n"));
  EXPECT_THAT(err, HasSubstr("[quillon] - Calling READTABLE for decode.map\n"));
  EXPECT_THAT(err, HasSubstr("[quillon] - INFO: XER Map = 600 600 600 401 401 400 402 600 600 600\n"));
  EXPECT_THAT(err, Not(HasSubstr("ERROR")));
  EXPECT_THAT(err, Not(HasSubstr("WARNING")));
  EXPECT_THAT(err, Not(HasSubstr("Ignoring")));
  EXPECT_EQ(spr_mapper()[300], 0x10000000u);
}

// Every form, with its operand fields 0 and with operands set, decodes to an
// entry of its own: none takes the undefined-instruction path, and every
// microcoded entry has its group.
TEST(ShippedTables, EveryFormOfThe64BitSetResolves) {
  load_shipped_tables();
  decode::Settings& s = decode::settings();
  s.undefined_ops_to_noops = true;
  const int undefined_before = s.undefined_op_count;
  auto rec = std::make_unique<instr_struct_type>();
  const std::int32_t operand_sets[][5] = {{0, 0, 0, 0, 0}, {3, 4, 5, 6, 7}, {31, 1, 30, 2, 1}};
  int forms = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (std::uint16_t i = 1; i < 1890; ++i) {
    if (!opc_is_in_ISA(1, i)) continue;
    ++forms;
    for (int variant = 0; variant < 4; ++variant) {
      // The last variant sets every register field, free in the entries' masks.
      const std::uint32_t word = variant < 3 ? opc_form_iword_from_index_and_operands(i, operand_sets[variant])
                                             : opc_form_iword_from_index_and_operands(i, operand_sets[0]) | 0x03FFF800;
      const int before = s.undefined_op_count;
      const DecodeEntry* e = decode_image(word, rec.get(), 0);
      EXPECT_EQ(s.undefined_op_count, before) << opc_name(1, i) << " " << std::hex << word;
      ASSERT_NE(e, nullptr);
      if (e->flags & form::kUcode) {
        std::string group = e->iop_name;
        for (char& c : group)
          if (c == '_') c = '.';
        EXPECT_NE(find_ucode_group(group.c_str()), nullptr) << e->iop_name;
      }
    }
  }
  const std::string out = testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(forms, 1686);
  EXPECT_EQ(s.undefined_op_count, undefined_before);
  EXPECT_THAT(out, Not(HasSubstr("not valid")));
  s.undefined_ops_to_noops = false;
}

TEST(ShippedTables, SpecialEntriesThePartsRelyOn) {
  load_shipped_tables();
  EXPECT_EQ(locate_op2(24, 0)->arch_name, "ori");
  auto rec = std::make_unique<instr_struct_type>();
  // mfspr of an SPR without an entry decodes as SPR 26 with the same RT.
  const DecodeEntry* e = decode_image(0x7C7002A6 /* mfspr 3, SPR 16 */, rec.get(), 0);
  EXPECT_EQ(e->arch_name, "mfspr");
  EXPECT_EQ(rec->iword, 0x7C7A02A6u);
  // mftb reads as mfspr.
  decode_image(0x7C6C42E6, rec.get(), 0);
  EXPECT_EQ(rec->ext_op, 339);
  EXPECT_EQ(rec->iword & 0x40, 0u);
  EXPECT_STREQ(decode_image(0x7C6103A6, rec.get(), 0)->arch_name.c_str(), "mtspr_xer");
  EXPECT_STREQ(decode_image(0x7C2004AC, rec.get(), 0)->iop_name.c_str(), "isync_lwsync");
  EXPECT_EQ(rec->iclass & (cls::kContext | cls::kExecute), cls::kContext | cls::kExecute);
  // or with RS = RB is the move; with RS != RB the next entry.
  EXPECT_EQ(decode_image(0x7C832378 /* or 3,4,4 */, rec.get(), 0)->iop_name, "mr");
  EXPECT_EQ(decode_image(0x7C832B78 /* or 3,4,5 */, rec.get(), 0)->iop_name, "or");
  // The one-field mtcrf with 0x2000; without it the microcoded form.
  decode_image(0x7C608120 /* mtcrf 0x08,3 */, rec.get(), adapter_flag::kOneFieldMtcrf);
  EXPECT_STREQ(rec->mnemonic, "mtocrf");
  decode_image(0x7C618120 /* mtcrf 0x18,3 */, rec.get(), adapter_flag::kOneFieldMtcrf);
  EXPECT_TRUE(rec->flags & rec_flag::kMicrocoded);
}

// A word's extended opcode is worked out on a fresh decode only; a decode kept
// from it hands out the same, whatever the record held before, including an
// extended opcode the decode rewrote (mftb reads as mfspr).
TEST(ShippedTables, AKeptDecodeGivesTheExtendedOpcodeOfAFreshOne) {
  load_shipped_tables();
  auto rec = std::make_unique<instr_struct_type>();
  const struct {
    std::uint32_t word;
    std::int32_t ext_op;
  } cases[] = {{0x7C642A14 /* add 3,4,5 */, 266}, {0x7C6C42E6 /* mftb */, 339}, {0x80640008 /* lwz 3,8(4) */, 0}};
  for (const auto& c : cases) {
    renew_decode_tables();  // the first decode below is a fresh one
    for (const char* decode : {"fresh", "kept"}) {
      rec->ext_op = -7;
      decode_image(c.word, rec.get(), 0);
      EXPECT_EQ(rec->ext_op, c.ext_op) << std::hex << c.word << " " << decode;
    }
  }
}

// Registers of the vector-scalar forms take their extension bits; record forms write their CR field.
TEST(ShippedTables, OperandsOfVectorScalarAndRecordForms) {
  load_shipped_tables();
  auto rec = std::make_unique<instr_struct_type>();
  decode_image(0xF0642907 /* xsadddp 35,36,37 */, rec.get(), 0);
  EXPECT_EQ(std::vector<int>(rec->dests, rec->dests + rec->num_dests), (std::vector<int>{135, 500}));
  EXPECT_EQ(std::vector<int>(rec->sources, rec->sources + rec->num_sources), (std::vector<int>{136, 137}));
  decode_image(0x7C642A15 /* add. 3,4,5 */, rec.get(), 0);
  EXPECT_EQ(std::vector<int>(rec->dests, rec->dests + rec->num_dests), (std::vector<int>{3, 200}));
  decode_image(0xFC64282A | 1 /* fadd. 3,4,5 */, rec.get(), 0);
  EXPECT_EQ(std::vector<int>(rec->dests, rec->dests + rec->num_dests), (std::vector<int>{103, 201, 500}));
  decode_image(0x80640008 /* lwz 3,8(4) */, rec.get(), 0);
  EXPECT_EQ(std::vector<int>(rec->sources, rec->sources + rec->num_sources), (std::vector<int>{4}));
  decode_image(0x80600008 /* lwz 3,8(0) */, rec.get(), 0);
  EXPECT_EQ(rec->num_sources, 0);
}

}  // namespace
