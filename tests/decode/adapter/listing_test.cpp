// The decode-entry listings and the Book4 listings over the shipped map.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "decode/adapter/listing.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/book4.hpp"
#include "tests/decode/adapter/adapter_fixture.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

// Checks the text that the listing functions print for decode entries and for the Book4 tables.
// The fixture loads the decode tables before each test, because the searches look entries up by
// opcode, image or mnemonic. Printed output is captured and mostly matched by substring, so
// unrelated lines may change without failing a test. The label test goes around the lookups and
// prints entries it fills in itself, while the Book4 listings are written to a temporary file and
// read back.
class Listings : public testing::Test {
 protected:
  void SetUp() override { load_tables_quietly(); }
};

TEST_F(Listings, CrackedGroupPrintsEveryEntryThatFitsTheImage) {
  testing::internal::CaptureStdout();
  // The first argument is the primary opcode of the image: 0x84640008 >> 26 = 33. Both iops of
  // lwzu are entries under that opcode, so one search prints two entries, each naming the
  // instruction and then the iop.
  image_search_and_print(33, 0, 0x84640008 /* lwzu 3,8(4) */, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("Printing entry for opcode= 33 extended= 0 -> lwzu and lupd\n"));
  EXPECT_THAT(out, HasSubstr("Printing entry for opcode= 33 extended= 0 -> lwzu and addi_upd\n"));
  EXPECT_THAT(out, HasSubstr("Uses units:LSU\nMulti: 0\nReads regs: - GPR_S1:RA/image[10:15] -\n"
                             "Write regs: - GPR_D1:RD/image[5:10] -\nFlags are: - SPLIT -\n"));
  testing::internal::CaptureStdout();
  // The last argument selects the label style: 0 names the field and its image bits, 1 decodes the
  // register from the image. For lwzu 3,8(4) RA becomes R4 and RD becomes R3.
  image_search_and_print(33, 0, 0x84640008, 1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Reads regs: - GPR_S1:R4 -\nWrite regs: - GPR_D1:R3 -"));
}

// Mode-0 labels of values forced odd or even: the field loses its last bit,
// but for the "h >= 32" codes of D1 and S1. The codes that give 32 or 33 by a
// hard-wired value show that constant.
TEST_F(Listings, ForcedOddOrEvenAndConstantLabels) {
  // Member pointers let one loop cover D1, S1, S2 and S3. The selector and the hard-wired value
  // are named separately, so they may belong to different operands, as in the S1 row with code 20,
  // which sets s2_hard.
  struct Case {
    std::int32_t DecodeEntry::*mux;
    int code;
    std::int32_t DecodeEntry::*hard;
    std::int32_t hard_value;
    const char* expected;
  };
  // In the constant rows the register depends on the code as well as the value: codes 22 and 36
  // add one, so 32 gives R33 and 31 gives R32, while code 16 of S2 adds 32, so 1 gives R33 and 0
  // gives R32.
  const Case cases[] = {
      {&DecodeEntry::mux_d1, 11, &DecodeEntry::d1_hard, 1, "GPR_D1:RD/1|image[5:9]|1 -"},
      {&DecodeEntry::mux_d1, 16, &DecodeEntry::d1_hard, 0, "GPR_D1:RD/image[5:9]|0 -"},
      {&DecodeEntry::mux_d1, 21, &DecodeEntry::d1_hard, 32, "GPR_D1:RD/1|image[5:10]|1 -"},
      {&DecodeEntry::mux_d1, 26, &DecodeEntry::d1_hard, 0, "GPR_D1:RD/image[5:10]|0 -"},
      {&DecodeEntry::mux_s1, 14, &DecodeEntry::s1_hard, 0, "GPR_S1:RB/image[15:19]|0 -"},
      {&DecodeEntry::mux_s1, 16, &DecodeEntry::s1_hard, 0, "GPR_S1:RA/image[10:14]|0 -"},
      {&DecodeEntry::mux_s1, 20, &DecodeEntry::s2_hard, 32, "GPR_S1:RB/1|image[15:19]|1 -"},
      {&DecodeEntry::mux_s1, 24, &DecodeEntry::s1_hard, 32, "GPR_S1:RB/1|image[15:20]|0 -"},
      {&DecodeEntry::mux_s1, 26, &DecodeEntry::s1_hard, 0, "GPR_S1:RA/image[10:15]|0 -"},
      {&DecodeEntry::mux_s1, 27, &DecodeEntry::s1_hard, 0, "GPR_S1:RD/image[5:10]|0 -"},
      {&DecodeEntry::mux_s2, 37, &DecodeEntry::s2_hard, 0, "GPR_S2:RD/image[5:9]|1 -"},
      {&DecodeEntry::mux_s2, 41, &DecodeEntry::s2_hard, 0, "GPR_S2:RA/image[10:14]|0 -"},
      {&DecodeEntry::mux_s3, 36, &DecodeEntry::s3_hard, 0, "GPR_S3:RD/image[5:9]|0 -"},
      {&DecodeEntry::mux_d1, 22, &DecodeEntry::d1_hard, 32, "GPR_D1:R33/hardcoded -"},
      {&DecodeEntry::mux_d1, 22, &DecodeEntry::d1_hard, 31, "GPR_D1:R32/hardcoded -"},
      {&DecodeEntry::mux_s2, 16, &DecodeEntry::s2_hard, 1, "GPR_S2:R33/hardcoded -"},
      {&DecodeEntry::mux_s2, 16, &DecodeEntry::s2_hard, 0, "GPR_S2:R32/hardcoded -"},
      {&DecodeEntry::mux_s2, 36, &DecodeEntry::s2_hard, 32, "GPR_S2:R33/hardcoded -"},
      {&DecodeEntry::mux_s2, 36, &DecodeEntry::s2_hard, 31, "GPR_S2:R32/hardcoded -"},
  };
  for (const Case& c : cases) {
    // A fresh entry for each case keeps the selector of one row from leaking into the next.
    DecodeEntry e;
    e.arch_name = e.iop_name = "form";
    // All four operands are enabled whichever one the case sets, so the output holds other labels
    // too and only a substring is compared.
    e.reg_use = 0x800 | 0x2000 | 0x4000 | 0x8000;  // GPR D1, S1, S2, S3
    // The member access c.mux binds tighter than the .* operator, so this writes the field of e
    // that the case points to.
    e.*c.mux = c.code;
    e.*c.hard = c.hard_value;
    testing::internal::CaptureStdout();
    print_entry(&e, 31, 0, 0, 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr(c.expected)) << c.code;
  }
}

TEST_F(Listings, MicrocodedFormPrintsBothTagPasses) {
  testing::internal::CaptureStdout();
  mnemonic_search_and_print("lmw");
  const std::string out = testing::internal::GetCapturedStdout();
  // No trace is involved here; the address 0x10000 is the one the listing itself shows for the
  // first iop.
  EXPECT_THAT(out, HasSubstr("\n--- UCODE EXPANSION TAGS 0 ---\n--------- NAME: lw\nIOP   :  1 \nACCESS: 1 \n"
                             "ADDR  : 0000000000010000 \nBYTES : 4\nMULTI : 0\nUNIT  : LSU \n"));
  EXPECT_THAT(out, HasSubstr("\n--- UCODE EXPANSION TAGS 1 ---\n"));
  EXPECT_THAT(out, HasSubstr("IOP   :  2 \n"));
}

TEST_F(Listings, MissingSlotsAndNames) {
  testing::internal::CaptureStdout();
  search_and_print(31, 1);
  // A missing opcode slot is reported on stdout but a missing mnemonic on stderr, hence the
  // different captures.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "31/1 was not found.\n");
  testing::internal::CaptureStderr();
  mnemonic_search_and_print("nosuchop");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "nosuchop was not found.\n");
  testing::internal::CaptureStdout();
  image_search_and_print(31, 371, 0x7C7A02E6 /* mftb of SPR 26 */, 0);
  // The search is made with extended opcode 371, but the entry printed is the mfspr one, 339.
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("opcode= 31 extended= 339 -> mfspr and mfspr\n"));
}

