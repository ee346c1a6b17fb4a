#include "decode/usage/gen/emit.hpp"

#include <cstdarg>
#include <cstdlib>

#include "decode/usage/gen/resources.hpp"

namespace usagegen {

namespace {

std::uint32_t word3_bit(const char* name) { return resource_bits(name).at(0).bits; }

void print_vector(Writer& out, const Vector& v, int& first_term) {
  out.print("{{");
  for (int w = 0; w < usage_tables::kWords; ++w) out.print("%s0x%xu", w ? ", " : "", v.fixed[w]);
  out.print("}, %d, %zu}", first_term, v.terms.size());
  first_term += static_cast<int>(v.terms.size());
}

void print_terms(Writer& out, const Vector& v) {
  for (const auto& t : v.terms)
    out.print("    {Op{%d}, %u, %u, 0x%x, %u, Guard{%d}, 0x%xu},\n", static_cast<int>(t.op), t.word, t.shift, t.mask,
              t.extra, static_cast<int>(t.guard), t.value);
}

}  // namespace

Writer::Writer(const std::string& path) : out_(std::fopen(path.c_str(), "w")), path_(path) {
  if (!out_) {
    std::fprintf(stderr, "%s: cannot write\n", path.c_str());
    std::exit(1);
  }
}

Writer::~Writer() {
  if (std::fclose(out_) != 0) {
    std::fprintf(stderr, "%s: write failed\n", path_.c_str());
    std::exit(1);
  }
}

void Writer::print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(out_, format, args);
  va_end(args);
}

void emit_rules(Writer& out, const RuleSet& rules) {
  out.print("const Rule rules[] = {\n");
  int first_term = 0;
  for (const auto& row : rules.rows) {
    out.print("    {");
    print_vector(out, row.read, first_term);
    out.print(", ");
    print_vector(out, row.written, first_term);
    out.print(", %d},\n", row.family);
  }
  out.print("};\nconst int rule_count = %zu;\n\n", rules.rows.size());

  out.print("const Term terms[] = {\n");
  for (const auto& row : rules.rows) {
    print_terms(out, row.read);
    print_terms(out, row.written);
  }
  out.print("    {},  // keeps the array non-empty\n};\n\n");

  for (std::size_t t = 0; t < rules.tables.size(); ++t) {
    out.print("// %s\nstatic const std::uint32_t group_table_%zu[] = {", rules.tables[t].name.c_str(), t);
    out.list(rules.tables[t].entries, "0x%x", 16);
    out.print("};\n");
  }
  out.print("const std::uint32_t* const group_tables[] = {");
  for (std::size_t t = 0; t < rules.tables.size(); ++t) out.print("group_table_%zu, ", t);
  out.print("};\n\n");
}

void emit_map(Writer& out, const char* name, const RuleMap& map) {
  out.print("const std::uint16_t %s[kIndexCount] = {", name);
  out.list(map.rule_of, "%u", 20);
  out.print("};\n\n");
}

void emit(const RuleSet& rules, const std::string& path) {
  Writer out(path);
  out.print("// Generated from decode/usage/rules.txt by usage_gen. Do not edit.\n");
  out.print("#include \"decode/usage/rule_tables.hpp\"\n\nnamespace usage_tables {\n\n");
  emit_rules(out, rules);
  emit_map(out, "rule_of", rules.map);

  out.print("const char* const family_names[] = {");
  for (const auto& name : rules.families) out.print("\"%s\", ", name.c_str());
  out.print("};\nconst int family_count = %zu;\n\n", rules.families.size());

  out.print("const std::uint32_t xer_bit = 0x%xu;\n", word3_bit("xer"));
  out.print("const std::uint32_t xer_fields_bits = 0x%xu;\n", all_xer_fields_bits());
  out.print("const std::uint32_t tb_bit = 0x%xu;\n", word3_bit("tb"));
  out.print("const std::uint32_t tbu_bit = 0x%xu;\n", word3_bit("tbu"));
  out.print("const int first_xer_field_code = %d;\n\n", first_xer_field_code());
  out.print("}  // namespace usage_tables\n");
}

}  // namespace usagegen
