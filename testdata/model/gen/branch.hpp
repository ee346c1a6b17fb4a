// What the trace generator needs to know of a branch word.
#pragma once

#include <cstdint>

namespace listing {

enum class BranchKind {
  kNone,      // not a branch
  kRelative,  // b, bl, bc, bcl: to the branch's address plus their field
  kAbsolute,  // ba, bla, bca, bcla: to the address their field gives
  kToLink,    // bclr, bclrl
  kToCount,   // bcctr, bcctrl: to the targets of the path
  kSystem,    // sc and the interrupt returns, which the converter takes as branches: to the targets of the path
};

struct Branch {
  BranchKind kind;
  bool conditional;    // the condition or the count decides (BO)
  bool links;          // LK: the link register gets the next address
  std::int32_t field;  // kRelative: the displacement; kAbsolute: the target
};

inline Branch branch_of(std::uint32_t w) {
  const std::uint32_t primary = w >> 26;
  const bool links = (w & 1) != 0;
  const bool by_bo = ((w >> 21) & 0x14) != 0x14;
  const BranchKind immediate = (w & 2) != 0 ? BranchKind::kAbsolute : BranchKind::kRelative;
  if (primary == 18) return {immediate, false, links, static_cast<std::int32_t>((w & 0x3FFFFFC) << 6) >> 6};
  if (primary == 16) return {immediate, by_bo, links, static_cast<std::int16_t>(w & 0xFFFC)};
  if (primary == 17) return {BranchKind::kSystem, false, false, 0};
  if (primary == 19) {
    const std::uint32_t xo = (w >> 1) & 1023;
    if (xo == 16) return {BranchKind::kToLink, by_bo, links, 0};
    if (xo == 528) return {BranchKind::kToCount, by_bo, links, 0};
    if (xo == 18 || xo == 50 || xo == 82 || xo == 274) return {BranchKind::kSystem, false, false, 0};
  }
  return {BranchKind::kNone, false, false, 0};
}

// mfspr RT,LR and mtspr LR,RS: the register the link register is copied to
// or from, else -1.
inline int link_move(std::uint32_t w, std::uint32_t form) {
  return (w & 0xFC1FFFFF) == form ? static_cast<int>((w >> 21) & 31) : -1;
}
inline constexpr std::uint32_t kMoveFromLink = 0x7C0802A6;
inline constexpr std::uint32_t kMoveToLink = 0x7C0803A6;

}  // namespace listing
