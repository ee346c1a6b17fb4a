/*
 * Runs readmap and readtable on small map files written by the tests and checks what they leave in
 * the shared decode tables. Columns lays out one fixed-column line and write_lines puts the lines
 * into a scratch file. readmap loads the form lines up to END, readtable the iop groups that
 * follow it, and the lookups then read the result back by opcode or group name. The tables outlive
 * a single test, so those that count or walk a slot's entries need init_decode_tables first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode/settings/settings.hpp"
#include "decode/tables/decode_map.hpp"
#include "tests/decode/tables/map_text.hpp"

namespace {

// Primary 20, two forms in one opcode-table slot.
const std::string kOp20a = "010100-------------------------0";
// Differs from kOp20a in the last column alone, so bit 31 of the word decides which of the two
// forms fits.
const std::string kOp20b = "010100-------------------------1";

class MapReader : public testing::Test {
 protected:
  void SetUp() override { init_decode_tables(false); }
};

TEST_F(MapReader, FlagsNamesAndColumns) {
  // The pattern is primary 31, fifteen free columns, then 23 in ten bits and a 1 in the last
  // column. A word must carry all three parts to find this form.
  Columns flags = Columns::form("011111---------------0000010111" + std::string("1"), "LSUonly,lwzx.,ld_2nd");
  // These columns take a plain '1'. Those set after the loop hold wider values: 0101 from column
  // 46 reads as 5, 11 from column 75 as 3, and an '@' makes the digits decimal, so @33 is 33.
  for (int c : {33, 34, 35, 37, 38, 39, 40, 44, 51, 59, 67, 69, 71, 73, 80, 82, 84, 86, 95, 108, 223, 225, 226,
                227, 228, 229, 230, 231, 235, 236})
    flags.at(static_cast<std::size_t>(c), "1");
  flags.at(36, "0").at(42, "1").at(46, "0101").at(75, "11").at(99, "@33").at(121, "x").at(224, "B");
  flags.at(193, "@26").at(232, "d").at(233, "v").at(234, "6");
  Columns blank224 = Columns::form("011111---------------0000010110-", "VSTU,stx,st_2ndx");
  blank224.at(224, " ").at(121, "1");
  const std::string path = write_lines("flags.map", {"# a comment", ". a dot line", flags.text, blank224.text, "END"});
  readmap(path.c_str());

  // 0x2f is 23 << 1 with the last bit set, as the pattern asks; with 0x2e the fixed 1 in column 31
  // would not fit.
  DecodeEntry* e = locate_op(31, 23, 0x7c00002f);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->arch_name, "lwzx.");
  EXPECT_EQ(e->iop_name, "ld_2nd");
  EXPECT_EQ(e->unit, "LSUonly");
  EXPECT_EQ(e->lsu, 1);
  EXPECT_EQ(e->second, 1);
  EXPECT_EQ(e->flags, form::kRecordForm | form::kSplit | form::kBranch | form::kColumn35 | form::kRtNeRb |
                          form::kGroupStart | form::kGroupEnd | form::kMisaligned | form::kUcode |
                          form::kTagsActive | form::kRbPrev | form::kComplex | form::kSetsScoreB |
                          form::kChecksScoreB | form::kSerialized | form::kNop | form::kNoSlot | form::kStagen |
                          form::kFpStagen | form::kRaZeroIsZero);
  // Column 224 is a single base-36 digit, so 'B' is 11.
  EXPECT_EQ(e->multi, 11);
  EXPECT_EQ(e->cr_d_hard, 5);
  EXPECT_EQ(e->xer_d_hard, 3);
  EXPECT_EQ(e->d1_hard, 33);
  EXPECT_EQ(e->mux_d1, 26);
  // Column 121 holds 'x' in this form and '1' in the next one, and the '1' is what yields kGprS1.
  EXPECT_EQ(e->reg_use & use::kGprS1, 0u);
  EXPECT_EQ(e->reg_use, 0x1u | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000);
  EXPECT_EQ(e->type_flags, opnd::kDoubleP | opnd::kVector | opnd::k64Bit | opnd::k3Src | opnd::kNotAfterBranch);
  EXPECT_EQ(e->opcode, 31);
  EXPECT_EQ(e->ext_opcode, 23);

  DecodeEntry* v = locate_op(31, 22, 0x7c00002c);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->arch_name, "stx");
  EXPECT_EQ(v->lsu, 0);
  // The name st_2ndx gives no second mark, unlike ld_2nd above: letters after the 2nd make it a
  // different name.
  EXPECT_EQ(v->second, 0);
  // A blank column 224 reads as 0. kComplex is expected below although this form sets no columns
  // but 121 and 224 besides its pattern and names.
  EXPECT_EQ(v->multi, 0);
  EXPECT_TRUE(v->flags & form::kComplex);
  EXPECT_TRUE(v->flags & form::kVectorUnit);
  EXPECT_TRUE(v->reg_use & use::kGprS1);
  EXPECT_FALSE(v->flags & form::kRaZeroIsZero);
}

// The debug line shows the flag columns' flags: a vector unit's flag is not among them.
TEST_F(MapReader, DebugLineShowsTheFlagColumns) {
  Columns vector = Columns::form(kOp20a, "VSU,vform,vop");
  Columns fixed = Columns::form(kOp20b, "FXU,fform,fop");
  fixed.at(31, "1");
  const std::string path = write_lines("debug.map", {vector.text, fixed.text, "END"});
  // The setting is global, so it is switched on just for this read and off again before the
  // checks; left on, it would still be set for later tests.
  decode::settings().debug = true;
  testing::internal::CaptureStderr();
  readmap(path.c_str());
  const std::string err = testing::internal::GetCapturedStderr();
  decode::settings().debug = false;
  // The last number is the flags value. It is 0 here although unit VSU gives the entry
  // kVectorUnit, which the final check finds in the entry itself.
  EXPECT_THAT(err, testing::HasSubstr("arch_name vform, iop_name vop, unit VSU, 1 20:0        0\n"));
  EXPECT_THAT(err, testing::HasSubstr("arch_name fform, iop_name fop, unit FXU, 2 20:0        1\n"));
  EXPECT_TRUE(locate_op(20, 999, 0x50000000)->flags & form::kVectorUnit);
}

TEST_F(MapReader, SlotChainsInFileOrderAndEndLine) {
  const std::string path = write_lines(
      "chain.map", {Columns::form(kOp20a, "FXU,first,a").text, Columns::form(kOp20b, "FXU,second,b").text,
                    Columns::form("ENX---" + std::string(26, '-'), "FXU,enx,c").text, "END", Columns::form(kOp20a, "FXU,after,d").text});
  readmap(path.c_str());
  DecodeSlot* slot = decode_slot(20, 999);
  ASSERT_NE(slot, nullptr);
  // The form after END would have gone into this same slot, so a count of 2 also shows that
  // reading stopped at END.
  EXPECT_EQ(slot->count, 2);
  EXPECT_EQ(slot->slot_flags, slot_flag::kHoldsEntries);
  EXPECT_EQ(slot->first->arch_name, "first");
  EXPECT_EQ(slot->first->next->arch_name, "second");
  EXPECT_EQ(slot->first->next->next, nullptr);
  // The word ends in a 1 bit, which the first entry's pattern rules out, so the search moves on
  // along the chain.
  EXPECT_EQ(locate_op(20, 999, 0x50000001)->arch_name, "second");
  // "ENX" is a form line (its pattern reads as zeros): primary 0, IOP table slot 0.
  ASSERT_NE(locate_op2(0, 0), nullptr);
  EXPECT_EQ(locate_op2(0, 0)->arch_name, "enx");
}

// A slot's entries on lines apart, with another slot's between them, and on
// consecutive lines: each chain holds its own entries in file order.
TEST_F(MapReader, SlotChainsAcrossInterleavedLines) {
  const std::string kOp21 = "010101-------------------------0";
  const std::string path = write_lines(
      "interleaved.map", {Columns::form(kOp20a, "FXU,first,a").text, Columns::form(kOp21, "FXU,other,b").text,
                          Columns::form(kOp20b, "FXU,second,c").text, Columns::form(kOp20a, "FXU,third,d").text,
                          Columns::form(kOp21, "FXU,last,e").text, "END"});
  readmap(path.c_str());
  // Primary 20 has one slot whatever the extended opcode: 999 here and 0 in other tests reach the
  // same chain.
  const DecodeSlot* twenty = decode_slot(20, 999);
  const DecodeSlot* twenty_one = decode_slot(21, 999);
  ASSERT_NE(twenty, nullptr);
  ASSERT_NE(twenty_one, nullptr);
  std::vector<std::string> names[2];
  for (int k = 0; k < 2; ++k)
    for (const DecodeEntry* e = (k == 0 ? twenty : twenty_one)->first; e; e = e->next) names[k].push_back(e->arch_name);
  EXPECT_EQ(names[0], (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(names[1], (std::vector<std::string>{"other", "last"}));
  EXPECT_EQ(twenty->count, 3);
  EXPECT_EQ(twenty_one->count, 2);
}

TEST_F(MapReader, EarlierFittingEntryWins) {
  const std::string path =
      write_lines("wins.map", {Columns::form(kOp20a, "FXU,one,a").text, Columns::form("010100" + std::string(26, '-'), "FXU,two,b").text});
  readmap(path.c_str());
  // This word fits both patterns and the chain order decides. The next word ends in 1, which fits
  // the second pattern alone.
  EXPECT_EQ(locate_op(20, 0, 0x50000000)->arch_name, "one");
  EXPECT_EQ(locate_op(20, 0, 0x50000001)->arch_name, "two");
}

// The opcode columns: match bit 31 - i where column i is '1', mask bit where
// it is anything but '-', each group of eight columns alike.
TEST_F(MapReader, MatchAndMaskByColumn) {
  // The patterns all begin with 010100, so the four forms land in the slot of primary 20 and can
  // be checked by walking one chain in file order.
  const std::vector<std::string> patterns = {
      "0101001-0-1-0-11--00-1-0-10----1",  // every kind in every group of eight
      "010100" + std::string(26, '1'),     // all ones
      "010100" + std::string(26, '-'),     // all free
      "010100ENX1-?0 " + std::string(18, '1'),  // other characters: no match bit, a mask bit
  };
  std::vector<std::string> lines;
  for (const std::string& p : patterns) lines.push_back(Columns::form(p, "FXU,f,a").text);
  lines.push_back("END");
  readmap(write_lines("columns.map", lines).c_str());
  const DecodeSlot* slot = decode_slot(20, 999);
  ASSERT_NE(slot, nullptr);
  const DecodeEntry* e = slot->first;
  for (const std::string& p : patterns) {
    ASSERT_NE(e, nullptr) << p;
    // Works out the expected values one column at a time: a '1' in column 1 gives match and mask
    // bit 30, while a '?' in column 11 gives mask bit 20 and no match bit.
    std::uint32_t match = 0, mask = 0;
    for (int i = 0; i < 32; ++i) {
      if (p[static_cast<std::size_t>(i)] == '1') match |= 1u << (31 - i);
      if (p[static_cast<std::size_t>(i)] != '-') mask |= 1u << (31 - i);
    }
    EXPECT_EQ(e->match, match) << p;
    EXPECT_EQ(e->mask, mask) << p;
    e = e->next;
  }
  EXPECT_EQ(e, nullptr);
}

// A pattern that starts with '@' is a two-digit decimal match.
TEST_F(MapReader, DecimalMatchAfterAnAt) {
  readmap(write_lines("at.map", {Columns::form("@20" + std::string(29, '-'), "FXU,at,a").text, "END"}).c_str());
  // A match of 20 puts the form under primary 0 and extended opcode 20 >> 1, which is 10.
  const DecodeEntry* e = locate_op2(0, 10);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->arch_name, "at");
  EXPECT_EQ(e->match, 20u);
  // The mask still follows the columns: '@', '2' and '0' are three characters other than '-',
  // which sets the top three bits.
  EXPECT_EQ(e->mask, 0xE0000000u);
}

TEST(Lookups, MissingSlotsAndEmptySlots) {
  init_decode_tables(false);
  // locate_op2 answers null for an extended opcode past the table, where locate_op ends the
  // process. Slot 31/5 lies inside the table but has no entries, and there both return null.
  EXPECT_EQ(locate_op2(31, 1024), nullptr);
  EXPECT_EQ(locate_op2(31, 5), nullptr);
  EXPECT_EQ(locate_op(31, 5, 0), nullptr);
  EXPECT_EQ(decode_slot(68, 0), nullptr);
}

TEST(LookupsDeath, SlotOutsideItsTable) {
  EXPECT_EXIT(locate_op(31, 1024, 0), testing::ExitedWithCode(1),
              "\\[QUILLON\\] Locate_op returning BAD instruction #0! 31/1024");
}

TEST(MapReaderDeath, MissingFile) {
  // Neither reader reports a missing file to its caller: both print the path and exit with status
  // 1.
  EXPECT_EXIT(readmap("/nonexistent/decode.map"), testing::ExitedWithCode(1),
              "\\[readmap\\] - ERROR: Map file /nonexistent/decode.map Open Error!");
  EXPECT_EXIT(readtable("/nonexistent/decode.map"), testing::ExitedWithCode(1),
              "\\[readtable\\] - ERROR: Table file /nonexistent/decode.map Open Error!");
}

// An iop line: name at 21, route at 39, optional repeat number at 193.
std::string iop(const std::string& group, const std::string& name, const std::string& repeat = "") {
  // A width of 200 makes column 193 exist, so the line can be cut exactly there when a repeat
  // number follows.
  Columns c(200);
  c.at(3, group).at(21, name).at(39, "0010000");
  std::string line = c.text;
  // Stripping the blanks ends the line before column 193, so it has no repeat number at all and
  // the reader stores -1. The route digits stop the loop.
  if (repeat.empty()) {
    while (line.back() == ' ') line.pop_back();
  } else {
    line = line.substr(0, 193) + repeat;
  }
  return line;
}

std::string loop_line() {
  std::string h = iop("", "h");
  // A '*' in column 1 is the loop mark.
  h[1] = '*';
  return h;
}

TEST(UcodeReader, GroupsRepeatNumbersAndNames) {
  const std::string path = write_lines(
      "groups.map",
      {Columns::form(kOp20a, "FXU,x,y").text, "END", "# comment", iop("grp_three", "a"), iop("", "b", "3"),
       iop("", "c", "3"), iop("grp_open", "d"), iop("", "e", "3"), iop("", "f", "4"), iop("", "g", "0"),
       loop_line(), iop("next", "i", "0")});
  readtable(path.c_str());
  // Underscores in the file's group name become dots, so grp_three is looked up as grp.three.
  const UcodeGroup* three = find_ucode_group("grp.three");
  ASSERT_NE(three, nullptr);
  ASSERT_NE(three->first, nullptr);
  // The line of c repeats the 3 of b, which ends the group; the next line, d, then opens grp_open.
  const IopTemplate* c = three->first->next->next;
  EXPECT_EQ(c->name, "c");
  EXPECT_EQ(c->next, nullptr);
  EXPECT_EQ(c->tflags, tflag::kRepeats | tflag::kHasRepeat);
  EXPECT_EQ(three->first->repeat, -1);
  // The route column is binary: 0010000 is 16.
  EXPECT_EQ(three->first->route, 16);

  const UcodeGroup* open = find_ucode_group("grp.open");
  ASSERT_NE(open, nullptr);
  int n = 0;
  for (const IopTemplate* t = open->first; t; t = t->next) ++n;
  EXPECT_EQ(n, 4);  // d e f g: 3 then 4 keeps the group open, 0 ends it
  // After the group ends, the line with the loop mark opens a group without a name.
  const UcodeGroup* loop = find_ucode_group("");
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->first->name, "h");
  EXPECT_EQ(loop->first->tflags & tflag::kLoopStart, tflag::kLoopStart);
  // The line of i carries the group name next, yet joins the group that h opened: a name does not
  // start a new group while one is still open.
  EXPECT_EQ(loop->first->next->name, "i");
}

}  // namespace
