// The bc+8 branch conversion: a short forward conditional branch runs as
// predication of what it skips. The trace feed calls an inspection for every
// record it reads while bc_plus8 is above 0.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace bcplus8 {

// bc types of a skipped instruction (the word is bc_type in messages).
enum BcType : int {
  kNotConvertibleCosk = 0,  // Cosk-generation tables only
  kMove = 1,                // ori rA,rS,0
  kUnit4 = 4,               // single-result operation of unit class 4
  kUnit8 = 5,               // single-result operation of unit class 8 (Cosk-generation)
  kStoreWord = 6,
  kStoreByte = 7,
  kStoreHalf = 8,
  kStoreDouble = 9,
  kNotConvertible = 10,
};

// The mask bit of a bc type in bc_plus8, bc_plus8_at_sect_end and
// bcp8_convert_by_bht; 0 for the types without one.
constexpr std::int32_t type_bit(int type) {
  if (type == kMove) return 1;
  if (type == kUnit4) return 2;
  if (type >= kStoreWord && type <= kStoreDouble) return 4;
  if (type == kUnit8) return 8;
  return 0;
}

inline constexpr std::int64_t kConvertedBranch = 10;
inline constexpr std::int64_t kTemporaryRegister = 33;
inline constexpr std::int64_t kLastRegister = 999;

// A branch in the last word of an aligned 32-byte block.
constexpr bool at_block_end(const model::Inst_tag& r) { return (r.iaddr & 0x1c) == 0x1c; }

// The statistics counter [kind][type][k] of the bcp8 array.
std::int64_t& counter(int kind, int type, int k);

// Counts one classified branch of bc type t: all, then taken or not taken.
void count_type(int kind, int type, const model::Inst_tag& branch);

// Marks a branch as converted with bc type t (bcp8 10, no longer a branch).
void mark_converted(model::Inst_tag& branch, int type);

// The bc type of an image for the Cosk-generation tables, 0 when not convertible.
int check_legal_inst(std::uint32_t image);

}  // namespace bcplus8

// The default variant: the code the feed acts on (0, -1, 1, 2, 4, 10, 11).
int inspect_bc_plus8(model::trace_read* reader, model::Inst_tag* record);

// The Cosk-generation variant: the number of records inserted after the record.
int inspect_bc_plus8_cosk(model::trace_read* reader, model::Inst_tag* record, int num_sources);

// The Cosk-generation converters; a is the count of records already inserted
// for the branch, b the skipped position (1 or 2). Results: records written.
int convert_move(model::trace_read* reader, model::Inst_tag* branch, std::uint32_t image, int type, int a, int b);
int convert_generic(model::trace_read* reader, model::Inst_tag* branch, std::uint32_t image, int type, int a, int b);
