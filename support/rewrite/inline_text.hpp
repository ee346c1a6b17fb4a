// The mnemonic texts of a ring record: i_name refers to a text held elsewhere
// (or is 0), ii_name holds up to 30 characters inline.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace rewrite {

inline constexpr int kInlineTextLength = 30;

// Copies the first 30 characters of text into r's inline text, zero-ended.
void set_inline_text(model::Inst_tag& r, const char* text);
const char* inline_text(const model::Inst_tag& r);

// i_name as a text; null when the record has none.
inline const char* name_text(const model::Inst_tag& r) {
  return reinterpret_cast<const char*>(static_cast<std::intptr_t>(r.i_name));
}
inline void set_name_text(model::Inst_tag& r, const char* text) {
  r.i_name = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(text));
}

}  // namespace rewrite
