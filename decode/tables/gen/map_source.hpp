// The readable source of "decode.map": rules that give catalogue forms their
// unit, operands and flags, explicit entries, and the microcode groups.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mapgen {

// One decode map entry before layout: unit, names and "key=value" or flag items.
struct EntrySpec {
  std::string unit;
  std::vector<std::string> items;
  int line = 0;
};

struct Rule {
  enum Kind { Form, Entry, Skip } kind = Form;
  std::vector<std::string> globs;  // Form and Skip
  std::string arch_name;           // Entry
  std::uint32_t match = 0, mask = 0;
  std::vector<EntrySpec> entries;  // the first, then the further iops of a cracked form
  int line = 0;
};

struct IopSpec {
  std::string name;
  std::vector<std::string> items;
  int line = 0;
};

struct GroupSpec {
  std::string name;
  std::vector<IopSpec> iops;
  int line = 0;
};

struct MapSource {
  std::vector<Rule> rules;
  std::vector<GroupSpec> groups;
};

MapSource read_map_source(const std::string& path);

[[noreturn]] void fail(const std::string& path, int line, const std::string& message);

}  // namespace mapgen
