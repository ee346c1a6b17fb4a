// usage_gen <rules.txt> <output.cpp>: checks the register-usage rules and
// writes their tables.
#include <cstdio>

#include "decode/opcode/opcode.hpp"
#include "decode/usage/gen/emit.hpp"
#include "decode/usage/gen/rows.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: usage_gen <rules.txt> <output.cpp>\n");
    return 1;
  }
  opc_init();
  usagegen::emit(usagegen::read_rules(argv[1]), argv[2]);
  return 0;
}
