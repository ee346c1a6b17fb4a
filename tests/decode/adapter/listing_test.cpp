// The decode-entry listings and the Book4 listings over the shipped map.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "decode/adapter/listing.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"
#include "decode/tables/book4.hpp"

namespace {

using testing::HasSubstr;
using testing::Not;

class Listings : public testing::Test {
 protected:
  void SetUp() override {
    decode::Settings& s = decode::settings();
    if (s.tables_initialized) return;
    testing::internal::CaptureStderr();
    read_arch_file(0);
    vosk_initmap();
    testing::internal::GetCapturedStderr();
    s.tables_initialized = true;
  }
};

TEST_F(Listings, CrackedGroupPrintsEveryEntryThatFitsTheImage) {
  testing::internal::CaptureStdout();
  image_search_and_print(33, 0, 0x84640008 /* lwzu 3,8(4) */, 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("Printing entry for opcode= 33 extended= 0 -> lwzu and lupd\n"));
  EXPECT_THAT(out, HasSubstr("Printing entry for opcode= 33 extended= 0 -> lwzu and addi_upd\n"));
  EXPECT_THAT(out, HasSubstr("Uses units:LSU\nMulti: 0\nReads regs: - GPR_S1:RA/image[10:15] -\n"
                             "Write regs: - GPR_D1:RD/image[5:10] -\nFlags are: - SPLIT -\n"));
  testing::internal::CaptureStdout();
  image_search_and_print(33, 0, 0x84640008, 1);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("Reads regs: - GPR_S1:R4 -\nWrite regs: - GPR_D1:R3 -"));
}

TEST_F(Listings, MicrocodedFormPrintsBothTagPasses) {
  testing::internal::CaptureStdout();
  mnemonic_search_and_print("lmw");
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, HasSubstr("\n--- UCODE EXPANSION TAGS 0 ---\n--------- NAME: lw\nIOP   :  1 \nACCESS: 1 \n"
                             "ADDR  : 0000000000010000 \nBYTES : 4\nMULTI : 0\nUNIT  : LSU \n"));
  EXPECT_THAT(out, HasSubstr("\n--- UCODE EXPANSION TAGS 1 ---\n"));
  EXPECT_THAT(out, HasSubstr("IOP   :  2 \n"));
}

TEST_F(Listings, MissingSlotsAndNames) {
  testing::internal::CaptureStdout();
  search_and_print(31, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "31/1 was not found.\n");
  testing::internal::CaptureStderr();
  mnemonic_search_and_print("nosuchop");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "nosuchop was not found.\n");
  testing::internal::CaptureStdout();
  image_search_and_print(31, 371, 0x7C7A02E6 /* mftb of SPR 26 */, 0);
  EXPECT_THAT(testing::internal::GetCapturedStdout(), HasSubstr("opcode= 31 extended= 339 -> mfspr and mfspr\n"));
}

std::string listing(void (*write)(std::FILE*)) {
  std::FILE* f = std::tmpfile();
  write(f);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

TEST_F(Listings, Book4) {
  const std::string ucode = listing(ucodeB4);
  EXPECT_THAT(ucode, HasSubstr("                  lmw |            |lw lw lw lw lw lw lw lw \n"));
  EXPECT_THAT(ucode, HasSubstr("                 stmw |"));
  const std::string restr = listing(restrB4);
  EXPECT_THAT(restr, HasSubstr("                    b |            |            |       last |                      | b \n"));
  EXPECT_THAT(restr, HasSubstr("                 mfcr |            |      first |"));
  EXPECT_THAT(restr, Not(HasSubstr(" lmw |")));
  const std::string cracked = listing(crackB4);
  EXPECT_THAT(cracked, HasSubstr("                 lwzu |            |            |                      | lupd addi_upd \n"));
  EXPECT_THAT(cracked, HasSubstr("Tags Active"));
}

}  // namespace
