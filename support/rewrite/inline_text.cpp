#include "support/rewrite/inline_text.hpp"

#include <cstring>
#include <type_traits>

#include "support/disasm/disasm.hpp"

namespace rewrite {
namespace {

static_assert(sizeof(model::Inst_tag::ii_name) > kInlineTextBytes);
static_assert(disasm::kTextSize > kInlineTextLength);

// The last word of ii_name, past the bytes read as the text, holds an
// instruction word whose text is still to be made: the word under a mark no
// text byte gives (characters are below 0x80).
constexpr int kWordSlot = std::extent_v<decltype(model::Inst_tag::ii_name)> - 1;
static_assert(kWordSlot * sizeof(model::Name_tag) >= kInlineTextBytes);
constexpr std::uint64_t kWordMark = std::uint64_t{0x80000000} << 32;
constexpr std::uint64_t kMarkBits = ~std::uint64_t{0xFFFFFFFF};

std::uint64_t& word_slot(model::Inst_tag& r) { return reinterpret_cast<std::uint64_t&>(r.ii_name[kWordSlot].name); }
std::uint64_t word_slot(const model::Inst_tag& r) { return static_cast<std::uint64_t>(r.ii_name[kWordSlot].name); }

}  // namespace

void set_inline_text(model::Inst_tag& r, const char* text) {
  char* inline_bytes = reinterpret_cast<char*>(r.ii_name);
  const std::size_t n = strnlen(text, kInlineTextLength);
  std::memcpy(inline_bytes, text, n);
  inline_bytes[n] = '\0';
  word_slot(r) = 0;
}

void set_inline_word(model::Inst_tag& r, std::uint32_t word) { word_slot(r) = kWordMark | word; }

InlineText inline_text(const model::Inst_tag& r) {
  InlineText text{};
  const std::uint64_t slot = word_slot(r);
  if ((slot & kMarkBits) == kWordMark) {
    char made[disasm::kTextSize] = {};
    diss(static_cast<std::uint32_t>(slot), made);
    std::memcpy(text.bytes, made, kInlineTextLength);
  } else {
    std::memcpy(text.bytes, r.ii_name, kInlineTextBytes);
  }
  return text;
}

}  // namespace rewrite
