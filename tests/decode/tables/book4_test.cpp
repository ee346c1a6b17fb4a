// The microcode listing over a small map of its own: a microcoded form whose
// group the map lacks, and a form that is microcoded only when misaligned.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "decode/settings/settings.hpp"
#include "decode/tables/book4.hpp"
#include "decode/tables/decode_map.hpp"
#include "tests/decode/tables/map_text.hpp"

namespace {

using testing::HasSubstr;

std::string ucode_listing() {
  std::FILE* f = std::tmpfile();
  ucodeB4(f);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

TEST(Book4, MissingGroupAndMisalignedForm) {
  init_decode_tables(false);
  Columns missing = Columns::form("010100--------------------------", "FXU,umissing,no_group");
  missing.at(40, "1");
  Columns misaligned = Columns::form("010101--------------------------", "LSU,lmisal,lwz");
  misaligned.at(39, "1");
  const std::string path = write_lines("book4.map", {missing.text, misaligned.text, "END"});
  readmap(path.c_str());
  readtable(path.c_str());
  decode::settings().tables_initialized = true;

  testing::internal::CaptureStderr();
  const std::string listing = ucode_listing();
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("Could not find no.group in ucode_table[] 2\n"));
  // The line of the form without its group, with an empty iop list.
  EXPECT_THAT(listing, HasSubstr("             umissing |            |\n"));
  EXPECT_THAT(listing, HasSubstr("               lmisal | Misaligned |lwz \n"));
}

}  // namespace
