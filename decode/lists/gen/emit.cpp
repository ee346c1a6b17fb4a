#include "decode/lists/gen/emit.hpp"

#include "decode/usage/gen/emit.hpp"

namespace listgen {

namespace {

using usagegen::Writer;

void lists(Writer& out, const char* name, const Lists& lists) {
  out.print("const List %s_lists[] = {\n", name);
  for (const auto& list : lists.lists) out.print("    {%u, %u},\n", list.first, list.count);
  out.print("};\n\nconst std::uint16_t %s_list_of[kIndexCount] = {", name);
  out.list(lists.list_of, "%u", 20);
  out.print("};\n\n");
}

}  // namespace

void emit(const ListSet& set, const std::string& path) {
  Writer out(path);
  out.print("// Generated from decode/lists/lists.txt and decode/usage/rules.txt by lists_gen. Do not edit.\n");
  out.print("#include \"decode/lists/list_tables.hpp\"\n\nnamespace list_tables {\n\n");

  out.print("const Entry entries[] = {\n");
  for (const auto& e : set.entries)
    out.print("    {Op{%d}, %u, 0x%x, %u, %u, Cond{%d}},\n", static_cast<int>(e.op), e.shift, e.mask, e.code, e.extra,
              static_cast<int>(e.cond));
  out.print("};\n\n");
  lists(out, "read", set.read);
  lists(out, "written", set.written);

  for (std::size_t t = 0; t < set.tables.size(); ++t) {
    out.print("// %s\nstatic const Groups group_table_%zu[] = {\n", set.tables[t].name.c_str(), t);
    for (const auto& g : set.tables[t].values)
      out.print("    {%u, {%u, %u, %u, %u}},\n", g.count, g.codes[0], g.codes[1], g.codes[2], g.codes[3]);
    out.print("};\n");
  }
  out.print("const Groups* const group_tables[] = {");
  for (std::size_t t = 0; t < set.tables.size(); ++t) out.print("group_table_%zu, ", t);
  out.print("};\n\n");

  out.print("const std::uint8_t xer_field_codes[] = {");
  out.list(set.xer_fields, "%u", 20);
  out.print("};\nconst int xer_field_count = %zu;\n\n", set.xer_fields.size());
  out.print("}  // namespace list_tables\n");
}

}  // namespace listgen
