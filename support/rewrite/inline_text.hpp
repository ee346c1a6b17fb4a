// The mnemonic texts of a ring record: i_name refers to a text held elsewhere
// (or is 0), ii_name holds up to 30 characters inline.
//
// The feed gives every record the disassembly of its instruction word, but
// only the dumps, the scroll pipe and the feed's error stops read it: the
// record keeps the word, and the text is made when it is read.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace rewrite {

inline constexpr int kInlineTextLength = 30;
// The bytes of ii_name a reader sees as the text (a text is zero-ended).
inline constexpr int kInlineTextBytes = 32;

// A record's inline text as read: its first 32 bytes, zero-ended.
struct InlineText {
  char bytes[kInlineTextBytes + 1];
  const char* c_str() const { return bytes; }
};

// Copies the first 30 characters of text into r's inline text, zero-ended.
void set_inline_text(model::Inst_tag& r, const char* text);
// Gives r the first 30 characters of the disassembly of word as its inline
// text, made when it is read.
void set_inline_word(model::Inst_tag& r, std::uint32_t word);
InlineText inline_text(const model::Inst_tag& r);

// i_name as a text; null when the record has none.
inline const char* name_text(const model::Inst_tag& r) {
  return reinterpret_cast<const char*>(static_cast<std::intptr_t>(r.i_name));
}
inline void set_name_text(model::Inst_tag& r, const char* text) {
  r.i_name = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(text));
}

}  // namespace rewrite
