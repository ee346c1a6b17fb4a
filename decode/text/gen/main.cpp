// Build-time generator of the disassemblers' tables.
// Usage: text_gen <catalogue.txt> <encoding.txt> <resources.txt> <templates.txt> <output.cpp>
#include <cstdio>
#include <sstream>

#include "decode/opcode/gen/catalogue.hpp"
#include "decode/opcode/gen/statements.hpp"
#include "decode/text/gen/checks.hpp"
#include "decode/text/gen/emit.hpp"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr,
                 "usage: text_gen <catalogue.txt> <encoding.txt> <resources.txt> <templates.txt> <output.cpp>\n");
    return 1;
  }
  const auto catalogue = opcgen::build_catalogue(opcgen::read_statements(argv[1]), opcgen::read_statements(argv[2]),
                                                 opcgen::read_statements(argv[3]));
  const auto statements = opcgen::read_statements(argv[4]);
  const auto table = textgen::read_templates(statements, catalogue);
  textgen::check_encoder_layouts(table, catalogue);
  textgen::check_lengths(table, catalogue);
  textgen::check_expectations(table);
  std::ostringstream text;
  textgen::emit_tables(text, table);
  opcgen::write_file(argv[5], text.str());
  return 0;
}
