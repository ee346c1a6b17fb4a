// The TAGE predictor's long-history hash and its debug views, which nothing
// calls: the index of table xx from chunks of the 32-bit history words
// big_ghvc, the bit reversal of one chunk, and the prints of the chunks and
// of the TAGE queue. Each is one body for the ctrl and the inst agent.
#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/front/branch/tage.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

constexpr std::int64_t kChunks = std::extent_v<decltype(Big_ghvx_tag::ind)>;
constexpr std::int64_t kWords = std::extent_v<decltype(br_unit::big_ghvc)>;
constexpr std::int64_t kWordBits = 32;

std::uint64_t low_mask(std::int64_t n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

// The long-history record of table xx, or null for a table outside 0 to 3.
Big_ghvx_tag* long_history(br_unit& bru) {
  return bru.xx >= 0 && bru.xx < tage::kTables ? &bru.big_ghvx[bru.xx] : nullptr;
}

// The `len` history bits from bit `bit` of word `word` on, continued in the
// next word.
std::int64_t extract(const br_unit& bru, std::int64_t word, std::int64_t bit, std::int64_t len) {
  const auto w = [&bru](std::int64_t k) {
    return static_cast<std::uint64_t>(bru.big_ghvc[k].pat) & low_mask(kWordBits);
  };
  std::uint64_t v = w(word) >> bit;
  if (bit + len > kWordBits && word + 1 < kWords) v |= w(word + 1) << (kWordBits - bit);
  return static_cast<std::int64_t>(v & low_mask(len));
}

template <class Data>
void big_ghv_hash(Ctx c) {
  auto& bru = *c.self<br_unit>();
  Big_ghvx_tag* x = long_history(bru);
  if (x == nullptr) return fail_unhandled();
  if (x->total == 0) return;
  if (x->stride <= 0 || x->stride > kWordBits) return fail_unhandled();
  if (x->entries == 0) {
    // The chunks, listed on first use.
    for (std::int64_t start = 0; start < x->total; start += x->stride) {
      if (x->entries == kChunks || start / kWordBits >= kWords) return fail_unhandled();
      Ind_tag& e = x->ind[x->entries++];
      e.word = start / kWordBits;
      e.bit = start % kWordBits;
    }
  }
  x->index = 0;
  for (std::int64_t n = 0; n < x->entries; ++n) {
    Ind_tag& e = x->ind[n];
    const std::int64_t len = std::min(x->stride, x->total - n * x->stride);
    e.val = extract(bru, e.word, e.bit, len);
    x->index ^= e.val;
  }
}

template <class Data>
void reverse_hash(Ctx c) {
  auto& bru = *c.self<br_unit>();
  Big_ghvx_tag* x = long_history(bru);
  if (x == nullptr || bru.aa < 0 || bru.aa >= kChunks) return fail_unhandled();
  std::int64_t& v = x->ind[bru.aa].val;
  std::int64_t reversed = 0;
  for (std::int64_t k = 0; k < x->stride; ++k) reversed |= ((v >> k) & 1) << (x->stride - 1 - k);
  v = reversed;
}

template <class Data>
void look_at_big_index(Ctx c) {
  auto& bru = *c.self<br_unit>();
  Big_ghvx_tag* x = long_history(bru);
  if (x == nullptr || x->entries < 0 || x->entries > kChunks) return fail_unhandled();
  auto u = [](std::int64_t v) { return static_cast<unsigned>(v); };
  std::fprintf(stderr, " big ghv : %8x %8x %8x %8x t %f \n", u(bru.big_ghvc[0].pat), u(bru.big_ghvc[1].pat),
               u(bru.big_ghvc[2].pat), u(bru.big_ghvc[3].pat), pass_time());
  for (std::int64_t n = 0; n < x->entries; ++n)
    std::fprintf(stderr, " tage %d part %d word %d bit %d val %8x \n", static_cast<int>(bru.xx), static_cast<int>(n),
                 static_cast<int>(x->ind[n].word), static_cast<int>(x->ind[n].bit), u(x->ind[n].val));
  std::fprintf(stderr, " index %8x \n", u(x->index));
}

template <class Data>
void look_at_tage_biqs(Ctx c) {
  const auto& bru = *c.self<br_unit>();
  if constexpr (std::is_same_v<Data, inst>) {
    const auto& b = *c.data<inst>();
    std::fprintf(stderr, " id %d tr %d looks at tage biqs t %f \n", static_cast<int>(b.id), static_cast<int>(b.trace),
                 pass_time());
  } else {
    std::fprintf(stderr, " look at tage biqs t %f \n", pass_time());
  }
  int n = 0;
  for (const Tage_biq_tag& q : bru.tage_biq)
    std::fprintf(stderr, " num %d iid %8d tra %d xt %d \n", n++, static_cast<int>(q.iid), static_cast<int>(q.tra),
                 static_cast<int>(q.xt));
}

const bool defined = define_method<&big_ghv_hash<inst>>(methods::br_unit::big_ghv_hash_inst) &&
                     define_method<&big_ghv_hash<ctrl>>(methods::br_unit::big_ghv_hash_ctrl_ctrl) &&
                     define_method<&reverse_hash<inst>>(methods::br_unit::reverse_hash_inst) &&
                     define_method<&reverse_hash<ctrl>>(methods::br_unit::reverse_hash_ctrl_ctrl) &&
                     define_method<&look_at_big_index<inst>>(methods::br_unit::look_at_big_index_inst) &&
                     define_method<&look_at_big_index<ctrl>>(methods::br_unit::look_at_big_index_ctrl_ctrl) &&
                     define_method<&look_at_tage_biqs<inst>>(methods::br_unit::look_at_tage_biqs_inst) &&
                     define_method<&look_at_tage_biqs<ctrl>>(methods::br_unit::look_at_tage_biqs_ctrl_ctrl);

}  // namespace
}  // namespace model