std::string listing(void (*write)(std::FILE*)) {
  std::FILE* f = std::tmpfile();
  write(f);
  // The stream must be rewound between writing and reading, or the loop would start at the end and
  // return nothing.
  std::rewind(f);
  std::string text;
  // c is an int so that EOF stays distinct from every byte value.
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

TEST_F(Listings, Book4) {
  const std::string ucode = listing(ucodeB4);
  // The row ends after eight lw names, although lmw can expand to as many as 32 loads.
  EXPECT_THAT(ucode, HasSubstr("                  lmw |            |lw lw lw lw lw lw lw lw \n"));
  EXPECT_THAT(ucode, HasSubstr("                 stmw |"));
  const std::string restr = listing(restrB4);
  EXPECT_THAT(restr, HasSubstr("                    b |            |            |       last |                      | b \n"));
  EXPECT_THAT(restr, HasSubstr("                 mfcr |      Split |      first |"));
  // The leading space makes this match the whole name in the right-aligned column.
  EXPECT_THAT(restr, Not(HasSubstr(" lmw |")));
  const std::string cracked = listing(crackB4);
  EXPECT_THAT(cracked, HasSubstr("                 lwzu |            |            |                      | lupd addi_upd \n"));
  EXPECT_THAT(cracked, HasSubstr("Tags Active"));
}

}  // namespace
