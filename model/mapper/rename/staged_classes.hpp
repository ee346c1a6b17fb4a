// The register classes with staging pipelines, in the order every sweep visits
// them (GPR, FPR, CR, VMX, XER, LK/CT; thread group 0 before 1), and the rail
// whose Buffer feeds each Hold, per build.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "model/mapper/rename/staging.hpp"

namespace model::rename {

enum class Staged : std::uint8_t { Gpr, Fpr, Cr, Vmx, Xer, Lkct };

// The rail that a rotation column of ren_mux_rotate names for rail r.
inline std::int64_t mux_rail(const mapper& m, std::int64_t r, std::int64_t column) {
  return m.ren_mux_rotate[r][column].rail;
}

// The Buffer rail that feeds the Hold of rail r of a class.
inline std::int64_t hold_source(const mapper& m, Staged cls, std::int64_t r) {
  const auto rotated = [r](std::int64_t rot) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(rot) + r) % 4);
  };
  switch (cls) {
    case Staged::Gpr:
      if constexpr (kFourThreads) return rotated(m.rot_gpr);
      return kOneThread ? wrapped_rail(m.wrap_gpr, mux_rail(m, r, m.rot_gpr), 6) : mux_rail(m, r, m.rot_gpr);
    case Staged::Fpr:
      if constexpr (kFourThreads) return rotated(m.rot_fpr);
      return kOneThread ? wrapped_rail(m.wrap_fpr, mux_rail(m, r, m.rot_fpr), 6) : mux_rail(m, r, m.rot_fpr);
    case Staged::Vmx:
      return m.rot[r].val;
    case Staged::Cr:
      if constexpr (kFourThreads) return rotated(m.rot_cr);
      return wrapped_rail(m.wrap_cr, mux_rail(m, r, m.rot_cr), 6);
    case Staged::Xer:
      if constexpr (kFourThreads) return rotated(m.rot_xer);
      return wrapped_rail(m.wrap_xer, mux_rail(m, r, m.rot_xer), 6);
    case Staged::Lkct:
      if constexpr (kFourThreads) return rotated(m.rot_lkct);
      return static_cast<std::int64_t>(static_cast<std::uint64_t>(m.rot_lkct + r + 3 * m.wrap_lkct) % 4);
  }
  return r;
}

// The thread-group halves of the GPR, FPR and VMX classes, and the rails of
// a class half.
constexpr int kHalves = static_cast<int>(std::extent_v<decltype(mapper::gpr)>);
inline constexpr std::array<int, static_cast<int>(Staged::Lkct) + 1> kRailsOf = {
    static_cast<int>(std::extent_v<decltype(mapper::gpr), 1>), static_cast<int>(std::extent_v<decltype(mapper::fpr), 1>),
    static_cast<int>(std::extent_v<decltype(mapper::cr)>),     static_cast<int>(std::extent_v<decltype(mapper::vmx), 1>),
    static_cast<int>(std::extent_v<decltype(mapper::xer)>),    static_cast<int>(std::extent_v<decltype(mapper::lkct)>)};
constexpr int rails_of(Staged cls) { return kRailsOf[static_cast<int>(cls)]; }
constexpr bool has_halves(Staged cls) { return cls == Staged::Gpr || cls == Staged::Fpr || cls == Staged::Vmx; }

// The first bit of each class's half 0 in the open-rail mark: the classes in
// sweep order, each half's rails in turn.
inline constexpr auto kOpenBase = [] {
  std::array<int, static_cast<int>(Staged::Lkct) + 2> base{};
  for (int c = 0; c <= static_cast<int>(Staged::Lkct); ++c) {
    const auto cls = static_cast<Staged>(c);
    base[c + 1] = base[c] + (has_halves(cls) ? kHalves : 1) * rails_of(cls);
  }
  return base;
}();
static_assert(kOpenBase.back() <= 64, "the open-rail mark is one word");

constexpr int open_base(Staged cls, int g) { return kOpenBase[static_cast<int>(cls)] + g * rails_of(cls); }

// The rails of a class half among the open bits of the mark.
inline MarkedRails marked_rails(std::uint64_t open, Staged cls, int g) {
  const int base = open_base(cls, g);
  const std::uint64_t rails = (std::uint64_t{1} << rails_of(cls)) - 1;
  return {(open >> base) & rails, base};
}

// Marks rail r of a class half as holding an empty place.
inline void open_rail(Staged cls, int g, std::int64_t r) { open_rail(open_base(cls, g) + static_cast<int>(r)); }

// Calls f(class, thread-group half, rails, pool, demand word) for every
// staged class and half in sweep order; the rails come as their array.
template <class F>
void for_each_staged_class(mapper& m, F&& f) {
  constexpr int halves = kHalves;
  for (int g = 0; g < halves; ++g) f(Staged::Gpr, g, m.gpr[g], m.gpr_rename[g], m.gpr_demand);
  for (int g = 0; g < halves; ++g) f(Staged::Fpr, g, m.fpr[g], m.fpr_rename[g], m.fpr_demand);
  f(Staged::Cr, 0, m.cr, m.cr_rename, m.cr_demand);
  for (int g = 0; g < halves; ++g) f(Staged::Vmx, g, m.vmx[g], m.vmx_rename[g], m.fpr_demand);
  f(Staged::Xer, 0, m.xer, m.xer_rename, m.xer_demand);
  f(Staged::Lkct, 0, m.lkct, m.lkct_rename, m.lkct_demand);
}

}  // namespace model::rename
