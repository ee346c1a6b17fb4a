/*
 * Evaluates selector text to a set of flags, one per instruction index. select splits the body
 * into words, term intersects the '&' parts of a word, and atom resolves a single part by index
 * range, primary opcode, shape, format, glob or name. Names work from construction on, but "fmt="
 * parts need set_formats to have run first. Sets have the size of the form list, and element 0
 * stays false.
 */
#include "decode/opcode/gen/selector.hpp"

#include <algorithm>

namespace opcgen {

bool glob_match(const char* pattern, const char* text) {
  if (*pattern == '\0') return *text == '\0';
  // A '*' first tries to match nothing, then takes one character and stays in place, so "l*x"
  // matches "lwzx" by backtracking.
  if (*pattern == '*') return glob_match(pattern + 1, text) || (*text != '\0' && glob_match(pattern, text + 1));
  if (*text == '\0') return false;
  return (*pattern == '?' || *pattern == *text) && glob_match(pattern + 1, text + 1);
}

int count(const IndexSet& set) { return static_cast<int>(std::count(set.begin(), set.end(), true)); }

// Only a reference to the forms is kept, so the list must outlive the selector.
Selector::Selector(const std::vector<Form>& forms) : forms_(forms) {
  for (std::size_t i = 1; i < forms.size(); ++i) index_of_name_[forms[i].name] = static_cast<int>(i);
}

// format_of is indexed by instruction index and has to cover the whole form list. Until this call
// format_values_ is empty, so a "fmt=" part fails before format_of_ is read.
void Selector::set_formats(const std::map<std::string, int>& format_values, const std::vector<int>& format_of) {
  format_values_ = format_values;
  format_of_ = format_of;
}

int Selector::index_of(const Statement& at, const std::string& name) const {
  const auto found = index_of_name_.find(name);
  if (found == index_of_name_.end()) fail(at, "unknown mnemonic '" + name + "'");
  return found->second;
}

IndexSet Selector::atom(const Statement& at, const std::string& text) const {
  IndexSet set(forms_.size(), false);
  const auto mark_if = [&](auto&& keep) {
    for (std::size_t i = 1; i < forms_.size(); ++i) set[i] = keep(i);
  };
  if (text.starts_with('#')) {
    const Range range = parse_range(at, text.substr(1));
    mark_if([&](std::size_t i) { return std::int64_t(i) >= range.first && std::int64_t(i) <= range.last; });
  } else if (text.starts_with("op=")) {
    const Range range = parse_range(at, text.substr(3));
    // The primary opcode is the top six bits of the word: 0x7c000214 gives 31.
    mark_if([&](std::size_t i) {
      const std::int64_t primary = forms_[i].word >> 26;
      return primary >= range.first && primary <= range.last;
    });
  } else if (text == "shape=+o+.") {
    mark_if([&](std::size_t i) { return forms_[i].xo_entry; });
  } else if (text.starts_with("fmt=")) {
    const auto found = format_values_.find(text.substr(4));
    if (found == format_values_.end()) fail(at, "unknown or not yet known format in '" + text + "'");
    mark_if([&](std::size_t i) { return format_of_[i] == found->second; });
  } else if (text.find_first_of("*?") != std::string::npos) {
    mark_if([&](std::size_t i) { return glob_match(text.c_str(), forms_[i].name.c_str()); });
  } else {
    // A plain name may carry a shape, so "add+o+." selects four forms, and each expanded name must
    // exist.
    for (const auto& member : expand_shape(at, text, false)) set[index_of(at, member.name)] = true;
  }
  // An atom that matches nothing is an error, which catches misspelt patterns. The check comes
  // before negation and intersection, so a whole term may still be empty.
  if (count(set) == 0) fail(at, "'" + text + "' selects no form");
  return set;
}

IndexSet Selector::term(const Statement& at, const std::string& text) const {
  IndexSet set(forms_.size(), true);
  set[0] = false;
  std::size_t start = 0;
  // The test is <= so that the empty part after a trailing '&' still reaches atom and is rejected.
  while (start <= text.size()) {
    auto end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    const bool negate = part.starts_with('!');
    const IndexSet selected = atom(at, negate ? part.substr(1) : part);
    // Keeps an index when its membership differs from the negation: "op=31&!*." leaves the opcode
    // 31 forms whose names do not end in a dot.
    for (std::size_t i = 1; i < set.size(); ++i) set[i] = set[i] && (selected[i] != negate);
    start = end + 1;
  }
  return set;
}

IndexSet Selector::select(const Statement& at, const std::string& body) const {
  IndexSet plus(forms_.size(), false);
  IndexSet minus(forms_.size(), false);
  for (const auto& word : split_words(body)) {
    const bool subtract = word.starts_with('-');
    const IndexSet selected = term(at, subtract ? word.substr(1) : word);
    IndexSet& into = subtract ? minus : plus;
    for (std::size_t i = 1; i < into.size(); ++i) into[i] = into[i] || selected[i];
  }
  // Subtracting after all words are read makes their order irrelevant. A body with only '-' terms,
  // or an empty one, gives an empty set.
  for (std::size_t i = 1; i < plus.size(); ++i) plus[i] = plus[i] && !minus[i];
  return plus;
}

}  // namespace opcgen
