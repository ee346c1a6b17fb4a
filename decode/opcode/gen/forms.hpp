// The instruction forms of the catalogue and the name shapes its entries use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/opcode/gen/statements.hpp"

namespace opcgen {

struct Form {
  std::string name;        // mnemonic of ISA type 0
  std::uint32_t word = 0;  // fixed word
  bool xo_entry = false;   // comes from a name=w+o+. entry
};

// One named member of a name shape, with the value its suffix adds to the word.
struct Member {
  std::string name;
  std::uint32_t added = 0;
  bool xo_entry = false;
};

// Expands "name", "name+.", "name+o+.", "base[a..b]" and "base[a..b by 2]";
// `suffix_adds` makes family members add their suffix value (the "+s" shape).
std::vector<Member> expand_shape(const Statement& at, std::string_view shape, bool suffix_adds);

// Forms 1 to 1889 from the form lines, in index order; element 0 stands for
// the unknown form.
std::vector<Form> expand_forms(const std::vector<Statement>& form_lines);

}  // namespace opcgen
