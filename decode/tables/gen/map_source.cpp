/*
 * Turns the line-based rule text into the `MapSource` that the generator works from. Each line
 * loses its `#` comment, is split at white space and is handled by its first word. `+` and `iop`
 * lines attach to the rule or group read last, so the order of lines carries meaning. Bad input
 * ends the process through `fail`, so a caller never gets a partly parsed result.
 */
#include "decode/tables/gen/map_source.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mapgen {

void fail(const std::string& path, int line, const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, message.c_str());
  std::exit(1);
}

namespace {

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// Empty pieces are dropped: "a,,b" gives two globs, and "," alone gives none, so such a rule names
// no form.
std::vector<std::string> split_commas(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string p; std::getline(in, p, ',');)
    if (!p.empty()) parts.push_back(p);
  return parts;
}

std::uint32_t hex(const std::string& path, int line, const std::string& text) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (text.empty() || *end != '\0') fail(path, line, "not a hexadecimal number: " + text);
  return static_cast<std::uint32_t>(v);
}

// `from` must index an existing word; the word counts tested by the caller ensure it. For "form
// a,b U x y", `from` is 2: the unit is U and the items are x and y.
EntrySpec entry_of(const std::vector<std::string>& w, std::size_t from, int line) {
  EntrySpec e;
  e.line = line;
  e.unit = w[from];
  e.items.assign(w.begin() + static_cast<long>(from) + 1, w.end());
  return e;
}

}  // namespace

MapSource read_map_source(const std::string& path) {
  std::ifstream in(path);
  if (!in) fail(path, 0, "cannot open the map source");
  MapSource source;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    const std::vector<std::string> w = words_of(text.substr(0, text.find('#')));
    if (w.empty()) continue;
    const std::string& kind = w[0];
    if (kind == "form" && w.size() >= 3) {
      Rule r;
      r.line = line;
      r.globs = split_commas(w[1]);
      r.entries.push_back(entry_of(w, 2, line));
      // File order is precedence: the generator takes the first rule with a matching glob, so a
      // narrow glob must stand before a wider one.
      source.rules.push_back(r);
    } else if (kind == "entry" && w.size() >= 4) {
      Rule r;
      r.kind = Rule::Entry;
      r.line = line;
      r.arch_name = w[1];
      const std::size_t slash = w[2].find('/');
      if (slash == std::string::npos) fail(path, line, "entry pattern must be <match>/<mask>");
      r.match = hex(path, line, w[2].substr(0, slash));
      r.mask = hex(path, line, w[2].substr(slash + 1));
      r.entries.push_back(entry_of(w, 3, line));
      source.rules.push_back(r);
    } else if (kind == "skip" && w.size() == 2) {
      Rule r;
      r.kind = Rule::Skip;
      r.line = line;
      r.globs = split_commas(w[1]);
      source.rules.push_back(r);
    } else if (kind == "+" && w.size() >= 2) {
      if (source.rules.empty() || source.rules.back().kind == Rule::Skip) fail(path, line, "'+' without a form");
      source.rules.back().entries.push_back(entry_of(w, 1, line));
    } else if (kind == "group" && w.size() == 2) {
      source.groups.push_back({w[1], {}, line});
    } else if (kind == "iop" && w.size() >= 2) {
      if (source.groups.empty()) fail(path, line, "iop outside a group");
      // With just two words both iterators are the end, which gives an empty item list.
      source.groups.back().iops.push_back({w[1], {w.begin() + 2, w.end()}, line});
    } else {
      // A known first word with a wrong number of words also ends up here.
      fail(path, line, "unknown line: " + text);
    }
  }
  return source;
}

}  // namespace mapgen
