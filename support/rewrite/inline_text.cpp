#include "support/rewrite/inline_text.hpp"

#include <cstring>

namespace rewrite {

static_assert(sizeof(model::Inst_tag::ii_name) > kInlineTextLength);

void set_inline_text(model::Inst_tag& r, const char* text) {
  char* inline_bytes = reinterpret_cast<char*>(r.ii_name);
  const std::size_t n = strnlen(text, kInlineTextLength);
  std::memcpy(inline_bytes, text, n);
  inline_bytes[n] = '\0';
}

const char* inline_text(const model::Inst_tag& r) { return reinterpret_cast<const char*>(r.ii_name); }

}  // namespace rewrite
