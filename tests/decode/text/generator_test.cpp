// The generator stops the build on a faulty template file: each case changes
// the shipped file in one place and expects the generator's message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/temp_path.hpp"

namespace {

// An unreadable path does not throw here but gives an empty string, which is why the test asserts
// that the shipped file is not empty before it edits it.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The from text must occur in the shipped file, and message need only be a part of what the
// generator writes to stderr.
struct Fault {
  const char* what;
  const char* from;  // replaced once in the shipped file
  const char* to;
  const char* message;
};

// Each row breaks one rule, so the message names the cause: with "pairs 81" turned into "pairs
// 80", the generator still counts 81 and reports 80 as the expected total.
const Fault kFaults[] = {
    {"layout order unmarked", "16-20 unlike-encoder =2:", "16-20 =2:", "stsdi are not its encoder operands in their order"},
    {"marked but matching", "16-20 =4:\n    lswi", "16-20 unlike-encoder =4:\n    lswi",
     "lsdi is marked unlike-encoder but its fields are its encoder operands"},
    {"text too long", "XT XA XB 22-23 =32:", "XT XA XB 16-29s*4 =32:",
     "opc_dis_isa can print 40 characters for xxpermdi_00001 in ISA type 0, more than 35"},
    {"totals", "pairs 81", "pairs 80", "opc_dis_isa has 81 pairs, expected 80"},
    {"form without a template", "=3:\n    mtsri mtsrdin+.", ":\n    mtsrdin+.", "forms without a template: mtsri"},
    {"form with two templates", "=4:\n    rlmi+. rlwnm+.", ":\n    rlmi+. rlwnm+. rlwinm", "form with two templates: rlwinm"},
    {"conversion without a field", "\"cr%d,%d\" 6-8 16-19", "\"cr%d,%d\" 6-8", "conversion '%d' lacks a field"},
    {"number for a text", "\"r%d,%s\" 6-10 SPRTEXT", "\"r%d,%s\" 6-10 SPR", "field SPR does not fit conversion '%s'"},
    {"undeclared conversion", "\"cb%d\" 6-10", "\"crb%d\" 6-10", "undeclared conversion 'crb%d'"},
};

TEST(TextGenerator, StopsOnEachFault) {
  const std::string shipped = read_file("decode/text/templates.txt");
  ASSERT_FALSE(shipped.empty());
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.what);
    std::string text = shipped;
    // Only the first match is replaced. A template edit that removes the from text fails the
    // assertion and ends the test before the later faults run.
    const auto at = text.find(fault.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string(fault.from).size(), fault.to);
    const std::string templates = temp_path("templates.txt"), errors = temp_path("errors.txt"),
                      output = temp_path("tables.cpp");
    // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the generator opens it.
    std::ofstream(templates) << text;
    const std::string command = std::string("'") + TEXT_GEN +
                                "' decode/opcode/catalogue.txt decode/opcode/encoding.txt decode/opcode/resources.txt '" +
                                templates + "' '" + output + "' 2> '" + errors + "'";
    const int status = std::system(command.c_str());
    // The exit code has meaning only after a normal exit. Requiring exactly 1 also rules out the
    // shell's 127 for a command it cannot find.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(read_file(errors).find(fault.message), std::string::npos) << read_file(errors);
  }
}

}  // namespace
