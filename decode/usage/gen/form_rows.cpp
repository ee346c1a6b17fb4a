#include "decode/usage/gen/form_rows.hpp"

#include <algorithm>
#include <string_view>

#include "decode/opcode/opcode.hpp"
#include "decode/usage/rule_tables.hpp"

namespace usagegen {

namespace {

using opcgen::fail;
using opcgen::Statement;

constexpr int kFirstIndex = 1;
constexpr int kLastIndex = usage_tables::kIndexCount - 1;
constexpr std::uint16_t kNoRow = 0xffff;

}  // namespace

FormRows::FormRows(std::vector<std::string> keywords) : keywords_(std::move(keywords)) {
  for (int index = kFirstIndex; index <= kLastIndex; ++index) names_[opc_name(0, index)] = index;
}

RowText FormRows::read(const Statement& s) const {
  RowText row;
  for (auto& word : opcgen::split_words(s.body)) {
    if (std::find(keywords_.begin(), keywords_.end(), word) != keywords_.end())
      row.sections.emplace_back(std::move(word), std::vector<std::string>{});
    else if (!row.sections.empty())
      row.sections.back().second.push_back(std::move(word));
    else
      select(s, word, row.indices);
  }
  if (s.head.size() == 2) {
    const auto& count = s.head[1];
    if (count[0] != '=' || opcgen::parse_number(s, std::string_view(count).substr(1)) !=
                               static_cast<std::int64_t>(row.indices.size()))
      fail(s, "the row has " + std::to_string(row.indices.size()) + " forms, not " + count.substr(1));
  } else if (s.head.size() != 1) {
    fail(s, "bad row head");
  }
  return row;
}

void FormRows::select(const Statement& s, const std::string& selector, std::vector<int>& indices) const {
  const auto before = indices.size();
  if (selector.size() > 2 && selector.ends_with("_*")) {
    const std::string_view stem(selector.data(), selector.size() - 1);
    for (const auto& [name, index] : names_)
      if (name.starts_with(stem) && name.size() > stem.size() &&
          name.find_first_not_of("01", stem.size()) == std::string::npos)
        indices.push_back(index);
  } else if (const auto found = names_.find(selector); found != names_.end()) {
    indices.push_back(found->second);
  }
  if (indices.size() == before) fail(s, "no form named " + selector);
}

Partition::Partition(std::string noun) : noun_(std::move(noun)), row_of_(usage_tables::kIndexCount, kNoRow) {
  row_of_[0] = 0;
}

void Partition::assign(const Statement& s, const std::vector<int>& indices, std::uint16_t row) {
  for (const int index : indices) {
    if (row_of_[index] != kNoRow) fail(s, std::string(opc_name(0, index)) + " is in two " + noun_ + "s");
    row_of_[index] = row;
  }
}

std::vector<std::uint16_t> Partition::finish(const std::string& path) const {
  std::string missing;
  for (int index = kFirstIndex; index <= kLastIndex; ++index)
    if (row_of_[index] == kNoRow) missing += std::string(" ") + opc_name(0, index);
  if (!missing.empty()) fail({path, 0, {}, {}, false}, "forms without a " + noun_ + ":" + missing);
  return row_of_;
}

}  // namespace usagegen
