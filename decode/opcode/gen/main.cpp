// Build-time generator of the opcode library's constant tables.
// Usage: opcode_gen <catalogue.txt> <encoding.txt> <resources.txt> <output.cpp>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "decode/opcode/gen/catalogue.hpp"
#include "decode/opcode/gen/emit.hpp"
#include "decode/opcode/gen/statements.hpp"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: opcode_gen <catalogue.txt> <encoding.txt> <resources.txt> <output.cpp>\n");
    return 1;
  }
  const auto catalogue = opcgen::build_catalogue(opcgen::read_statements(argv[1]), opcgen::read_statements(argv[2]),
                                                 opcgen::read_statements(argv[3]));
  std::ostringstream text;
  opcgen::emit_tables(text, catalogue);
  std::ofstream out(argv[4]);
  out << text.str();
  if (!out.flush()) {
    std::fprintf(stderr, "%s: cannot write\n", argv[4]);
    return 1;
  }
  return 0;
}
