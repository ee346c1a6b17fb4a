#include "decode/usage/gen/rows.hpp"

#include <map>
#include <string_view>

#include "decode/opcode/gen/statements.hpp"
#include "decode/opcode/opcode.hpp"
#include "decode/usage/gen/resources.hpp"

namespace usagegen {

namespace {

using opcgen::fail;
using opcgen::Statement;

constexpr int kFirstIndex = 1;
constexpr int kLastIndex = usage_tables::kIndexCount - 1;
constexpr int kFpscrFields = 8;  // FPSCR fields selected by an 8-bit mask
constexpr std::uint16_t kNoRule = 0xffff;

class Reader {
 public:
  Reader() : rules_{{"none"}, {Row{}}, {}, std::vector<std::uint16_t>(usage_tables::kIndexCount, kNoRule)} {
    rules_.rule_of[0] = 0;
    for (int index = kFirstIndex; index <= kLastIndex; ++index) names_[opc_name(0, index)] = index;
  }

  void statement(const Statement& s) {
    const std::string& kind = s.head.at(0);
    if (kind == "family" && s.head.size() == 2 && !s.has_body)
      rules_.families.push_back(s.head[1]);
    else if (kind == "table" && s.has_body)
      table(s);
    else if (kind == "row" && s.has_body)
      row(s);
    else
      fail(s, "unknown statement");
  }

  RuleSet finish(const std::string& path) {
    std::string missing;
    for (int index = kFirstIndex; index <= kLastIndex; ++index)
      if (rules_.rule_of[index] == kNoRule) missing += std::string(" ") + opc_name(0, index);
    if (!missing.empty()) fail({path, 0, {}, {}, false}, "forms without a row:" + missing);
    return std::move(rules_);
  }

 private:
  // "table <name> <field> [mask]: <n>[..<m>] <groups>..."
  void table(const Statement& s) {
    TableField field{};
    if (s.head.size() < 3 || s.head.size() > 4 || !table_field(s.head[2], field)) fail(s, "bad table head");
    const bool by_mask = s.head.size() == 4;
    if (by_mask && s.head[3] != "mask") fail(s, "bad table head");
    std::vector<std::uint32_t> values(by_mask ? kFpscrFields : field.mask + 1u);
    opcgen::Range range{-1, -1};
    for (const auto& word : opcgen::split_words(s.body)) {
      if (word[0] >= '0' && word[0] <= '9') {
        range = opcgen::parse_range(s, word);
        if (range.last >= static_cast<std::int64_t>(values.size())) fail(s, "value out of range: " + word);
        continue;
      }
      const auto placed = resource_bits(word);
      if (range.first < 0 || placed.empty() || placed[0].word != 4) fail(s, "bad status group: " + word);
      for (auto v = range.first; v <= range.last; ++v) values[v] |= placed[0].bits;
    }
    GroupTable table{s.head[1], {}};
    if (by_mask) {
      table.entries.resize(field.mask + 1u);
      for (unsigned mask = 0; mask <= field.mask; ++mask)
        for (int f = 0; f < kFpscrFields; ++f)
          if (mask & (0x80u >> f)) table.entries[mask] |= values[f];
    } else {
      table.entries = std::move(values);
    }
    tables_[table.name] = {static_cast<int>(rules_.tables.size()), field};
    rules_.tables.push_back(std::move(table));
  }

  // "row [=<count>]: <forms> [read <terms>] [write <terms>]"
  void row(const Statement& s) {
    if (rules_.families.size() < 2) fail(s, "row before the first family");
    const auto rule = static_cast<std::uint16_t>(rules_.rows.size());
    Row row{static_cast<int>(rules_.families.size()) - 1, {}, {}};
    Vector* terms = nullptr;
    int forms = 0;
    for (const auto& word : opcgen::split_words(s.body)) {
      if (word == "read" || word == "write") {
        terms = word == "read" ? &row.read : &row.written;
      } else if (terms) {
        if (!add_term(word, tables_, *terms)) fail(s, "unknown term: " + word);
      } else {
        forms += select(s, word, rule);
      }
    }
    if (s.head.size() == 2) {
      const auto& count = s.head[1];
      if (count[0] != '=' || opcgen::parse_number(s, std::string_view(count).substr(1)) != forms)
        fail(s, "the row has " + std::to_string(forms) + " forms, not " + count.substr(1));
    } else if (s.head.size() != 1) {
      fail(s, "bad row head");
    }
    rules_.rows.push_back(std::move(row));
  }

  // Gives the named form, or every member of a "stem_*" family, the rule.
  int select(const Statement& s, const std::string& selector, std::uint16_t rule) {
    int count = 0;
    if (selector.size() > 2 && selector.ends_with("_*")) {
      const std::string_view stem(selector.data(), selector.size() - 1);
      for (const auto& [name, index] : names_)
        if (name.starts_with(stem) && name.size() > stem.size() &&
            name.find_first_not_of("01", stem.size()) == std::string::npos)
          count += assign(s, name, index, rule);
    } else if (const auto found = names_.find(selector); found != names_.end()) {
      count += assign(s, selector, found->second, rule);
    }
    if (count == 0) fail(s, "no form named " + selector);
    return count;
  }

  int assign(const Statement& s, const std::string& name, int index, std::uint16_t rule) {
    if (rules_.rule_of[index] != kNoRule) fail(s, name + " is in two rows");
    rules_.rule_of[index] = rule;
    return 1;
  }

  RuleSet rules_;
  std::map<std::string, int> names_;
  TableRefs tables_;
};

}  // namespace

RuleSet read_rules(const std::string& path) {
  Reader reader;
  for (const auto& s : opcgen::read_statements(path)) reader.statement(s);
  return reader.finish(path);
}

}  // namespace usagegen
