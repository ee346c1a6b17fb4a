// The layout of a fetch group in a decode buffer, shared by the wrong-path
// fill and the fetch-group fill. With G = insts_per_fetch_group the first half
// uses slots 0 to G - 1 and the second half slots G to 2G - 1; the first
// instruction of a half goes to its word position in the fetch block.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace fetch_group {

// The decode buffer the reader's dbuf refers to.
inline model::Decode_buf_save0_tag& current(const model::trace_read& reader) {
  return *static_cast<model::Decode_buf_save0_tag*>(reader.dbuf.addr);
}

// The word position of `addr` within a block of g words.
inline int word_slot(int g, std::int64_t addr) { return static_cast<int>((g - 1) & (addr >> 2)); }

// The last slot index within the half that starts at h (negative: empty).
// The second half of a double fetch ends early for duble 2 (the part of the
// next block before the fetch offset) and 3 (half a group).
inline int last_slot(const model::Decode_buf_save0_tag& group, int h, int g) {
  if (h != 0 && group.duble == 2) return static_cast<int>((group.fetch_addr >> 2) & 7) - 1;
  if (h != 0 && group.duble == 3) return g / 2 - 1;
  return g - 1;
}

inline bool is_branch(const model::Inst_tag& r) { return r.br_type > 1; }
inline bool taken_branch(const model::Inst_tag& r) { return is_branch(r) && r.actually_taken != 0; }

// The first member of an expansion, or a single instruction.
inline bool first_member(const model::Inst_tag& r) { return r.expand_seq == 1; }

}  // namespace fetch_group
