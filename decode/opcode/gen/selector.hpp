// Evaluates the selector lists of the data files to sets of instruction indices.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "decode/opcode/gen/forms.hpp"
#include "decode/opcode/gen/statements.hpp"

namespace opcgen {

using IndexSet = std::vector<bool>;  // by instruction index; index 0 is never selected

class Selector {
 public:
  explicit Selector(const std::vector<Form>& forms);

  // Makes "fmt=NAME" available once every form has its format.
  void set_formats(const std::map<std::string, int>& format_values, const std::vector<int>& format_of);

  // The union of the plain terms of `body` less the union of its '-' terms.
  IndexSet select(const Statement& at, const std::string& body) const;

  int index_of(const Statement& at, const std::string& name) const;

 private:
  IndexSet atom(const Statement& at, const std::string& text) const;
  IndexSet term(const Statement& at, const std::string& text) const;

  const std::vector<Form>& forms_;
  std::map<std::string, int> index_of_name_;
  std::map<std::string, int> format_values_;
  std::vector<int> format_of_;
};

int count(const IndexSet& set);

// Matches `text` against a pattern where '*' stands for any run and '?' for
// any one character.
bool glob_match(const char* pattern, const char* text);

}  // namespace opcgen
