#include "decode/text/gen/vocabulary.hpp"

#include <algorithm>
#include <cstdio>

namespace textgen {

using opcgen::fail;
using opcgen::parse_number;
using opcgen::Statement;

namespace {

constexpr int kWordBits = 32;

// "a" or "a-b" in most-significant-first numbering, as a piece whose value
// bits start at `value_bit`.
Piece parse_bits(const Statement& at, const std::string& text, int value_bit) {
  const auto dash = text.find('-');
  const auto first = parse_number(at, text.substr(0, dash));
  const auto last = dash == std::string::npos ? first : parse_number(at, text.substr(dash + 1));
  if (first < 0 || last >= kWordBits || last < first) fail(at, "bad bit range '" + text + "'");
  return {kWordBits - 1 - int(last), int(last - first + 1), value_bit};
}

int conversion_count(const std::string& conversion) {
  return static_cast<int>(std::count(conversion.begin(), conversion.end(), '%'));
}

}  // namespace

int Field::width() const {
  int bits = 0;
  for (const Piece& p : pieces) bits = std::max(bits, p.value_bit + p.width);
  return bits;
}

std::int64_t Field::lowest() const { return is_signed ? -(std::int64_t{1} << (width() - 1)) * scale : 0; }

std::int64_t Field::highest() const {
  return ((std::int64_t{1} << (is_signed ? width() - 1 : width())) - 1) * scale;
}

std::vector<int> Field::word_bits() const {
  std::vector<int> bits(width(), -1);
  for (const Piece& p : pieces)
    for (int b = 0; b < p.width; ++b) bits[p.value_bit + b] = p.shift + b;
  return bits;
}

bool Vocabulary::statement(const Statement& s) {
  const std::string& keyword = s.head.at(0);
  if (keyword == "conversions" && !s.has_body) {
    for (std::size_t i = 1; i < s.head.size(); ++i) {
      const int count = conversion_count(s.head[i]);
      if (count < 1 || count > 2) fail(s, "a conversion prints one or two fields: " + s.head[i]);
      if (!conversions_.insert(s.head[i]).second) fail(s, "conversion declared twice: " + s.head[i]);
    }
    return true;
  }
  if (keyword != "field" || s.has_body) return false;
  if (s.head.size() < 3) fail(s, "expected 'field <name> <bits>... [text]'");
  Field field{s.head[1], {}, false, 1, false};
  for (std::size_t i = 2; i < s.head.size(); ++i) {
    if (s.head[i] == "text" && i + 1 == s.head.size()) {
      field.text = true;
    } else {
      field.pieces.push_back(parse_bits(s, s.head[i], field.width()));
    }
  }
  if (!named_.emplace(field.name, field).second) fail(s, "field declared twice: " + field.name);
  return true;
}

Field Vocabulary::field(const Statement& at, const std::string& text) const {
  if (const auto named = named_.find(text); named != named_.end()) return named->second;
  if (text.empty() || text[0] < '0' || text[0] > '9') fail(at, "unknown field '" + text + "'");
  Field field{text, {}, false, 1, false};
  std::string bits = text;
  if (const auto star = bits.find('*'); star != std::string::npos) {
    field.scale = static_cast<int>(parse_number(at, bits.substr(star + 1)));
    if (field.scale < 2) fail(at, "bad scale in '" + text + "'");
    bits.erase(star);
  }
  if (bits.ends_with('s')) {
    field.is_signed = true;
    bits.pop_back();
  }
  field.pieces.push_back(parse_bits(at, bits, 0));
  return field;
}

std::vector<Operand> Vocabulary::operands(const Statement& at, const std::string& text) const {
  std::vector<Operand> list;
  for (std::size_t start = 0; start <= text.size();) {
    auto end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string conversion = text.substr(start, end - start);
    if (!conversions_.contains(conversion)) fail(at, "undeclared conversion '" + conversion + "'");
    list.push_back({conversion, conversion_count(conversion)});
    start = end + 1;
  }
  return list;
}

int longest_operand_text(const std::vector<Operand>& operands, const std::vector<Field>& fields) {
  int length = static_cast<int>(operands.size()) - 1;  // the commas
  std::size_t next = 0;
  for (const Operand& operand : operands) {
    // Widths grow with the magnitude, so the widest rendering is at an end
    // of some field's range; a text field prints its number in decimal.
    std::string format = operand.conversion;
    if (const auto s = format.find("%s"); s != std::string::npos) format.replace(s, 2, "%d");
    int widest = 0;
    for (int ends = 0; ends < 1 << operand.fields; ++ends) {
      int value[2] = {};
      for (int k = 0; k < operand.fields; ++k) {
        const Field& f = fields.at(next + k);
        value[k] = static_cast<int>(ends >> k & 1 ? f.highest() : f.lowest());
      }
      char text[64];
      widest = std::max(widest, std::snprintf(text, sizeof text, format.c_str(), value[0], value[1]));
    }
    length += widest;
    next += operand.fields;
  }
  return length;
}

}  // namespace textgen
