#include <cstdio>
#include <cstdlib>

#include "kernel/parms/run_parameters.hpp"
#include "support/pages/pages.hpp"
#include "support/random/random_streams.hpp"
#include "support/threads/thread_groups.hpp"

namespace {

inline constexpr int kMasks = 40;
inline constexpr int kMinPtegs = 2;
inline constexpr int kMaxPtegs = 40;

struct Mask {
  std::uint32_t low, high;
};
Mask masks[kMasks];
bool masks_made = false;

// Shifts of 32 or more (a 32-bit form with more than 32 groups' bits) leave no origin.
std::uint32_t origin_shifted(std::int32_t taborg, int shift) {
  return static_cast<std::uint32_t>(std::uint64_t{static_cast<std::uint32_t>(taborg)} << shift);
}

// The 32-bit form: 64-byte groups, no high word.
void form32(std::uint32_t p, std::uint32_t v, int n, std::uint32_t* lo, std::uint32_t* hi) {
  const auto mask = static_cast<std::uint32_t>(((std::uint64_t{1} << (n - 1)) - 1) & 0x7FFFF);
  *lo = (((p ^ v) & mask) | origin_shifted(kernel::run_parameters.taborg, n - 1)) << 6;
  *hi = 0;
}

// The 64-bit form: 128-byte groups.
void form64(std::uint32_t p, std::uint32_t v, std::uint32_t w, int n, std::uint32_t* lo, std::uint32_t* hi) {
  if (!masks_made) make_masks();
  const Mask m = masks[n - 1];
  const auto taborg = static_cast<std::uint32_t>(kernel::run_parameters.taborg);
  const std::uint64_t ml = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(m.low)));
  const std::uint64_t h = std::uint64_t{p ^ v} & ml;
  if (n <= 32) {
    const int q = 33 - n;
    const std::uint64_t x = (std::uint64_t{taborg & ((1u << q) - 1)} << (n - 1)) | h;
    *hi = static_cast<std::uint32_t>(((x & 0xFE000000) >> 25) | (std::uint64_t{taborg >> q} << 7));
    *lo = static_cast<std::uint32_t>(x << 7);
  } else {
    const std::uint32_t upper = ((m.high & 0x7F) & w) | origin_shifted(kernel::run_parameters.taborg, n - 33);
    *hi = static_cast<std::uint32_t>((h & 0xFE000000) >> 25) | (upper << 7);
    *lo = static_cast<std::uint32_t>(h << 7);
  }
}

}  // namespace

void make_masks() {
  for (int k = 0; k < kMasks; ++k) {
    const std::uint64_t mask = (std::uint64_t{1} << (k < 11 ? 11 : k)) - 1;
    masks[k] = {static_cast<std::uint32_t>(mask), static_cast<std::uint32_t>(mask >> 32)};
  }
  masks_made = true;
}

int compute_pteg_address(std::uint32_t ea, std::uint32_t v, std::uint32_t w, std::int64_t* lo, std::int64_t* hi,
                         int thread, int side) {
  const kernel::RunParameters& p = kernel::run_parameters;
  const int n = p.num_ptegs;
  if (n < kMinPtegs || n > kMaxPtegs) {
    std::fprintf(stderr, "ERROR num_ptegs %d outside %d to %d\n", n, kMinPtegs, kMaxPtegs);
    std::exit(1);
  }
  const std::uint32_t page = (ea & 0x0FFFF000) >> 12;
  std::uint32_t low = 0, high = 0;
  if (p.addr_64 == 1)
    form64(page, v, w, n, &low, &high);
  else
    form32(page, v, n, &low, &high);
  const std::int32_t diff = side == 1 ? p.traces_have_diff_pteg_ra_i : p.traces_have_diff_pteg_ra_d;
  if (diff == 1) high = (high & 0x0FFFFFFF) | static_cast<std::uint32_t>(thread) << 28;
  if (diff == 2) high = static_cast<std::uint32_t>(calc_trace_grup_ifu(static_cast<std::uint64_t>(thread))) << 28 |
                        (high & 0x0FFFFFFF);
  if (p.diff_pteg_ra > 0) high |= 0x80000000;
  if (p.random_lower_pteg_addr > 0)
    low = static_cast<std::uint32_t>(static_cast<std::int64_t>(get_rn(128.0, 1072741000.0))) & 0xFFFFFF80;
  *lo = low;
  *hi = high;
  return 1;
}
