// Real-address schemes and page classes shared by instruction and data addresses.
#pragma once

#include <cstdint>

namespace feed {

struct RealAddress {
  std::uint32_t low;
  std::uint32_t high;  // 0 but for schemes 3 to 5
};

// The real address of an effective address `ea` with its VSID under scheme
// 0 to 5. With `guarded_on` above 0 and the top 12 bits of the high word equal
// to `guarded_mask`, schemes 3 to 5 leave the address unhashed.
RealAddress hash_address(int scheme, std::uint64_t ea, std::uint64_t vsid, int guarded_on,
                         std::uint32_t guarded_mask);

// Scheme 1 alone: the VSID's low bits folded into bits 16 to 27.
std::uint32_t fold_vsid(std::uint32_t ea, std::uint32_t v);

// Page-size class of a page size: 2 large, 1 medium, 0 for 4 KB, -1 for none of them.
int page_class(std::uint64_t size);

// Real address from the page size and the real page number.
inline std::uint64_t page_real_address(std::uint64_t size, std::uint64_t ea, std::uint64_t rpn) {
  return ((size - 1) & ea) | (size * rpn);
}

}  // namespace feed
