/*
 * Hashes an effective address with its VSID into a real address under a numbered scheme, and sorts
 * page sizes into classes by the run parameters. An unlisted scheme returns the low word unhashed.
 */
#include "kernel/feed/real_address.hpp"

#include "kernel/parms/run_parameters.hpp"

namespace feed {

std::uint32_t fold_vsid(std::uint32_t ea, std::uint32_t v) { return ((((v >> 12) ^ v) & 0xFFF) << 16) ^ ea; }

RealAddress hash_address(int scheme, std::uint64_t ea64, std::uint64_t vsid, int guarded_on,
                         std::uint32_t guarded_mask) {
  const std::uint32_t ea = static_cast<std::uint32_t>(ea64);
  const std::uint32_t eh = static_cast<std::uint32_t>(ea64 >> 32);
  const std::uint32_t v = static_cast<std::uint32_t>(vsid);
  const std::uint32_t vh = static_cast<std::uint32_t>(vsid >> 32);
  if (scheme >= 3 && scheme <= 5) {
    if (guarded_on > 0 && (eh >> 20) == guarded_mask) return {ea, eh & 0xFFFFF};
    const std::uint32_t high = ((vh << 28) + (v >> 4)) & 0x0FFFFFFF;
    switch (scheme) {
      // Schemes 3 to 5 put the VSID's lowest four bits on top of the low word. Under scheme 4, v
      // 0x125 and ea 0x30001000 give low 0x50001000 and high 0x12.
      case 3: return {((v << 28) + (ea & 0x0FFFFFFF)) ^ ((v & 0xFFFF) << 12), high};
      case 4: return {(v << 28) + (ea & 0x0FFFFFFF), high};
      default: return {(fold_vsid(ea, v) & 0x0FFFFFFF) | (v << 28), high};
    }
  }
  switch (scheme) {
    case 1: return {fold_vsid(ea, v), 0};
    case 2: return {((((v << 4) + (ea >> 28)) << 12) ^ ea) & 0x0FFFFFFF, 0};
    default: return {ea, 0};
  }
}

int page_class(std::uint64_t size) {
  const kernel::RunParameters& p = kernel::run_parameters;
  // The order decides overlaps: a medium size set to 4096 makes 4 KB pages class 1, not 0.
  if (size >= static_cast<std::uint64_t>(p.large_page_size)) return 2;
  if (size == static_cast<std::uint64_t>(p.medium_page_size)) return 1;
  if (size == 4096) return 0;
  return -1;
}

}  // namespace feed
