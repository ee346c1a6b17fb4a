#include "support/random/park_miller.hpp"

#include "support/random/random_streams.hpp"

namespace random_detail {
namespace {

constexpr std::uint32_t kMultiplier = 16807;

// A 32-bit intermediate with its sign bit set is folded back into 31 bits.
std::uint32_t fold(std::uint32_t t) { return (t & 0x80000000u) ? (t & 0x7FFFFFFFu) + 1 : t; }

}  // namespace

// Unsigned arithmetic gives the wrap-around of the signed 32-bit definition.
std::int32_t step16807(std::int32_t x) {
  const std::uint32_t lo = static_cast<std::uint32_t>(x) & 0xFFFFu;
  const std::uint32_t hi = static_cast<std::uint32_t>(x >> 16);
  const std::uint32_t p = hi * kMultiplier;
  const std::uint32_t q = lo * kMultiplier;
  std::uint32_t t = fold(q + (p << 16));
  t = fold(t + 2 * (p >> 16));
  return static_cast<std::int32_t>(t);
}

}  // namespace random_detail

int P_mult(int a, int b) {
  constexpr std::int64_t kModulus = 2147483647;
  return static_cast<int>(static_cast<std::int64_t>(a) * b % kModulus);
}
