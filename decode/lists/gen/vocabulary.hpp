// The entry vocabulary of lists.txt: what each entry of a list row stores, and
// the most bytes it can store.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "decode/lists/list_tables.hpp"
#include "decode/usage/gen/terms.hpp"

namespace listgen {

// A status-group table of rules.txt, as lists of codes.
struct GroupTable {
  std::string name;
  usagegen::TableField field;
  std::vector<list_tables::Groups> values;  // by the value of its field
};

struct Context {
  std::vector<GroupTable> tables;
  int xer_field_count = 0;
};

struct Placed {
  list_tables::Entry entry;
  int span;  // the most bytes the entry stores
};

// The entry of that name; false when the name is unknown. Needs opc_init.
bool entry_of(std::string_view name, const Context& context, Placed& placed);

}  // namespace listgen
