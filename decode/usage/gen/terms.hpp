// The term vocabulary of rules.txt: what each term of a read or write list
// adds to a vector rule.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "decode/usage/rule_tables.hpp"

namespace usagegen {

struct Vector {
  std::array<std::uint32_t, usage_tables::kWords> fixed{};
  std::vector<usage_tables::Term> terms;
};

// An instruction field that a status-group table is indexed by.
struct TableField {
  std::uint8_t shift;
  std::uint8_t mask;
};
// The field of that name (BT, BFA, BF, FLM); false when unknown.
bool table_field(std::string_view name, TableField& field);

// A status-group table of rules.txt: its number and the field it is indexed by.
struct TableRef {
  int number;
  TableField field;
};
using TableRefs = std::map<std::string, TableRef, std::less<>>;

// Adds the term to the vector; false when the term is unknown.
bool add_term(std::string_view term, const TableRefs& tables, Vector& vector);

}  // namespace usagegen
