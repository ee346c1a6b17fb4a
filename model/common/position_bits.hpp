// A set of positions 0 to N - 1 of a queue or table, bit p % 64 of word p / 64
// for position p, for walks that visit the set's positions only.
#pragma once

#include <bit>
#include <cstdint>

namespace model {

template <int N>
struct PositionBits {
  static constexpr int kWords = (N + 63) / 64;
  std::uint64_t word[kWords] = {};

  // Positions are never negative: a shift and a mask find their word and bit.
  bool has(int p) const { return (word[p >> 6] >> (p & 63) & 1) != 0; }
  void add(int p) { word[p >> 6] |= std::uint64_t{1} << (p & 63); }
  void remove(int p) { word[p >> 6] &= ~(std::uint64_t{1} << (p & 63)); }
  bool none() const {
    std::uint64_t any = 0;
    for (const std::uint64_t w : word) any |= w;
    return any == 0;
  }

  // The highest position in the set at or below p (-1 <= p < N); -1 when
  // there is none.
  int highest_at_or_below(int p) const {
    if (p < 0) return -1;
    int k = p >> 6;
    std::uint64_t bits = word[k] & (~std::uint64_t{0} >> (63 - (p & 63)));
    while (bits == 0) {
      if (--k < 0) return -1;
      bits = word[k];
    }
    return 64 * k + 63 - std::countl_zero(bits);
  }

  // The lowest position in the set at or above p (0 <= p <= N); -1 when
  // there is none.
  int lowest_at_or_above(int p) const {
    if (p >= N) return -1;
    int k = p >> 6;
    std::uint64_t bits = word[k] & (~std::uint64_t{0} << (p & 63));
    while (bits == 0) {
      if (++k == kWords) return -1;
      bits = word[k];
    }
    return 64 * k + std::countr_zero(bits);
  }
};

// The positions of either set.
template <int N>
PositionBits<N> operator|(const PositionBits<N>& a, const PositionBits<N>& b) {
  PositionBits<N> both;
  for (int k = 0; k < PositionBits<N>::kWords; ++k) both.word[k] = a.word[k] | b.word[k];
  return both;
}

}  // namespace model
