// The field vocabulary and the conversions of the operand templates.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "decode/opcode/gen/statements.hpp"

namespace textgen {

// Word bits `shift` up (counted from the least significant bit 0) give value
// bits `value_bit` up.
struct Piece {
  int shift = 0, width = 0, value_bit = 0;
  bool operator==(const Piece&) const = default;
};

// One value printed into a template: its pieces joined, then sign-extended
// and scaled; a text field prints the SPR number text of its value.
struct Field {
  std::string name;  // as written, for messages
  std::vector<Piece> pieces;
  bool is_signed = false;
  int scale = 1;
  bool text = false;

  int width() const;
  std::int64_t lowest() const;
  std::int64_t highest() const;
  // The word bit of each value bit, before sign and scale.
  std::vector<int> word_bits() const;
  bool same_value(const Field& other) const {
    return pieces == other.pieces && is_signed == other.is_signed && scale == other.scale && text == other.text;
  }
};

// One comma-separated operand of a template: a declared conversion and the
// number of fields it prints.
struct Operand {
  std::string conversion;
  int fields = 0;
};

class Vocabulary {
 public:
  // "conversions <c>..." and "field <name> <bits>... [text]"; false for any
  // other statement.
  bool statement(const opcgen::Statement& s);

  // A field written "a", "a-b", either with "s" (signed) and "*<n>" (scale)
  // after it, or the name of a declared field; bits count from 0 at the most
  // significant end of the word.
  Field field(const opcgen::Statement& at, const std::string& text) const;

  // The operands of a template text; fails on an undeclared conversion.
  std::vector<Operand> operands(const opcgen::Statement& at, const std::string& text) const;

 private:
  std::set<std::string> conversions_;
  std::map<std::string, Field> named_;
};

// The longest text a template prints with its fields at any value.
int longest_operand_text(const std::vector<Operand>& operands, const std::vector<Field>& fields);

}  // namespace textgen
