// Writes generated sources of rule tables in the layout of rule_tables.hpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "decode/usage/gen/rows.hpp"

namespace usagegen {

// A generated source file; stops the generator when it cannot be written.
class Writer {
 public:
  explicit Writer(const std::string& path);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  [[gnu::format(printf, 2, 3)]] void print(const char* format, ...);

  // Prints the values as a list of `per_line` to a line.
  template <typename T>
  void list(const std::vector<T>& values, const char* format, std::size_t per_line) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      print("%s", i == 0 ? "\n    " : i % per_line ? ", " : ",\n    ");
      print(format, static_cast<unsigned>(values[i]));
    }
    print("\n");
  }

 private:
  std::FILE* out_;
  std::string path_;
};

// The rules, their terms and the status-group tables (rules, rule_count,
// terms, group_tables), in the namespace the caller has opened.
void emit_rules(Writer& out, const RuleSet& rules);

// One index-to-rule map, as `const std::uint16_t <name>[kIndexCount]`.
void emit_map(Writer& out, const char* name, const RuleMap& map);

// The whole source of the register-usage tables (namespace usage_tables).
void emit(const RuleSet& rules, const std::string& path);

}  // namespace usagegen
