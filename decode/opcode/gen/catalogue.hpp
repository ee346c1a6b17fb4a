// The per-index content of the opcode library, built from the data files.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "decode/opcode/gen/forms.hpp"
#include "decode/opcode/gen/statements.hpp"

namespace opcgen {

inline constexpr int kIsaTypes = 9;

struct DecodeRow {
  int primary, step, first, index;
};

struct OperandPiece {
  int value_bit, width, word_bit;
};
using OperandField = std::vector<OperandPiece>;  // empty: the operand is ignored
using OperandLayout = std::vector<OperandField>;

struct CodeRow {
  int key, code;
};

struct NameRange {
  int first, last;
  std::string pattern;  // "%d" numbered from 0 for `first`
};

struct Catalogue {
  std::vector<Form> forms;  // element 0 is the unknown form
  std::vector<std::array<std::string, kIsaTypes>> names;
  std::vector<std::array<int, kIsaTypes>> membership;
  std::vector<int> data_length, extended_op, memop, type_class, format, operand_format;
  std::map<std::string, int> format_values;  // format name -> value, for "fmt=" selectors
  std::vector<int> float_flag, update_flag, record_flag, category, multiply_flag, divide_flag;
  std::array<int, 64> field_width{};
  std::vector<DecodeRow> decode_rows;

  std::vector<std::uint32_t> legal_zero_bits;
  std::vector<int> legal_checks;  // bit 0: RA is not 0; bit 1: RA differs from RT
  std::vector<OperandLayout> layouts;
  std::vector<int> layout_of;  // index into `layouts`, 0 for the no-operand layout
  std::vector<std::pair<int, std::uint32_t>> encode_starts;

  std::vector<std::pair<int, std::string>> resource_names;
  std::vector<NameRange> resource_ranges;
  std::vector<CodeRow> spr_codes, xer_codes;
};

inline constexpr int kLegalRaNonZero = 1;
inline constexpr int kLegalRaNotRt = 2;

// Builds everything from the three data files; stops with a message on any
// inconsistency.
Catalogue build_catalogue(const std::vector<Statement>& catalogue, const std::vector<Statement>& encoding,
                          const std::vector<Statement>& resources);

}  // namespace opcgen
