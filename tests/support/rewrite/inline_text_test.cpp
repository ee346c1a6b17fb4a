// A record's inline text: the disassembly of the word it was given, made when
// read, or the text set last.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/rewrite/inline_text.hpp"

namespace {

TEST(InlineText, AWordReadsAsTheFirst30CharactersOfItsDisassembly) {
  struct Case {
    std::uint32_t word;
    const char* text;
  };
  const Case cases[] = {
      {0x38A30001, "addi    R5,R3,1"},
      {0x10005F82, "opcode = 01 bit26=0  XOO = 192"},  // 31 characters, cut
      {0x4C000FFE, "?-19   0x4c000ffe"},               // a word the tables do not know
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    model::Inst_tag r{};
    rewrite::set_inline_text(r, "stale text of the slot before");
    rewrite::set_inline_word(r, c.word);
    EXPECT_STREQ(rewrite::inline_text(r).c_str(), c.text);
    const model::Inst_tag copy = r;
    EXPECT_STREQ(rewrite::inline_text(copy).c_str(), c.text);
  }
}

TEST(InlineText, TheTextSetLastIsTheOneRead) {
  model::Inst_tag r{};
  rewrite::set_inline_word(r, 0x38A30001);
  rewrite::set_inline_text(r, "insert");
  EXPECT_STREQ(rewrite::inline_text(r).c_str(), "insert");
  rewrite::set_inline_text(r, "");
  EXPECT_STREQ(rewrite::inline_text(r).c_str(), "");
  rewrite::set_inline_text(r, "0123456789012345678901234567890123");
  EXPECT_STREQ(rewrite::inline_text(r).c_str(), "012345678901234567890123456789");
}

TEST(InlineText, BytesWrittenInPlaceReadAsTheirFirst32) {
  model::Inst_tag r{};
  std::memset(r.ii_name, ' ', sizeof r.ii_name);
  std::memcpy(r.ii_name, "addi", 4);
  EXPECT_EQ(std::string(rewrite::inline_text(r).c_str()), "addi" + std::string(28, ' '));
}

}  // namespace
