// Shared set-up of the resource-list tests: instruction words built as in the
// register-usage tests, and the two lists as code vectors.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "decode/lists/lists.hpp"
#include "tests/decode/usage/usage_fixture.hpp"

namespace lists_test {

using usage_test::F;
using usage_test::spr_bits;
using Codes = std::vector<int>;

// Resource codes.
constexpr int r(int n) { return 72 + n; }
constexpr int fp(int n) { return 120 + n; }
constexpr int v(int n) { return 152 + n; }
constexpr int vsr(int n) { return 184 + n; }
constexpr int cr(int n) { return 32 + n; }
constexpr int sr(int n) { return 104 + n; }
enum Code : int {
  kCtr = 1, kLr = 3, kFpscr = 4, kMq = 5, kSrr0 = 14, kSrr1 = 15, kMsr = 18, kTb = 19, kTbu = 20, kSr0To15 = 21,
  kDc = 22, kSo = 23, kOv = 24, kCa = 25, kOc = 26, kFxcc = 27, kDs = 28, kTgcc = 29, kBcnt = 30, kBcmp = 31,
  kEnr = 248, kFpcc = 249, kFrfi = 250, kFpexcpt = 251,
};
// The ten XER fields of SPR 1, in list order.
inline const std::vector<int> kXerFields = {kDc, kSo, kOv, kCa, kOc, kFxcc, kTgcc, kDs, kBcmp, kBcnt};

// Room for the longest list and a margin that no call may touch.
inline constexpr int kBuffer = 64;
inline constexpr std::uint8_t kCanary = 0xa5;

// The codes of one call, and the bytes past `bound` checked untouched.
template <int (*List)(std::uint32_t, std::uint8_t*)>
Codes codes_of(std::uint32_t word, int bound) {
  std::uint8_t out[kBuffer];
  for (auto& byte : out) byte = kCanary;
  const int n = List(word, out);
  for (int i = bound; i < kBuffer; ++i) EXPECT_EQ(out[i], kCanary) << std::hex << "word 0x" << word << " byte " << i;
  return Codes(out, out + std::max(n, 0));
}

inline Codes uses_of(std::uint32_t word) { return codes_of<opc_uses>(word, 36); }
inline Codes sets_of(std::uint32_t word) { return codes_of<opc_sets>(word, 34); }

// The general registers from `first` to `last`, as codes.
inline Codes gprs(int first, int last) {
  Codes codes;
  for (int r = first; r <= last; ++r) codes.push_back(72 + r);
  return codes;
}

inline Codes join(std::initializer_list<Codes> parts) {
  Codes all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One form, its fields and the list it must give.
struct Case {
  const char* form;
  F fields;
  Codes codes;
};

class Lists : public usage_test::Usage {
 protected:
  static void check(std::span<const Case> cases, Codes (*list)(std::uint32_t)) {
    for (const auto& c : cases) {
      const std::uint32_t word = word_of(c.form, c.fields);
      SCOPED_TRACE(testing::Message() << c.form << std::hex << " word 0x" << word);
      EXPECT_EQ(list(word), c.codes);
    }
  }
};

}  // namespace lists_test
