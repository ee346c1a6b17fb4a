// Build-time generator of the opcode library's constant tables.
// Usage: opcode_gen <catalogue.txt> <encoding.txt> <resources.txt> <output.cpp>
#include <cstdio>
#include <sstream>

#include "decode/opcode/gen/catalogue.hpp"
#include "decode/opcode/gen/emit.hpp"
#include "decode/opcode/gen/statements.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: opcode_gen <catalogue.txt> <encoding.txt> <resources.txt> <output.cpp>\n");
    return 1;
  }
  // The builder takes catalogue, encoding and resources in that order, matching the command line.
  const auto catalogue = opcgen::build_catalogue(opcgen::read_statements(argv[1]), opcgen::read_statements(argv[2]),
                                                 opcgen::read_statements(argv[3]));
  // The tables are rendered in memory first, so a failure while reading or building exits before
  // the output file is opened and leaves an earlier one as it was.
  std::ostringstream text;
  opcgen::emit_tables(text, catalogue);
  opcgen::write_file(argv[4], text.str());
  return 0;
}
