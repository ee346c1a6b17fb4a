#include "decode/opcode/gen/catalogue.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <map>
#include <optional>

#include "decode/opcode/gen/selector.hpp"

namespace opcgen {
namespace {

constexpr int kIndexCount = 1890;

struct FormatDef {
  int value = 0;
  std::optional<Range> ext;  // bits of the fixed word holding the extended opcode
  int step = -1;             // decode-row step exponent, -1 for the field width
  Range operand_formats;
};

// "[default] <attribute> <value> [=<count>]".
struct Assignment {
  bool is_default = false;
  std::string attribute;
  std::string value;
  int expected = -1;
};

Assignment parse_assignment(const Statement& s) {
  Assignment a;
  std::size_t i = 0;
  if (s.head.size() > i && s.head[i] == "default") {
    a.is_default = true;
    ++i;
  }
  if (s.head.size() < i + 2 || s.head.size() > i + 3) fail(s, "expected '[default] <attribute> <value> [=<count>]'");
  a.attribute = s.head[i];
  a.value = s.head[i + 1];
  if (s.head.size() == i + 3) {
    if (!s.head[i + 2].starts_with('=')) fail(s, "expected '=<count>'");
    a.expected = static_cast<int>(parse_number(s, s.head[i + 2].substr(1)));
  }
  return a;
}

void check_count(const Statement& s, const IndexSet& set, int expected) {
  if (expected >= 0 && count(set) != expected)
    fail(s, "selects " + std::to_string(count(set)) + " forms, expected " + std::to_string(expected));
}

// One attribute: defaults give a base value, explicit statements override it
// and may not name an index twice.
class Attribute {
 public:
  explicit Attribute(int initial) : base_(kIndexCount, initial), value_(kIndexCount, 0), claimed_(kIndexCount, false) {}

  void apply(const Statement& s, const Selector& selector, const Assignment& a, int value) {
    IndexSet set(kIndexCount, true);
    set[0] = false;
    if (s.has_body) set = selector.select(s, s.body);
    check_count(s, set, a.expected);
    for (int i = 1; i < kIndexCount; ++i) {
      if (!set[i]) continue;
      if (a.is_default) {
        base_[i] = value;
      } else {
        if (claimed_[i]) fail(s, "form named twice for '" + a.attribute + "': index " + std::to_string(i));
        claimed_[i] = true;
        value_[i] = value;
      }
    }
  }

  std::vector<int> values() const {
    std::vector<int> out(kIndexCount, 0);
    for (int i = 1; i < kIndexCount; ++i) out[i] = claimed_[i] ? value_[i] : base_[i];
    return out;
  }
  bool claimed(int index) const { return claimed_[index]; }

