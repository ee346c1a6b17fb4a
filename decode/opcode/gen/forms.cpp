/*
 * Turns the form lines into the numbered list of instruction forms. expand_forms splits an entry
 * into name, word and optional tail, has expand_shape produce the member names with the amounts to
 * add, and appends one form per member. A form's position in the list is its instruction index, so
 * the order of lines, entries and members all counts. Selectors reuse expand_shape for the names
 * alone. Rejected input ends the program through fail.
 */
#include "decode/opcode/gen/forms.hpp"

#include <set>

namespace opcgen {
namespace {

// The size test is strict, so a bare "+." is no match and ends in expand_shape's bad-name failure.
bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() > tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::uint32_t parse_binary(const Statement& at, std::string_view digits) {
  std::uint32_t value = 0;
  for (char c : digits) {
    if (c != '0' && c != '1') fail(at, "bad binary suffix '" + std::string(digits) + "'");
    value = value * 2 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

std::string to_binary(std::uint32_t value, std::size_t width) {
  std::string digits(width, '0');
  for (std::size_t i = 0; i < width; ++i) digits[width - 1 - i] = static_cast<char>('0' + ((value >> i) & 1));
  return digits;
}

// "base[a..b]" or "base[a..b by 2]".
std::vector<Member> expand_family(const Statement& at, std::string_view shape, bool suffix_adds) {
  const auto open = shape.find('[');
  const auto dots = shape.find("..", open);
  const auto close = shape.find(']', open);
  // The ']' has to be the last character, so a family followed by "+." is rejected here.
  if (dots == std::string_view::npos || close != shape.size() - 1) fail(at, "bad family '" + std::string(shape) + "'");
  const std::string_view base = shape.substr(0, open);
  const std::string_view from = shape.substr(open + 1, dots - open - 1);
  std::string_view to = shape.substr(dots + 2, close - dots - 2);
  std::uint32_t step = 1;
  if (const auto by = to.find(" by "); by != std::string_view::npos) {
    step = static_cast<std::uint32_t>(parse_number(at, to.substr(by + 4)));
    to = to.substr(0, by);
  }
  // Equal digit counts give all members one suffix width, and a zero step would never end the loop
  // below.
  if (from.size() != to.size() || step == 0) fail(at, "bad family '" + std::string(shape) + "'");
  std::vector<Member> members;
  // The ends are binary but the step is an ordinary number: "x[000..100 by 2]" gives x000, x010
  // and x100, adding 0, 2 and 4 when suffix_adds is set.
  for (std::uint32_t v = parse_binary(at, from), last = parse_binary(at, to); v <= last; v += step)
    members.push_back({std::string(base) + to_binary(v, from.size()), suffix_adds ? v : 0, false});
  return members;
}

}  // namespace

std::vector<Member> expand_shape(const Statement& at, std::string_view shape, bool suffix_adds) {
  if (shape.find('[') != std::string_view::npos) return expand_family(at, shape, suffix_adds);
  // Tested before "+.", because a name ending in "+o+." also ends in "+." and would leave "+o" in
  // the name.
  if (ends_with(shape, "+o+.")) {
    const std::string name(shape.substr(0, shape.size() - 4));
    return {{name, 0, true}, {name + "o", 0x400, true}, {name + ".", 1, true}, {name + "o.", 0x401, true}};
  }
  if (ends_with(shape, "+.")) {
    const std::string name(shape.substr(0, shape.size() - 2));
    return {{name, 0, false}, {name + ".", 1, false}};
  }
  if (shape.empty() || shape.find('+') != std::string_view::npos) fail(at, "bad name '" + std::string(shape) + "'");
  return {{std::string(shape), 0, false}};
}

std::vector<Form> expand_forms(const std::vector<Statement>& form_lines) {
  std::vector<Form> forms(1);
  std::set<std::string> names;
  for (const auto& line : form_lines) {
    // The leading number is a check, not an assignment: after three forms the next line must start
    // with 4, so a dropped or added entry shows up at the following line.
    if (parse_number(line, line.head.at(0)) != static_cast<std::int64_t>(forms.size()))
      fail(line, "form line starts at index " + std::to_string(forms.size()));
    for (const auto& entry : split_words(line.body)) {
      const auto equals = entry.find('=');
      if (equals == std::string::npos) fail(line, "entry without '=': " + entry);
      std::string_view rest = std::string_view(entry).substr(equals + 1);
      std::string_view shape_tail;
      bool suffix_adds = false;
      if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        shape_tail = rest.substr(plus);
        rest = rest.substr(0, plus);
        suffix_adds = shape_tail == "+s";
        if (!suffix_adds && shape_tail != "+." && shape_tail != "+o+.") fail(line, "bad entry shape: " + entry);
      }
      const auto word = static_cast<std::uint32_t>(parse_number(line, rest));
      std::string shape = entry.substr(0, equals);
      // The "+." and "+o+." tails go back onto the name for expand_shape: "add=0x7c000214+o+."
      // gives add, addo, add. and addo. with words ending in 214, 614, 215 and 615.
      if (!suffix_adds) shape += shape_tail;
      for (auto& member : expand_shape(line, shape, suffix_adds)) {
        // Names stay unique across all lines, which lets Selector map a mnemonic to a single
        // index.
        if (!names.insert(member.name).second) fail(line, "mnemonic listed twice: " + member.name);
        forms.push_back({std::move(member.name), word + member.added, member.xo_entry});
      }
    }
  }
  return forms;
}

}  // namespace opcgen
