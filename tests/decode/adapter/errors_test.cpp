// Error paths of the adapter: odd addresses, undefined instructions, trace
// format errors, and expansions that do not fit the buffer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "decode/adapter/decode.hpp"
#include "decode/adapter/expansion.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"
#include "decode/tables/decode_map.hpp"
#include "tests/decode/adapter/adapter_fixture.hpp"
#include "tests/decode/tables/map_text.hpp"
#include "tests/temp_path.hpp"

namespace {

using testing::HasSubstr;

TEST(Adapter, OddAddressIsLoggedAndRoundedDown) {
  zaravi_workload_handle_type* wh = open_trace("odd", {traced(0x7C642A14)}, 0x10001);
  auto rec = std::make_unique<instr_struct_type>();
  testing::internal::CaptureStderr();
  EXPECT_EQ(next_instruction(wh, rec.get(), 0x20, 0), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, HasSubstr("odd instruction address 0000000000010001 at"));
  EXPECT_THAT(err, HasSubstr("Fixed addr\n"));
  EXPECT_EQ(rec->iaddr, 0x10000u);
}

TEST(AdapterDeath, SecondLoggedErrorEndsTheRunUnderTheDefaultLimit) {
  zaravi_workload_handle_type* wh = open_trace("odd2", {traced(0x7C642A14), traced(0x7C642A14)}, 0x10001);
  EXPECT_EXIT(
      {
        decode::Settings& s = decode::settings();
        s.run_error_limit_on = true;
        s.error_count = 0;
        auto rec = std::make_unique<instr_struct_type>();
        next_instruction(wh, rec.get(), 0x20, 0);
        next_instruction(wh, rec.get(), 0x20, 0);
      },
      testing::ExitedWithCode(1), "Number of errors 2 exceeded error limit of 1, aborting run");
}

TEST(AdapterDeath, UndefinedInstructionEndsTheRun) {
  zaravi_workload_handle_type* wh = open_trace("undefined", {traced(0x00000000)});
  auto rec = std::make_unique<instr_struct_type>();
  EXPECT_EXIT(next_instruction(wh, rec.get(), 0x20, 0), testing::ExitedWithCode(1),
              "\\[locate_op\\] - Instruction opcode =    0 extended_op =    0 with image 00000000 not valid for this "
              "architecture -> exiting.");
}

TEST(Adapter, UndefinedInstructionBecomesTheNoop) {
  decode::settings().undefined_ops_to_noops = true;
  const std::vector<instr_struct_type> r = read_all(open_trace("tonop", {traced(0x00000000)}), 0x20);
  decode::settings().undefined_ops_to_noops = false;
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].iword, 0x60000000u);
  EXPECT_STREQ(r[0].mnemonic, "nop_ori");
}

TEST(AdapterDeath, TraceFormatErrorStopsTheRun) {
  // Set a reserved bit in the control word of the second record.
  const std::string path = write_trace("format", {traced(0x7C642A14), traced(0x7C642A14)});
  std::FILE* f = std::fopen(path.c_str(), "r+");
  ASSERT_NE(f, nullptr);
  std::fseek(f, -1, SEEK_END);
  std::fputc(0x04, f);
  std::fclose(f);
  zaravi_workload_handle_type* wh = open_workload(path);
  EXPECT_EXIT(
      {
        auto rec = std::make_unique<instr_struct_type>();
        for (int i = 0; i < 3; ++i) next_instruction(wh, rec.get(), 0x20, 0);
      },
      testing::ExitedWithCode(1), "trace format error");
}

// A map of its own in the child: a string load group without a load iop
// repeats through its loop start until the buffer bound ends it.
TEST(ExpansionDeath, RepeatWithoutEndIsCutAtTheBuffer) {
  EXPECT_EXIT(
      {
        const std::string path = temp_path("corvane_endless.map");
        std::FILE* f = std::fopen(path.c_str(), "w");
        std::string form(238, ' ');
        form.replace(0, 32, "011111---------------10000101010");
        form[40] = '1';
        form[224] = '0';
        std::fprintf(f, "%sLSU,lswx,endless\nEND\n", form.c_str());
        std::string iop(60, ' ');
        iop.replace(1, 1, "*");
        iop.replace(3, 7, "endless");
        iop.replace(21, 4, "move");
        iop.replace(39, 7, "0100000");
        std::fprintf(f, "%s\n", iop.c_str());
        std::string second(60, ' ');
        second.replace(21, 4, "more");
        second.replace(39, 7, "0100000");
        std::fprintf(f, "%s\n", second.c_str());
        std::fclose(f);
        init_decode_tables(false);
        readmap(path.c_str());
        readtable(path.c_str());
        instr_struct_type rec{};
        rec.iword = 0x7C64242A;  // lswx 3,4,4
        rec.op_code = 31;
        rec.ext_op = 533;
        rec.dlen = 8;
        rec.mnemonic = "endless";
        old_millicode(expansion_buffer(), &rec, 0);
        std::fprintf(stderr, "count %d\n", expansion_buffer()[0].count);
        std::fflush(stderr);
        // The tables of the parent are dropped here: leave without the leak check.
        std::_Exit(expansion_buffer()[0].count == kMaxIops ? 0 : 2);
      },
      testing::ExitedWithCode(0), "makes more than 99 iops(.|\n)*count 99");
}

// The iop names that crack makes for the image.
std::string cracked_names(std::uint32_t image, int tags) {
  instr_struct_type rec{};
  rec.iword = image;
  std::string names;
  instr_struct_type* list = crack(&rec, tags);
  for (instr_struct_type* i = list; i; i = i->next) names += std::string(i->mnemonic) + " ";
  return names;
}

// A map of its own in the child: a cracked group with an RT=RB / RT!=RB pair
// and a tags-active member. After a skipped pair member only the pair test is
// made again, so the tags-active member behind it is taken even with tags off.
TEST(CrackingDeath, PairsAndTagModes) {
  EXPECT_EXIT(
      {
        const std::string pattern = "011111---------------01101111000";
        Columns first = Columns::form(pattern, "FXU,orx,first");
        first.at(33, "1");
        Columns eq = Columns::form(pattern, "FXU,orx,eq");
        eq.at(36, "1");
        Columns ne = Columns::form(pattern, "FXU,orx,ne");
        ne.at(36, "0");
        Columns tagged = Columns::form(pattern, "FXU,orx,tagged");
        tagged.at(42, "1");
        const std::string path = write_lines("pairs.map", {first.text, eq.text, ne.text, tagged.text, "END"});
        init_decode_tables(false);
        readmap(path.c_str());
        const std::uint32_t same = 0x7D004378;  // F1 = F2 = 2
        const std::uint32_t other = 0x7D002378;  // F1 = 2, F2 = 1
        std::fprintf(stderr, "[%s][%s][%s]\n", cracked_names(same, 0).c_str(), cracked_names(other, 0).c_str(),
                     cracked_names(same, 1).c_str());
        std::fflush(stderr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "\\[first eq tagged \\]\\[first ne \\]\\[first eq tagged \\]");
}

}  // namespace
