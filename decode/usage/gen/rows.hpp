// The rules of rules.txt, checked: every instruction index 1 to 1889 in
// exactly one row, every form and term known. Overlay files in the same
// syntax give some forms another rule for one function.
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
  TableField field;
  std::vector<std::uint32_t> entries;  // by the value of its field
  std::vector<std::uint32_t> fields;   // a mask table's groups of each FPSCR field
};

// The rule of every instruction index, and the indices an overlay gave theirs.
struct RuleMap {
  std::vector<std::uint16_t> rule_of;
  std::vector<bool> overlaid;
};

struct RuleSet {
  std::vector<std::string> families;  // family 0 holds only rule 0
  std::vector<Row> rows;              // row 0 is the empty rule of index 0
  std::vector<GroupTable> tables;
  RuleMap map;                        // the rules of rules.txt
};

// Reads and checks rules.txt; stops the generator on the first fault. Needs
// opc_init.
RuleSet read_rules(const std::string& path);

// Reads an overlay: its tables and rows join `rules`, and each of its rows
// takes over in `map` the forms it names. Stops the generator when a form is
// named twice in the overlays read into `map`, or a form, term or table is
// unknown.
void read_overlay(const std::string& path, RuleSet& rules, RuleMap& map);

}  // namespace usagegen
