#include "decode/usage/gen/rows.hpp"

#include <algorithm>
#include <map>
#include <string_view>

#include "decode/opcode/gen/statements.hpp"
#include "decode/opcode/opcode.hpp"
#include "decode/usage/gen/form_rows.hpp"
#include "decode/usage/gen/resources.hpp"

namespace usagegen {

namespace {

using opcgen::fail;
using opcgen::Statement;

constexpr int kFpscrFields = 8;  // FPSCR fields selected by an 8-bit mask

// Reads the statements of one file into a rule set and one map of it.
class Reader {
 public:
  Reader(RuleSet& rules, RuleMap& map, bool overlay)
      : rules_(rules), map_(map), overlay_(overlay), forms_({"read", "write"}), partition_("row") {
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
    if (!overlay_) map_.rule_of = partition_.finish(path);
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
    const RowText text = forms_.read(s);
    for (const auto& [keyword, terms] : text.sections)
      for (const auto& term : terms)
        if (!add_term(term, tables_, keyword == "read" ? row.read : row.written)) fail(s, "unknown term: " + term);
    assign(s, text.indices, rule);
    rules_.rows.push_back(std::move(row));
  }

  // rules.txt gives every form one row; an overlay row takes over the rows of
  // its forms, each named in one overlay row at most.
  void assign(const Statement& s, const std::vector<int>& indices, std::uint16_t rule) {
    if (!overlay_) {
      partition_.assign(s, indices, rule);
      return;
    }
    for (const int index : indices) {
      if (map_.overlaid[index]) fail(s, std::string(opc_name(0, index)) + " is in two overlay rows");
      map_.rule_of[index] = rule;
      map_.overlaid[index] = true;
    }
  }

  RuleSet& rules_;
  RuleMap& map_;
  bool overlay_;
  int family_ = -1;
  FormRows forms_;
  Partition partition_;
  TableRefs tables_;
};

void read_file(const std::string& path, Reader& reader) {
  for (const auto& s : opcgen::read_statements(path)) reader.statement(s);
  reader.finish(path);
}

}  // namespace

RuleSet read_rules(const std::string& path) {
  RuleSet rules{{"none"}, {Row{}}, {}, {{}, std::vector<bool>(usage_tables::kIndexCount, false)}};
  Reader reader(rules, rules.map, false);
  read_file(path, reader);
  return rules;
}

void read_overlay(const std::string& path, RuleSet& rules, RuleMap& map) {
  Reader reader(rules, map, true);
  read_file(path, reader);
}

}  // namespace usagegen
