// Decode of a sample of compiled Power code shipped under testdata/.
#include <fstream>
#include <sstream>
#include <string>

#include "tests/decode/opcode/opcode_fixture.hpp"

namespace {

TEST_F(Opcode, DecodesEveryWordOfTheCompiledSample) {
  std::ifstream sample("testdata/opcode/power_sample.txt");
  ASSERT_TRUE(sample) << "run from the repository root";
  int words = 0;
  for (std::string line; std::getline(sample, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string word_text, mnemonic;
    fields >> word_text >> mnemonic;
    // The word is read as hexadecimal, and std::stoul throws on text that is no number, so a
    // malformed line fails the test.
    const auto word = static_cast<std::uint32_t>(std::stoul(word_text, nullptr, 16));
    EXPECT_STREQ(opc_name(0, opc_index(word)), mnemonic.c_str()) << line;
    ++words;
  }
  // A sample that is empty or holds only comments would pass the loop without checking anything.
  EXPECT_GT(words, 100);
}

}  // namespace
