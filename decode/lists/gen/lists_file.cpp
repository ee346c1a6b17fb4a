#include "decode/lists/gen/lists_file.hpp"

#include "decode/opcode/gen/statements.hpp"
#include "decode/usage/gen/form_rows.hpp"
#include "decode/usage/gen/resources.hpp"
#include "decode/usage/gen/rows.hpp"

namespace listgen {

namespace {

using list_tables::kReadBytes;
using list_tables::kWrittenBytes;
using opcgen::fail;
using opcgen::Statement;

constexpr const char* kRead = "read";
constexpr const char* kWrite = "write";
constexpr const char* kXerFields = "xer-fields";
constexpr const char* kFpscrGroups = "fpscr-groups";

class Reader {
 public:
  Reader() : forms_({kRead, kWrite}), read_rows_("read row"), written_rows_("written row") {
    set_.read.lists.push_back({});
    set_.written.lists.push_back({});
    // The register a VSX register overlays is code fp0 + x for all 64.
    if (usagegen::resource_code("v0") != usagegen::resource_code("fp0") + 32)
      fail({"resources.txt", 0, {}, {}, false}, "the VRs do not follow the FPRs");
  }

  // "xer-fields: <resources>" and "fpscr-groups: <resources>".
  void declaration(const Statement& s) {
    if (s.head.size() != 1 || !s.has_body) fail(s, "unknown statement");
    const bool xer = s.head[0] == kXerFields;
    if (!xer && s.head[0] != kFpscrGroups) fail(s, "unknown statement");
    std::vector<std::string>& names = xer ? xer_fields_ : fpscr_groups_;
    if (!names.empty()) fail(s, s.head[0] + " is given twice");
    names = opcgen::split_words(s.body);
    if (names.empty()) fail(s, s.head[0] + " names nothing");
    // In the usage vectors an XER field comes with xer, a status group with fpscr.
    const usagegen::Placed companion = usagegen::resource_bits(xer ? "xer" : "fpscr").at(0);
    for (const auto& name : names) {
      const auto placed = usagegen::resource_bits(name);
      if (placed.size() != 2 || placed[1].word != companion.word || placed[1].bits != companion.bits)
        fail(s, name + " is no " + (xer ? "XER field" : "status group"));
      if (xer) set_.xer_fields.push_back(static_cast<std::uint8_t>(usagegen::resource_code(name)));
    }
    if (!xer && names.size() > list_tables::kMaxGroups) fail(s, "too many status groups");
    if (!xer) groups_at_ = s;
  }

  // The status-group tables of rules.txt as code lists in fpscr-groups order.
  void load_tables(const std::string& lists_path, const std::string& rules_path) {
    if (xer_fields_.empty() || fpscr_groups_.empty())
      fail({lists_path, 0, {}, {}, false}, "xer-fields or fpscr-groups is missing");
    context_.xer_field_count = static_cast<int>(set_.xer_fields.size());
    for (const auto& table : usagegen::read_rules(rules_path).tables) {
      GroupTable converted{table.name, table.field, {}};
      for (std::uint32_t bits : table.entries) {
        list_tables::Groups groups{};
        for (const auto& name : fpscr_groups_) {
          const std::uint32_t bit = usagegen::resource_bits(name)[0].bits;
          if (!(bits & bit)) continue;
          groups.codes[groups.count++] = static_cast<std::uint8_t>(usagegen::resource_code(name));
          bits &= ~bit;
        }
        if (bits) fail(groups_at_, "table " + table.name + " of rules.txt has a group not listed here");
        converted.values.push_back(groups);
      }
      context_.tables.push_back(std::move(converted));
    }
  }

  // "row [=<count>]: <forms> read <entries>" or "... write <entries>".
  void row(const Statement& s) {
    const usagegen::RowText text = forms_.read(s);
    if (text.sections.size() != 1) fail(s, "a row gives one list, read or write");
    const auto& [keyword, names] = text.sections[0];
    const bool read = keyword == kRead;
    Lists& lists = read ? set_.read : set_.written;
    const int limit = read ? kReadBytes : kWrittenBytes;
    const list_tables::List list{static_cast<std::uint16_t>(set_.entries.size()),
                                 static_cast<std::uint16_t>(names.size())};
    int span = 0;
    for (const auto& name : names) {
      Placed placed{};
      if (!entry_of(name, context_, placed)) fail(s, "unknown entry: " + name);
      set_.entries.push_back(placed.entry);
      span += placed.span;
    }
    if (span > limit)
      fail(s, "the " + keyword + " list can store " + std::to_string(span) + " bytes, more than " +
                  std::to_string(limit));
    (read ? read_rows_ : written_rows_).assign(s, text.indices, static_cast<std::uint16_t>(lists.lists.size()));
    lists.lists.push_back(list);
  }

  ListSet finish(const std::string& path) {
    set_.read.list_of = read_rows_.finish(path);
    set_.written.list_of = written_rows_.finish(path);
    set_.tables = std::move(context_.tables);
    return std::move(set_);
  }

 private:
  ListSet set_;
  Context context_;
  usagegen::FormRows forms_;
  usagegen::Partition read_rows_, written_rows_;
  std::vector<std::string> xer_fields_, fpscr_groups_;
  Statement groups_at_;
};

}  // namespace

ListSet read_lists(const std::string& lists_path, const std::string& rules_path) {
  const auto statements = opcgen::read_statements(lists_path);
  Reader reader;
  for (const auto& s : statements)
    if (s.head.empty() || s.head[0] != "row") reader.declaration(s);
  reader.load_tables(lists_path, rules_path);
  for (const auto& s : statements)
    if (!s.head.empty() && s.head[0] == "row") reader.row(s);
  return reader.finish(lists_path);
}

}  // namespace listgen
