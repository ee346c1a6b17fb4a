// Decoding of traced instructions against the decode map.
#pragma once

#include <cstdint>

#include "decode/tables/decode_map.hpp"
#include "decode/tables/instr_record.hpp"

// Adapter flag bits that decoding reads.
namespace adapter_flag {
inline constexpr std::uint32_t kDebug = 0x80000000;
inline constexpr std::uint32_t kExpand = 0x20;
inline constexpr std::uint32_t kTagsActive = 0x100;
inline constexpr std::uint32_t kOneFieldMtcrf = 0x2000;
}  // namespace adapter_flag

// Finds the entry of rec's `iword` (with `op_code`) and copies its extended
// opcode, name, flags, class and register lists into the record; returns the
// entry. A word decoded before takes what its decode gave, so its extended
// opcode is worked out only on a fresh decode.
DecodeEntry* decode_this(instr_struct_type* rec, int flags);
DecodeEntry* decode_image(std::uint32_t iword, instr_struct_type* rec, int flags);

// The entry after a variant entry, as a decode-map error when the chain ends there.
DecodeEntry* next_variant(const DecodeEntry* e);
