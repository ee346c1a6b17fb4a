/*
 * Writes small architecture files, reads them with read_arch_file_hardc and checks the maps and
 * decode tables it fills, along with the text it sends to stderr. The maps are shared by the whole
 * process, and a second read shows the XER map starting again from its defaults. A file that
 * cannot be opened goes through the error log of the decode settings.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"
#include "decode/tables/decode_map.hpp"
#include "tests/decode/tables/map_text.hpp"

namespace {

using testing::HasSubstr;

// Gives a path prefix, not a directory. The reader appends "quorl.arch" to it, so the name "spr"
// leads to a file ending in "spr_quorl.arch", and each test can have its own file.
std::string arch_dir(const std::string& name, const std::vector<std::string>& lines) {
  const std::string dir = testing::TempDir() + name + "_";
  write_lines(name + "_quorl.arch", lines);
  return dir;
}

TEST(ArchFile, SprLinesXerAndCrMaps) {
  const std::string dir = arch_dir("spr", {"* comment line", "SPR LR, UNIT_BRU", "SPR CTR,UNIT_LSU",
                                           "SPR DAR", "SPR NOPE UNIT_FXU", "XER 1 2 3", "CR", "*", "BOGUS x y", "   "});
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_arch_file_hardc(dir.c_str(), 0), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  // The mapper is indexed by the translated number, not the SPR number: LR is SPR 8, which
  // spr_xlate turns into 300.
  EXPECT_EQ(spr_mapper()[300], 0x10000000u);
  EXPECT_EQ(spr_mapper()[301], 0x80000000u);
  // The unknown name NOPE still stores its unit, at entry 0.
  EXPECT_EQ(spr_mapper()[0], 0x40000000u);
  EXPECT_EQ(spr_mapper()[621], 0u);
  EXPECT_THAT(err, HasSubstr("[quillon] - WARNING: Building SPR mapper,SPR NOPE Unknown\n"));
  // A name that ends its line keeps the line feed: unknown, written at entry 0
  // before the next line's unknown name writes it again.
  EXPECT_THAT(err, HasSubstr("[quillon] - WARNING: Building SPR mapper,SPR DAR\n Unknown\n"
                             "[quillon] - WARNING: Building SPR mapper,Unit  Unknown\n"));
  EXPECT_THAT(err, HasSubstr("[quillon] - INFO: reading XER line XER 1 2 3\n"));
  // The line gives three values, which replace the first three entries; the others keep their
  // defaults.
  EXPECT_THAT(err, HasSubstr("[quillon] - INFO: XER Map = 1 2 3 401 401 400 402 600 600 600\n"));
  EXPECT_THAT(err, HasSubstr("[quillon] - INFO: Ignoring line CR\n \n"));
  EXPECT_THAT(err, HasSubstr("[quillon] - INFO: Ignoring line *\n \n"));
  EXPECT_THAT(err, HasSubstr("[quillon] - INFO: Ignoring line BOGUS x y\n\n"));
  // A star followed by text is skipped silently, whereas the lone star above is reported as
  // ignored.
  EXPECT_THAT(err, testing::Not(HasSubstr("comment line")));
  EXPECT_THAT(err, testing::Not(HasSubstr("INITIALIZED")));
  // The decode tables are initialised by a successful read.
  EXPECT_EQ(decode_slot(31, 7)->slot_flags, slot_flag::kEmpty);
  EXPECT_EQ(decode_slot(31, 7)->ext_opcode, 7);

  const std::string plain = arch_dir("plain", {"* only comments"});
  testing::internal::CaptureStderr();
  // With -1 as second argument the reader reports its progress; the read with 0 above must not.
  EXPECT_EQ(read_arch_file_hardc(plain.c_str(), -1), 0);
  const std::string progress = testing::internal::GetCapturedStderr();
  EXPECT_THAT(progress, HasSubstr("    Code 63 Table INITIALIZED\n    IOP Table INITIALIZED\n"));
  EXPECT_EQ(xer_map()[0], 600);  // afresh from the defaults
  EXPECT_EQ(cr_map()[7], 207);
}

TEST(ArchFile, MissingFileIsLoggedAndReturns13) {
  // With the limit on, the logged error could end the process before the call returns 13.
  decode::settings().run_error_limit_on = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(read_arch_file_hardc("/nonexistent/", 0), 13);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("[quillon] - ERROR: Architecture File Open Error on /nonexistent/quorl.arch!\n"));
}

TEST(SprXlate, Table) {
  // Several SPRs may share a number, as 0 and 1 share 400. The results for 8 and 9 are the mapper
  // entries that the LR and CTR lines fill, so both sides have to change together.
  const std::pair<int, int> cases[] = {{1, 400}, {0, 400}, {269, 651}, {268, 650}, {2, 699}, {1013, 649},
                                       {8, 300},  {9, 301}, {26, 624},  {272, 626}, {543, 648}, {256, 653}};
  for (auto [spr, number] : cases) EXPECT_EQ(spr_xlate(spr), number) << spr;
}

}  // namespace
