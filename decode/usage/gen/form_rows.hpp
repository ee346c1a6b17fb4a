// The row statements of the instruction-form data files (rules.txt and the
// files written in its row syntax): "row [=<count>]: <forms> <section>
// <words>...", where forms are ISA type 0 mnemonics or "stem_*" for the
// members of a variant family (the stem, an underscore and binary digits),
// and "=<count>" checks the number of forms.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "decode/opcode/gen/statements.hpp"

namespace usagegen {

struct RowText {
  std::vector<int> indices;  // the instruction indices of its forms
  // Each section keyword of the row with the words after it, in row order.
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
};

class FormRows {
 public:
  // The words that start a section. Needs opc_init.
  explicit FormRows(std::vector<std::string> keywords);

  // Splits a row statement; stops the generator on a bad head, an unknown
  // form or a count that differs.
  RowText read(const opcgen::Statement& s) const;

 private:
  void select(const opcgen::Statement& s, const std::string& selector, std::vector<int>& indices) const;

  std::vector<std::string> keywords_;
  std::map<std::string, int> names_;
};

// Gives every instruction index 1 to 1889 exactly one row; index 0 keeps
// row 0. `noun` names the rows in the messages ("row", "read row").
class Partition {
 public:
  explicit Partition(std::string noun);

  // Stops the generator when an index already has a row.
  void assign(const opcgen::Statement& s, const std::vector<int>& indices, std::uint16_t row);
  // The row of each index; stops the generator when an index has none.
  std::vector<std::uint16_t> finish(const std::string& path) const;

 private:
  std::string noun_;
  std::vector<std::uint16_t> row_of_;
};

}  // namespace usagegen
