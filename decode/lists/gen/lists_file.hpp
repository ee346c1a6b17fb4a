// The rows of lists.txt, checked: every instruction index 1 to 1889 in exactly
// one read row and one written row, every form and entry known, no list able
// to store more bytes than its buffer holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/lists/gen/vocabulary.hpp"
#include "decode/lists/list_tables.hpp"

namespace listgen {

// The lists of one kind; list 0 is the empty list of index 0.
struct Lists {
  std::vector<list_tables::List> lists;
  std::vector<std::uint16_t> list_of;  // by instruction index
};

struct ListSet {
  std::vector<list_tables::Entry> entries;
  Lists read, written;
  std::vector<GroupTable> tables;
  std::vector<std::uint8_t> xer_fields;
};

// Reads and checks lists.txt, with the status-group tables of rules.txt; stops
// the generator on the first fault. Needs opc_init.
ListSet read_lists(const std::string& lists_path, const std::string& rules_path);

}  // namespace listgen
