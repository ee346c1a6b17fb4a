// The rules of rules.txt, checked: every instruction index 1 to 1889 in
// exactly one row, every form and term known.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/usage/gen/terms.hpp"

namespace usagegen {

struct Row {
  int family;
  Vector read, written;
};

struct GroupTable {
  std::string name;
  std::vector<std::uint32_t> entries;  // by the value of its field
};

struct RuleSet {
  std::vector<std::string> families;  // family 0 holds only rule 0
  std::vector<Row> rows;              // row 0 is the empty rule of index 0
  std::vector<GroupTable> tables;
  std::vector<std::uint16_t> rule_of;  // by instruction index
};

// Reads and checks the file; stops the generator on the first fault. Needs
// opc_init.
RuleSet read_rules(const std::string& path);

}  // namespace usagegen
