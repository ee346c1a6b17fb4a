// lists_gen <lists.txt> <rules.txt> <output.cpp>: checks the resource-list rows
// and writes their tables.
#include <cstdio>

#include "decode/lists/gen/emit.hpp"
#include "decode/lists/gen/lists_file.hpp"
#include "decode/opcode/opcode.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: lists_gen <lists.txt> <rules.txt> <output.cpp>\n");
    return 1;
  }
  opc_init();
  listgen::emit(listgen::read_lists(argv[1], argv[2]), argv[3]);
  return 0;
}
