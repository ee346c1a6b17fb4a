#include "decode/usage/gen/rows.hpp"

#include <algorithm>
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

// Reads the statements of one file into a rule set and one map of it.
class Reader {
 public:
  Reader(RuleSet& rules, RuleMap& map, bool overlay) : rules_(rules), map_(map), overlay_(overlay) {
    for (int index = kFirstIndex; index <= kLastIndex; ++index) names_[opc_name(0, index)] = index;
    for (std::size_t t = 0; t < rules_.tables.size(); ++t)
      tables_[rules_.tables[t].name] = {static_cast<int>(t), rules_.tables[t].field};
  }

  void statement(const Statement& s) {
    const std::string& kind = s.head.at(0);
    if (kind == "family" && s.head.size() == 2 && !s.has_body)
      family(s.head[1]);
    else if (kind == "table")
      table(s);
    else if (kind == "row" && s.has_body)
      row(s);
    else
      fail(s, "unknown statement");
  }

  void finish(const std::string& path) {
    if (overlay_) return;
    std::string missing;
    for (int index = kFirstIndex; index <= kLastIndex; ++index)
      if (map_.rule_of[index] == kNoRule) missing += std::string(" ") + opc_name(0, index);
    if (!missing.empty()) fail({path, 0, {}, {}, false}, "forms without a row:" + missing);
  }

 private:
  // A family named again in a later file is the same family.
  void family(const std::string& name) {
    const auto found = std::find(rules_.families.begin(), rules_.families.end(), name);
    family_ = static_cast<int>(found - rules_.families.begin());
    if (found == rules_.families.end()) rules_.families.push_back(name);
  }

  // "table <name> <field> [mask]: <n>[..<m>] <groups>..." or
  // "table <name> <field> from <mask table>", the groups of each FPSCR field
  // of the mask table by the value of the field.
  void table(const Statement& s) {
    GroupTable table{s.head.size() > 1 ? s.head[1] : "", {}, {}, {}};
    if (s.head.size() < 3 || s.head.size() > 4 + !s.has_body || !table_field(s.head[2], table.field))
      fail(s, "bad table head");
    if (tables_.contains(table.name)) fail(s, "table " + table.name + " is defined twice");
    if (s.has_body)
      fill(s, table);
    else
      copy_fields(s, table);
    tables_[table.name] = {static_cast<int>(rules_.tables.size()), table.field};
    rules_.tables.push_back(std::move(table));
  }

  void fill(const Statement& s, GroupTable& table) {
    const bool by_mask = s.head.size() == 4;
    if (by_mask && s.head[3] != "mask") fail(s, "bad table head");
    std::vector<std::uint32_t> values(by_mask ? kFpscrFields : table.field.mask + 1u);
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
    if (!by_mask) {
      table.entries = std::move(values);
      return;
    }
    table.entries.resize(table.field.mask + 1u);
    for (unsigned mask = 0; mask <= table.field.mask; ++mask)
      for (int f = 0; f < kFpscrFields; ++f)
        if (mask & (0x80u >> f)) table.entries[mask] |= values[f];
    table.fields = std::move(values);
  }

  void copy_fields(const Statement& s, GroupTable& table) {
    const auto source = s.head.size() == 5 && s.head[3] == "from" ? tables_.find(s.head[4]) : tables_.end();
    if (source == tables_.end() || rules_.tables[source->second.number].fields.empty())
      fail(s, "bad table head: \"from\" names no mask table");
    table.entries = rules_.tables[source->second.number].fields;
    if (table.entries.size() != table.field.mask + 1u) fail(s, "the field does not select an FPSCR field");
  }

  // "row [=<count>]: <forms> [read <terms>] [write <terms>]"
  void row(const Statement& s) {
    if (family_ < 0) fail(s, "row before the first family");
    const auto rule = static_cast<std::uint16_t>(rules_.rows.size());
    Row row{family_, {}, {}};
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
    if (overlay_ ? map_.overlaid[index] : map_.rule_of[index] != kNoRule)
      fail(s, name + (overlay_ ? " is in two overlay rows" : " is in two rows"));
    map_.rule_of[index] = rule;
    map_.overlaid[index] = overlay_;
    return 1;
  }

  RuleSet& rules_;
  RuleMap& map_;
  bool overlay_;
  int family_ = -1;
  std::map<std::string, int> names_;
  TableRefs tables_;
};

void read_file(const std::string& path, Reader& reader) {
  for (const auto& s : opcgen::read_statements(path)) reader.statement(s);
  reader.finish(path);
}

}  // namespace

RuleSet read_rules(const std::string& path) {
  RuleSet rules{{"none"},
                {Row{}},
                {},
                {std::vector<std::uint16_t>(usage_tables::kIndexCount, kNoRule),
                 std::vector<bool>(usage_tables::kIndexCount, false)}};
  rules.map.rule_of[0] = 0;
  Reader reader(rules, rules.map, false);
  read_file(path, reader);
  return rules;
}

void read_overlay(const std::string& path, RuleSet& rules, RuleMap& map) {
  Reader reader(rules, map, true);
  read_file(path, reader);
}

}  // namespace usagegen