 private:
  std::vector<int> base_, value_;
  std::vector<bool> claimed_;
};

bool is_form_line(const Statement& s) { return !s.head.empty() && std::isdigit(static_cast<unsigned char>(s.head[0][0])); }

std::map<std::string, FormatDef> read_format_defs(const std::vector<Statement>& statements) {
  std::map<std::string, FormatDef> defs;
  for (const auto& s : statements) {
    if (s.head.empty() || s.head[0] != "form") continue;
    FormatDef def;
    if (s.head.size() < 7 || s.head[3] != "ext") fail(s, "expected 'form <name> <value> ext <bits> [step <s>] opformat <range>'");
    def.value = static_cast<int>(parse_number(s, s.head[2]));
    if (s.head[4] != "none") def.ext = parse_range(s, s.head[4]);
    std::size_t i = 5;
    if (s.head[i] == "step") {
      def.step = static_cast<int>(parse_number(s, s.head.at(i + 1)));
      i += 2;
    }
    if (s.head.size() != i + 2 || s.head[i] != "opformat") fail(s, "expected 'opformat <range>'");
    def.operand_formats = parse_range(s, s.head[i + 1]);
    if (!defs.emplace(s.head[1], def).second) fail(s, "format defined twice");
  }
  return defs;
}

std::array<int, kIsaTypes> parse_membership(const Statement& s, int pattern) {
  std::array<int, kIsaTypes> entries{};
  for (int isa = 7; isa >= 0; --isa, pattern /= 10) {
    entries[isa] = pattern % 10;
    if (entries[isa] > 2) fail(s, "membership digits are 0, 1 or 2");
  }
  if (pattern != 0) fail(s, "membership pattern has eight digits");
  return entries;
}

// "names <isa>[,<isa>]: <name>=<alternative> ...", where a '*' on both sides
// carries the same text over.
void apply_alternative_names(const Statement& s, const Selector& selector, Catalogue& c) {
  std::vector<int> isas;
  for (std::size_t start = 0; start < s.head.at(1).size();) {
    auto end = s.head[1].find(',', start);
    if (end == std::string::npos) end = s.head[1].size();
    isas.push_back(static_cast<int>(parse_number(s, s.head[1].substr(start, end - start))));
    start = end + 1;
  }
  for (const auto& pair : split_words(s.body)) {
    const auto equals = pair.find('=');
    if (equals == std::string::npos) fail(s, "expected <name>=<alternative>: " + pair);
    const std::string from = pair.substr(0, equals);
    const std::string to = pair.substr(equals + 1);
    const auto star = from.find('*');
    std::vector<std::pair<int, std::string>> renames;
    if (star == std::string::npos) {
      renames.emplace_back(selector.index_of(s, from), to);
    } else {
      const auto to_star = to.find('*');
      if (to_star == std::string::npos) fail(s, "a '*' pattern needs a '*' alternative: " + pair);
      for (std::size_t i = 1; i < c.forms.size(); ++i) {
        const std::string& name = c.forms[i].name;
        if (!glob_match(from.c_str(), name.c_str())) continue;
        const std::string middle = name.substr(star, name.size() - (from.size() - 1));
        renames.emplace_back(static_cast<int>(i), to.substr(0, to_star) + middle + to.substr(to_star + 1));
      }
      if (renames.empty()) fail(s, "'" + from + "' selects no form");
    }
    for (const auto& [index, name] : renames)
      for (int isa : isas) {
        if (c.membership[index][isa] == 0) fail(s, c.forms[index].name + " is not a member of ISA type " + std::to_string(isa));
        c.names[index][isa] = name;
      }
  }
}

void fill_names(Catalogue& c) {
  c.names.assign(kIndexCount, {});
  c.names[0].fill("???");
  c.names[0][8].clear();
  for (int i = 1; i < kIndexCount; ++i)
    for (int isa = 0; isa < 8; ++isa) c.names[i][isa] = c.membership[i][isa] != 0 ? c.forms[i].name : "ILL";
}

int extended_opcode(const FormatDef& def, std::uint32_t word) {
  if (!def.ext) return -1;
  const auto width = def.ext->last - def.ext->first + 1;
  return static_cast<int>((word >> def.ext->first) & ((1u << width) - 1));
}

void build_decode_rows(Catalogue& c, const std::vector<FormatDef>& def_of, const IndexSet& extra, int extra_bit) {
  for (int i = 1; i < kIndexCount; ++i) {
    const std::uint32_t word = c.forms[i].word;
    const int primary = static_cast<int>(word >> 26);
    const int width = c.field_width[primary];
    const int step = def_of[i].step >= 0 ? def_of[i].step : width;
    const int first = static_cast<int>(word & ((1u << width) - 1));
    c.decode_rows.push_back({primary, step, first, i});
    if (extra[i]) c.decode_rows.push_back({primary, step, first | extra_bit, i});
  }
}

// "a" or "a-b": word bits a to b, counted from the least significant bit.
Range parse_bits(const Statement& s, const std::string& text) {
  const auto dash = text.find('-');
  const Range r = dash == std::string::npos
                      ? Range{parse_number(s, text), parse_number(s, text)}
                      : Range{parse_number(s, text.substr(0, dash)), parse_number(s, text.substr(dash + 1))};
  if (r.first < 0 || r.last > 31 || r.last < r.first) fail(s, "bad bit range '" + text + "'");
  return r;
}

std::uint32_t bit_range_mask(const Statement& s, const std::string& bits) {
  const Range r = parse_bits(s, bits);
  std::uint32_t mask = 0;
  for (auto b = r.first; b <= r.last; ++b) mask |= 1u << b;
  return mask;
}

void apply_legality(const Statement& s, const Selector& selector, Catalogue& c, std::vector<bool>& named) {
  static const std::map<std::string, std::uint32_t> kFields = {
      {"RT", 0x03e00000}, {"RA", 0x001f0000}, {"RB", 0x0000f800}, {"FRC", 0x000007c0}};
  std::uint32_t zero = 0;
  int checks = 0;
  for (std::size_t i = 1; i < s.head.size(); ++i) {
    const std::string& cond = s.head[i];
    if (cond == "RA!=0") {
      checks |= kLegalRaNonZero;
    } else if (cond == "RA!=RT") {
      checks |= kLegalRaNotRt;
    } else if (auto field = kFields.find(cond); field != kFields.end()) {
      zero |= field->second;
    } else if (cond.starts_with('b')) {
      zero |= bit_range_mask(s, cond.substr(1));
    } else {
      fail(s, "unknown condition '" + cond + "'");
    }
  }
  const IndexSet set = selector.select(s, s.body);
  for (int i = 1; i < kIndexCount; ++i) {
    if (!set[i]) continue;
    if (named[i]) fail(s, "form with two legality rows: " + c.forms[i].name);
    named[i] = true;
    c.legal_zero_bits[i] = zero;
    c.legal_checks[i] = checks;
  }
}

// "a-b" or "a-b>c-d[,...]".
OperandField parse_operand_field(const Statement& s, const std::string& text) {
  const auto bits = [&](const std::string& range) { return parse_bits(s, range); };
  OperandField field;
  if (text == "_") return field;
  for (std::size_t start = 0; start < text.size();) {
    auto end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    const auto arrow = piece.find('>');
    const Range to = bits(arrow == std::string::npos ? piece : piece.substr(arrow + 1));
    const Range from = arrow == std::string::npos ? Range{0, to.last - to.first} : bits(piece.substr(0, arrow));
    if (from.last - from.first != to.last - to.first) fail(s, "bit ranges of unequal width in '" + piece + "'");
    field.push_back({int(from.first), int(to.last - to.first + 1), int(to.first)});
    start = end + 1;
  }
  return field;
}

void apply_operands(const Statement& s, const Selector& selector, Catalogue& c, std::vector<bool>& named) {
  std::vector<std::string> fields(s.head.begin() + 1, s.head.end());
  int expected = -1;
  if (!fields.empty() && fields.back().starts_with('=')) {
    expected = static_cast<int>(parse_number(s, fields.back().substr(1)));
    fields.pop_back();
  }
  OperandLayout layout;
  if (!(fields.size() == 1 && fields[0] == "none"))
    for (const auto& field : fields) layout.push_back(parse_operand_field(s, field));
  if (layout.size() > 5) fail(s, "at most five operands");
  int id = 0;
  if (!layout.empty()) {
    id = static_cast<int>(c.layouts.size());
    c.layouts.push_back(layout);
  }
  const IndexSet set = selector.select(s, s.body);
  check_count(s, set, expected);
  for (int i = 1; i < kIndexCount; ++i) {
    if (!set[i]) continue;
    if (named[i]) fail(s, "form with two operand layouts: " + c.forms[i].name);
    named[i] = true;
    c.layout_of[i] = id;
  }
}

void read_encoding(const std::vector<Statement>& statements, const Selector& selector, Catalogue& c) {
  c.legal_zero_bits.assign(kIndexCount, 0);
  c.legal_checks.assign(kIndexCount, 0);
  c.layouts.assign(1, {});
  c.layout_of.assign(kIndexCount, 0);
  std::vector<bool> legal_named(kIndexCount, false);
  std::vector<bool> layout_named(kIndexCount, false);
  for (const auto& s : statements) {
    const std::string& keyword = s.head.at(0);
    if (keyword == "legal") {
      apply_legality(s, selector, c, legal_named);
    } else if (keyword == "operands") {
      apply_operands(s, selector, c, layout_named);
    } else if (keyword == "encode_start" && s.head.size() == 3) {
      c.encode_starts.emplace_back(selector.index_of(s, s.head[1]), static_cast<std::uint32_t>(parse_number(s, s.head[2])));
    } else {
      fail(s, "unknown statement '" + keyword + "'");
    }
  }
  for (int i = 1; i < kIndexCount; ++i)
    if (!layout_named[i]) fail(statements.back(), "form without an operand layout: " + c.forms[i].name);
}

void read_code_rows(const Statement& s, std::vector<CodeRow>& rows, int key_count) {
  if (s.head.size() != 3) fail(s, "expected '<keyword> <number>[..<last>] <code>'");
  const Range keys = parse_range(s, s.head[1]);
  if (keys.first < 0 || keys.last >= key_count) fail(s, "number outside 0.." + std::to_string(key_count - 1));
  const int code = static_cast<int>(parse_number(s, s.head[2]));
  for (auto key = keys.first; key <= keys.last; ++key) rows.push_back({int(key), code});
}

void read_resources(const std::vector<Statement>& statements, Catalogue& c) {
  for (const auto& s : statements) {
    const std::string& keyword = s.head.at(0);
    if (keyword == "spr") {
      read_code_rows(s, c.spr_codes, 1024);
    } else if (keyword == "xer") {
      read_code_rows(s, c.xer_codes, 32);
    } else if (keyword == "resource" && s.head.size() == 2) {
      const Range codes = parse_range(s, s.head[1]);
      const auto names = split_words(s.body);
      if (codes.first < 0 || codes.last > 255) fail(s, "resource codes are 0 to 255");
      if (codes.first != codes.last) {
        if (names.size() != 1) fail(s, "a code range takes one name pattern");
        c.resource_ranges.push_back({int(codes.first), int(codes.last), names[0]});
        continue;
      }
      int code = static_cast<int>(codes.first);
      for (const auto& name : names) {
        if (name.size() > 7 || code > 255) fail(s, "resource name too long or code above 255: " + name);
        c.resource_names.emplace_back(code++, name);
      }
    } else {
      fail(s, "unknown statement '" + keyword + "'");
    }
  }
}

}  // namespace

Catalogue build_catalogue(const std::vector<Statement>& catalogue, const std::vector<Statement>& encoding,
                          const std::vector<Statement>& resources) {
  Catalogue c;
  std::vector<Statement> form_lines;
  for (const auto& s : catalogue)
    if (is_form_line(s)) form_lines.push_back(s);
  c.forms = expand_forms(form_lines);
  if (c.forms.size() != kIndexCount)
    fail(form_lines.back(), "the catalogue has " + std::to_string(c.forms.size() - 1) + " forms, expected 1889");
  Selector selector(c.forms);

  const auto format_defs = read_format_defs(catalogue);
  std::map<std::string, int> format_values;
  for (const auto& [name, def] : format_defs) format_values[name] = def.value;

  // Formats first: other statements may select by format.
  Attribute formats(0);
  for (const auto& s : catalogue) {
    if (is_form_line(s) || (s.head[0] != "format" && !(s.head.size() > 1 && s.head[0] == "default" && s.head[1] == "format")))
      continue;
    const Assignment a = parse_assignment(s);
    const auto def = format_defs.find(a.value);
    if (def == format_defs.end()) fail(s, "unknown format '" + a.value + "'");
    formats.apply(s, selector, a, def->second.value);
  }
  c.format = formats.values();
  std::vector<FormatDef> def_of(kIndexCount);
  for (int i = 1; i < kIndexCount; ++i) {
    const auto def = std::find_if(format_defs.begin(), format_defs.end(),
                                  [&](const auto& entry) { return entry.second.value == c.format[i]; });
    if (def == format_defs.end()) fail(catalogue.back(), "form without a format: " + c.forms[i].name);
    def_of[i] = def->second;
  }
  selector.set_formats(format_values, c.format);
  c.format_values = format_values;

  Attribute member(0), dlength(0), type_class(0), float_flag(0), update(0), record(0), imul(0), idiv(0),
      category(0), operand_format(0);
  const std::map<std::string, Attribute*> attributes = {
      {"member", &member}, {"dlength", &dlength}, {"class", &type_class}, {"float", &float_flag},
      {"update", &update}, {"record", &record}, {"imul", &imul}, {"idiv", &idiv},
      {"category", &category}, {"opformat", &operand_format}};
  std::map<int, std::pair<int, int>> class_info;  // class -> memop kind, category
  std::vector<const Statement*> name_statements;
  IndexSet extra_rows(kIndexCount, false);
  int extra_bit = 0;
  for (const auto& s : catalogue) {
    if (is_form_line(s)) continue;
    const std::string& keyword = s.head[0] == "default" && s.head.size() > 1 ? s.head[1] : s.head[0];
    if (keyword == "form" || keyword == "format") continue;
    if (keyword == "width") {
      const int width = static_cast<int>(parse_number(s, s.head.at(1)));
      for (const auto& primary : split_words(s.body)) c.field_width.at(parse_number(s, primary)) = width;
    } else if (keyword == "extra_row") {
      const Assignment a = parse_assignment(s);
      extra_bit = static_cast<int>(parse_number(s, a.value));
      extra_rows = selector.select(s, s.body);
      check_count(s, extra_rows, a.expected);
    } else if (keyword == "names") {
      name_statements.push_back(&s);
    } else if (keyword == "classinfo") {
      if (s.head.size() != 6 || s.head[2] != "memop" || s.head[4] != "category")
        fail(s, "expected 'classinfo <class> memop <kind> category <category>'");
      class_info[int(parse_number(s, s.head[1]))] = {int(parse_number(s, s.head[3])), int(parse_number(s, s.head[5]))};
    } else if (const auto attribute = attributes.find(keyword); attribute != attributes.end()) {
      const Assignment a = parse_assignment(s);
      // Membership patterns are digit strings, read in decimal.
      const int value = keyword == "member" ? std::stoi(a.value, nullptr, 10) : static_cast<int>(parse_number(s, a.value));
      attribute->second->apply(s, selector, a, value);
    } else {
      fail(s, "unknown statement '" + keyword + "'");
    }
  }

  const auto patterns = member.values();
  c.membership.assign(kIndexCount, {});
  for (int i = 1; i < kIndexCount; ++i) c.membership[i] = parse_membership(catalogue.back(), patterns[i]);
  fill_names(c);
  for (const Statement* s : name_statements) apply_alternative_names(*s, selector, c);

  c.data_length = dlength.values();
  c.type_class = type_class.values();
  c.float_flag = float_flag.values();
  c.update_flag = update.values();
  c.record_flag = record.values();
  c.multiply_flag = imul.values();
  c.divide_flag = idiv.values();
  c.category = category.values();
  c.operand_format = operand_format.values();
  c.memop.assign(kIndexCount, 0);
  c.extended_op.assign(kIndexCount, -1);
  for (int i = 1; i < kIndexCount; ++i) {
    const auto info = class_info.find(c.type_class[i]);
    if (info == class_info.end() || std::popcount(unsigned(c.type_class[i])) != 1)
      fail(catalogue.back(), "type class without classinfo: " + c.forms[i].name);
    c.memop[i] = info->second.first;
    if (!category.claimed(i)) c.category[i] = info->second.second;
    const Range& range = def_of[i].operand_formats;
    if (!operand_format.claimed(i)) c.operand_format[i] = int(range.first);
    if (c.operand_format[i] < range.first || c.operand_format[i] > range.last)
      fail(catalogue.back(), "operand format outside its format's range: " + c.forms[i].name);
    c.extended_op[i] = extended_opcode(def_of[i], c.forms[i].word);
  }
  c.data_length[0] = c.type_class[0] = 0;
  build_decode_rows(c, def_of, extra_rows, extra_bit);

  read_encoding(encoding, selector, c);
  read_resources(resources, c);
  return c;
}

}  // namespace opcgen
