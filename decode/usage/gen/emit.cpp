#include "decode/usage/gen/emit.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "decode/usage/gen/resources.hpp"

namespace usagegen {

namespace {

std::uint32_t word3_bit(const char* name) { return resource_bits(name).at(0).bits; }

class Writer {
 public:
  explicit Writer(const std::string& path) : out_(std::fopen(path.c_str(), "w")), path_(path) {
    if (!out_) {
      std::fprintf(stderr, "%s: cannot write\n", path.c_str());
      std::exit(1);
    }
  }
  ~Writer() {
    if (std::fclose(out_) != 0) {
      std::fprintf(stderr, "%s: write failed\n", path_.c_str());
      std::exit(1);
    }
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  [[gnu::format(printf, 2, 3)]] void print(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vfprintf(out_, format, args);
    va_end(args);
  }

  // Prints the values as a list of `per_line` to a line.
  template <typename T>
  void list(const std::vector<T>& values, const char* format, std::size_t per_line) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      print("%s", i == 0 ? "\n    " : i % per_line ? ", " : ",\n    ");
      print(format, static_cast<unsigned>(values[i]));
    }
    print("\n");
  }

  void vector(const Vector& v, int& first_term) {
    print("{{");
    for (int w = 0; w < usage_tables::kWords; ++w) print("%s0x%xu", w ? ", " : "", v.fixed[w]);
    print("}, %d, %zu}", first_term, v.terms.size());
    first_term += static_cast<int>(v.terms.size());
  }

  void terms(const Vector& v) {
    for (const auto& t : v.terms)
      print("    {Op{%d}, %u, %u, 0x%x, %u, Guard{%d}, 0x%xu},\n", static_cast<int>(t.op), t.word, t.shift, t.mask,
            t.extra, static_cast<int>(t.guard), t.value);
  }

 private:
  std::FILE* out_;
  std::string path_;
};

}  // namespace

void emit(const RuleSet& rules, const std::string& path) {
  Writer out(path);
  out.print("// Generated from decode/usage/rules.txt by usage_gen. Do not edit.\n");
  out.print("#include \"decode/usage/rule_tables.hpp\"\n\nnamespace usage_tables {\n\n");

  out.print("const Rule rules[] = {\n");
  int first_term = 0;
  for (const auto& row : rules.rows) {
    out.print("    {");
    out.vector(row.read, first_term);
    out.print(", ");
    out.vector(row.written, first_term);
    out.print(", %d},\n", row.family);
  }
  out.print("};\nconst int rule_count = %zu;\n\n", rules.rows.size());

  out.print("const Term terms[] = {\n");
  for (const auto& row : rules.rows) {
    out.terms(row.read);
    out.terms(row.written);
  }
  out.print("    {},  // keeps the array non-empty\n};\n\n");

  out.print("const std::uint16_t rule_of[kIndexCount] = {");
  out.list(rules.rule_of, "%u", 20);
  out.print("};\n\n");

  out.print("const char* const family_names[] = {");
  for (const auto& name : rules.families) out.print("\"%s\", ", name.c_str());
  out.print("};\nconst int family_count = %zu;\n\n", rules.families.size());

  for (std::size_t t = 0; t < rules.tables.size(); ++t) {
    out.print("// %s\nstatic const std::uint32_t group_table_%zu[] = {", rules.tables[t].name.c_str(), t);
    out.list(rules.tables[t].entries, "0x%x", 16);
    out.print("};\n");
  }
  out.print("const std::uint32_t* const group_tables[] = {");
  for (std::size_t t = 0; t < rules.tables.size(); ++t) out.print("group_table_%zu, ", t);
  out.print("};\n\n");

  out.print("const std::uint32_t xer_bit = 0x%xu;\n", word3_bit("xer"));
  out.print("const std::uint32_t xer_fields_bits = 0x%xu;\n", all_xer_fields_bits());
  out.print("const std::uint32_t tb_bit = 0x%xu;\n", word3_bit("tb"));
  out.print("const std::uint32_t tbu_bit = 0x%xu;\n", word3_bit("tbu"));
  out.print("const int first_xer_field_code = %d;\n\n", first_xer_field_code());
  out.print("}  // namespace usage_tables\n");
}

}  // namespace usagegen
