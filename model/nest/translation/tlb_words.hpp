// Words of the TLB and of the table walk: the build's TLB shape, the
// page-size classes and their page numbers, and the source a walk's
// page-table data came from as the completion trace records it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/pipeview/pipeview.hpp"
#include "model/common/common.hpp"

namespace model::tlb {

constexpr bool kFourThreads = CORVANE_THREADS == 4;

constexpr std::int64_t kClasses = std::extent_v<decltype(L2cache::tlb), 0>;  // 128 in the four-thread build
constexpr std::int64_t kWays = std::extent_v<decltype(L2cache::tlb), 1>;
static_assert((kClasses & (kClasses - 1)) == 0, "the class index is masked");

enum PageClass : std::int64_t { kSmall = 0, kMedium = 1, kLarge = 2 };
constexpr std::int64_t kLargeShift = 12;  // b of a large page

constexpr bool known_class(std::int64_t k) { return k >= kSmall && k <= kLarge; }

// The page numbers of address word a (with segment word b) by class.
constexpr std::int64_t small_page(std::int64_t a) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(a) >> 12) & 0xffff);
}
constexpr std::int64_t medium_page(std::int64_t a) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(a) >> 16) & 0xfff);
}
// The low 16 bits of the segment word above bits 24 to 27 of the address.
constexpr std::int64_t large_page(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(
      (((static_cast<std::uint64_t>(b) & 0xffff) << 16) | static_cast<std::uint64_t>(small_page(a))) >> 12);
}

// The completion trace's source of a translation whose page-table data came
// from nest level `level`: the L2 (1 to 3) 4, the L1.5 (5) 3, the L3 (4, 6) 5,
// memory (7 to 13) 6; 0 for a level without one.
constexpr std::int64_t pteg_trace_source(std::int64_t level) {
  if (level >= 1 && level <= 3) return 4;
  if (level == 5) return 3;
  if (level == 4 || level == 6) return 5;
  if (level >= 7 && level <= 13) return 6;
  return 0;
}

// The column of PMU_DTLB_UPDATE and PMU_ITLB_UPDATE that counts a walk whose
// page-table data came from nest level `level`: the L1.5 (5) 1, level 1 2,
// level 4 3, level 7 4; -1 for the levels counted in neither.
constexpr std::int64_t pmu_tlb_column(std::int64_t level) {
  switch (level) {
    case 5: return 1;
    case 1: return 2;
    case 4: return 3;
    case 7: return 4;
    default: return -1;
  }
}

// A reference's milestone in the builds with scroll prints, for ids 1 to
// 799999999: in its operation's context (thread + 100, another 100 for a
// piece with a sub_id; id + sub_id), or for a prefetch kind (not 0 or 3) in
// the prefetch context (thread + 210; id).
inline void ref_milestone(std::int64_t value, const ref& r, bool by_kind = false) {
  if (!kScrollPrints || r.id < 1 || r.id > kLastTracedId) return;
  if (by_kind && r.prefetch != 0 && r.prefetch != 3)
    milestone(value, r.trace + 210, r.id);
  else
    milestone(value, r.trace + 100 + (r.sub_id != 0 ? 100 : 0), r.id + r.sub_id);
}

// A fetch reference's milestone in the builds with scroll prints: context
// thread + 100, value its fetch id, only for a non-zero fetch id.
inline void fetch_milestone(std::int64_t value, const ref& r) {
  if (kScrollPrints && r.fetch_id != 0) milestone(value, r.trace + 100, r.fetch_id);
}

}  // namespace model::tlb
