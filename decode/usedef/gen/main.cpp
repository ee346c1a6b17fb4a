// usedef_gen <rules.txt> <xer_codes.txt> <use_def.txt> <full_use_def.txt>
// <output.cpp>: checks the rules and overlays of the combined use/def
// functions and writes their tables.
#include <cstdio>

#include "decode/opcode/opcode.hpp"
#include "decode/usage/gen/emit.hpp"
#include "decode/usedef/gen/rule_files.hpp"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: usedef_gen <rules.txt> <xer_codes.txt> <use_def.txt> <full_use_def.txt> <output.cpp>\n");
    return 1;
  }
  opc_init();
  const auto [rules, use_def, full] = usedefgen::read_use_def_rules({argv[1], argv[2], argv[3], argv[4]});

  usagegen::Writer out(argv[5]);
  out.print("// Generated from decode/usage/rules.txt and the overlays of decode/usedef by usedef_gen. Do not edit.\n");
  out.print("#include \"decode/usedef/rule_maps.hpp\"\n\nnamespace usedef_tables {\n\n");
  usagegen::emit_rules(out, rules);
  usagegen::emit_map(out, "use_def_rule_of", use_def);
  usagegen::emit_map(out, "full_rule_of", full);
  out.print("}  // namespace usedef_tables\n");
  return 0;
}
