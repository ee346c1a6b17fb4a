// Attribute queries by instruction index and by instruction word.
#include "decode/opcode/opcode.hpp"
#include "decode/opcode/tables.hpp"

using namespace opc_tables;

namespace {

// The entry of a per-index table for the index a word decodes to.
template <typename T>
T of_word(const T (&table)[kIndexCount], std::uint32_t word) {
  return table[opc_decode_index(word)];
}

}  // namespace

std::uint8_t opc_dlength(std::uint16_t index) { return static_cast<std::uint8_t>(data_lengths[index]); }
std::int32_t opc_iword_dlength(std::uint32_t word) { return of_word(data_lengths, word); }

std::uint8_t opc_is_memop(std::uint16_t index) { return memop_kinds[index]; }
int opc_is_memop_store(std::uint16_t index) { return memop_kinds[index] == 1 ? 1 : 0; }
int opc_is_memop_load(std::uint16_t index) { return memop_kinds[index] == 2 ? 1 : 0; }
int opc_is_memop_cache(std::uint16_t index) { return memop_kinds[index] == 3 ? 1 : 0; }

std::uint16_t opc_itypes(std::uint16_t index) { return type_classes[index]; }
std::uint16_t opc_iword_itypes(std::uint32_t word) { return of_word(type_classes, word); }

std::uint8_t opc_iformat(std::uint16_t index) { return formats[index]; }
std::uint8_t opc_iword_iformat(std::uint32_t word) { return of_word(formats, word); }
std::uint8_t opc_ifformat(std::uint16_t index) { return operand_formats[index]; }
std::uint8_t opc_iword_ifformat(std::uint32_t word) { return of_word(operand_formats, word); }

std::uint8_t opc_is_float(std::uint16_t index) { return float_flags[index]; }
std::uint8_t opc_iword_is_float(std::uint32_t word) { return of_word(float_flags, word); }
std::uint8_t opc_does_update(std::uint16_t index) { return update_flags[index]; }
std::uint8_t opc_iword_does_update(std::uint32_t word) { return of_word(update_flags, word); }
std::uint8_t opc_does_record(std::uint16_t index) { return record_flags[index]; }
std::uint8_t opc_iword_does_record(std::uint32_t word) { return of_word(record_flags, word); }

std::uint8_t opc_ff32_cat(std::uint16_t index) { return categories[index]; }
std::uint8_t opc_is_imul(std::uint16_t index) { return multiply_flags[index]; }
std::uint8_t opc_is_idiv(std::uint16_t index) { return divide_flags[index]; }
