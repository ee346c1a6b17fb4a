// The three two-byte flag words of the zaravi format, declared once.
//
// Each entry is X(name, first bit, width). Bits are numbered 0 to 15 from the
// most significant bit of the word's first byte, so bit n of the word read
// big-endian is the value 1 << (15 - n).
#pragma once

#include <cstdint>

// Record control word.
#define ZARAVI_CONTROL_BITS(X)            \
  X(iar_change_present, 0, 1)             \
  X(node_present, 1, 1)                   \
  X(termination_present, 2, 1)            \
  X(carried_byte_present, 3, 1)           \
  X(data_address_present, 4, 1)           \
  X(data_VSID_present, 5, 1)              \
  X(data_RPN_present, 6, 1)               \
  X(length_present, 7, 1)                 \
  X(data_present, 8, 1)                   \
  X(next_instruction_EA_present, 9, 1)    \
  X(next_instruction_VSID_present, 10, 1) \
  X(next_instruction_RPN_present, 11, 1)  \
  X(regtrace_present, 12, 1)              \
  X(_reserved_13, 13, 1)                  \
  X(_reserved_14, 14, 1)                  \
  X(_extender_present, 15, 1)

// Extender word.
#define ZARAVI_EXTENDER_BITS(X)                \
  X(extra_word_present, 0, 1)                  \
  X(not_taken_RPN_present, 1, 1)               \
  X(extra_byte2_present, 2, 1)                 \
  X(extra_byte3_present, 3, 1)                 \
  X(extra_byte4_present, 4, 1)                 \
  X(length_msb, 5, 1)                          \
  X(next_instruction_page_size_present, 6, 1)  \
  X(data_page_size_present, 7, 1)              \
  X(next_instruction_attribute_present, 8, 1)  \
  X(extra_byte9_present, 9, 1)                 \
  X(not_taken_page_size_present, 10, 1)        \
  X(extra_byte11_present, 11, 1)               \
  X(_reserved_12_13, 12, 2)                    \
  X(file_header_present, 14, 1)                \
  X(secondary_extender_present, 15, 1)

// File-header control word.
#define ZARAVI_HEADER_BITS(X)          \
  X(aux_word_is_present, 0, 1)         \
  X(version_is_present, 1, 1)          \
  X(iar_is_present, 2, 1)              \
  X(iar_vsid_is_present, 3, 1)         \
  X(iar_rpn_is_present, 4, 1)          \
  X(aux_value1_is_present, 5, 1)       \
  X(aux_value2_is_present, 6, 1)       \
  X(_unused_7_12, 7, 6)                \
  X(persistent_data_is_present, 13, 1) \
  X(comment_is_present, 14, 1)         \
  X(app_spec_data_is_present, 15, 1)

#define ZARAVI_FLAG_MEMBER(name, bit, width) unsigned name : width;

// The 16 control bits and the 16 extender bits of a record.
struct ZARAVI_CONTROL {
  ZARAVI_CONTROL_BITS(ZARAVI_FLAG_MEMBER)
  ZARAVI_EXTENDER_BITS(ZARAVI_FLAG_MEMBER)
};

// The 16 bits of a file header's control word.
struct ZARAVI_HDR_FLAGS {
  ZARAVI_HEADER_BITS(ZARAVI_FLAG_MEMBER)
};

#undef ZARAVI_FLAG_MEMBER

namespace zaravi_flags {

constexpr unsigned field_shift(unsigned bit, unsigned width) { return 16 - bit - width; }
constexpr unsigned field_mask(unsigned width) { return (1u << width) - 1; }

#define ZARAVI_FLAG_UNPACK(name, bit, width) \
  flags.name = (word >> field_shift(bit, width)) & field_mask(width);
#define ZARAVI_FLAG_PACK(name, bit, width) \
  word |= static_cast<std::uint16_t>((flags.name & field_mask(width)) << field_shift(bit, width));

// Each unpacks into a copy held in registers and stores it once: field by
// field stores to the record would each wait for the one before.
inline void unpack_control(ZARAVI_CONTROL& out, std::uint16_t word) {
  ZARAVI_CONTROL flags = out;
  ZARAVI_CONTROL_BITS(ZARAVI_FLAG_UNPACK)
  out = flags;
}
inline void unpack_extender(ZARAVI_CONTROL& out, std::uint16_t word) {
  ZARAVI_CONTROL flags = out;
  ZARAVI_EXTENDER_BITS(ZARAVI_FLAG_UNPACK)
  out = flags;
}
inline void unpack_header(ZARAVI_HDR_FLAGS& out, std::uint16_t word) {
  ZARAVI_HDR_FLAGS flags = out;
  ZARAVI_HEADER_BITS(ZARAVI_FLAG_UNPACK)
  out = flags;
}

inline std::uint16_t pack_control(const ZARAVI_CONTROL& flags) {
  std::uint16_t word = 0;
  ZARAVI_CONTROL_BITS(ZARAVI_FLAG_PACK)
  return word;
}
inline std::uint16_t pack_extender(const ZARAVI_CONTROL& flags) {
  std::uint16_t word = 0;
  ZARAVI_EXTENDER_BITS(ZARAVI_FLAG_PACK)
  return word;
}
inline std::uint16_t pack_header(const ZARAVI_HDR_FLAGS& flags) {
  std::uint16_t word = 0;
  ZARAVI_HEADER_BITS(ZARAVI_FLAG_PACK)
  return word;
}

#undef ZARAVI_FLAG_UNPACK
#undef ZARAVI_FLAG_PACK

}  // namespace zaravi_flags
