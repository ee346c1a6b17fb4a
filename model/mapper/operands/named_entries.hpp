// The search of a rename pool for the allocated entries of one architected
// register. Freed entries keep the register they named, so a pool of a
// hundred entries holds dozens of one register, and a test of the register
// and then of the allocation mark, one entry at a time, goes either way at
// random. Here the two words (the entry's first two) of four entries are
// compared at once and sixteen entries give one bit set, with no branch on an
// entry's words.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {

inline constexpr std::size_t kNamedChunk = 16;

// The most entries of a pool (the one-thread build's largest holds 144).
inline constexpr std::size_t kMostPoolEntries = 512;
using NamedChunks = std::uint64_t[kMostPoolEntries / kNamedChunk];

// Bit 4i of the result is set when entry i of e[0] .. e[n - 1] (n at most
// kNamedChunk) names architected register `arch` and is allocated (`valid` 1).
inline std::uint64_t named_entries(const Rename_entry_tag* e, std::size_t n, std::int64_t arch) {
  static_assert(offsetof(Rename_entry_tag, valid) == offsetof(Rename_entry_tag, arch_reg) + 8);
  // Each entry's two words against (arch, 1), as four 32-bit halves: one bit
  // per half, four per entry, entry i in bits 4i to 4i + 3.
  const __m128i key = _mm_set_epi64x(1, arch);
  const auto halves_of_four = [e, key](std::size_t i) {
    const auto same = [e, key](std::size_t k) {
      return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&e[k].arch_reg)), key);
    };
    const __m128i four =
        _mm_packs_epi16(_mm_packs_epi32(same(i), same(i + 1)), _mm_packs_epi32(same(i + 2), same(i + 3)));
    return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(four))} << (4 * i);
  };
  std::uint64_t halves = 0;
  if (n == kNamedChunk) {
    // A whole chunk, in straight-line code.
    for (std::size_t i = 0; i < kNamedChunk; i += 4) halves |= halves_of_four(i);
  } else {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) halves |= halves_of_four(i);
    for (; i < n; ++i)
      if (e[i].arch_reg == arch && e[i].valid == 1) halves |= std::uint64_t{0xF} << (4 * i);
  }
  halves &= halves >> 1;
  halves &= halves >> 2;
  return halves & 0x1111111111111111;
}

// Sets found[c] to the entries of chunk c (entries 16c to 16c + 15 of the
// pool) that name `arch` and are allocated, entry 16c + i in bit 4i, and
// returns the number of chunks. Every entry is tested before the caller
// changes any, which leaves the answers the same: each answer is of its own
// entry.
inline std::size_t find_named(std::span<const Rename_entry_tag> pool, std::int64_t arch, NamedChunks& found) {
  const std::size_t n = pool.size();
  std::size_t c = 0;
  for (; (c + 1) * kNamedChunk <= n; ++c) found[c] = named_entries(&pool[c * kNamedChunk], kNamedChunk, arch);
  if (c * kNamedChunk < n) {
    found[c] = named_entries(&pool[c * kNamedChunk], n - c * kNamedChunk, arch);
    ++c;
  }
  return c;
}

}  // namespace model::operands
