// The entries of the rename pools by architected register, so that the
// searches for the allocated entries of one register (the completion's free
// of the older writers, the source map's youngest writer) read those entries
// only instead of a line of every entry of the pool. Freed entries keep the
// register they named, and a pool of a hundred entries holds dozens of one
// register.
//
// For each pool searched (each thread group's half its own) and each register
// 0 to 99 there is a bit per entry. Every entry that is allocated (`valid`
// not 0) and names the register has its bit; a bit may outlive its entry's
// allocation or name, so the searches test the entry and clear the bits that
// no longer hold. Only four writes allocate an entry or rename an allocated
// one, and each calls `NamedEntries::named`: the target set-up at dispatch,
// the warm preload, the architected entries of start-up and the swap-in from
// the SAR. A pool's bits are built from its entries at its first search; they
// describe one mapper, known by its creation serial, and the first search of
// another starts anew. A test that fills entries of a pool already searched
// calls `named` for them, or `forget`.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "kernel/structures.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {

// The most entries of a pool (the largest, of the four- and eight-thread
// builds, holds 500).
inline constexpr std::size_t kMostPoolEntries = 512;

class NamedEntries {
 public:
  static constexpr std::int64_t kRegisters = 100;

  // After a write that allocates entry `e` of mapper m, or names an allocated
  // one: the entry gets the bit of its register.
  static void named(const mapper& m, const Rename_entry_tag& e) {
    if (serial_ != serial_of(&m) || !in_range(e.arch_reg)) return;
    for (int s = 0; s < pools_; ++s)
      if (&e >= begin_[s] && &e < begin_[s] + size_[s]) set(s, e.arch_reg, static_cast<std::size_t>(&e - begin_[s]));
  }

  // Drops the bits: each pool's next search builds them from its entries.
  static void forget() { serial_ = 0; }

  // Visits, lowest first, the entries of `pool` (one of m's pools, whole)
  // that name `arch` and are allocated (`valid` not 0), with their index; each
  // visit returns false to end the search. A visit may free its entry.
  template <class Visit>
  static void each_named(const mapper& m, std::span<const Rename_entry_tag> pool, std::int64_t arch, Visit visit) {
    const int slot = slot_of(m, pool);
    // Without bits for the pool or the register, every entry is tested.
    std::uint64_t every[kWords];
    std::uint64_t* words = slot >= 0 && in_range(arch) ? bits_[slot][arch] : every_entry(every, pool.size());
    for (std::size_t w = 0; w * 64 < pool.size(); ++w) {
      for (std::uint64_t left = words[w]; left != 0; left &= left - 1) {
        const std::size_t i = 64 * w + static_cast<std::size_t>(std::countr_zero(left));
        const Rename_entry_tag& e = pool[i];
        const bool more = !holds(e, arch) || visit(i);
        if (!holds(e, arch)) words[w] &= ~(std::uint64_t{1} << (i % 64));
        if (!more) return;
      }
    }
  }

 private:
  static constexpr std::size_t kWords = kMostPoolEntries / 64;
  // The most pools with bits (more are searched in every entry): eight
  // classes, three of them with a pool per thread group.
  static constexpr int kMostPools = 16;

  static bool holds(const Rename_entry_tag& e, std::int64_t arch) { return e.arch_reg == arch && e.valid != 0; }
  static bool in_range(std::int64_t arch) { return static_cast<std::uint64_t>(arch) < kRegisters; }
  static std::uint64_t* every_entry(std::uint64_t (&words)[kWords], std::size_t n) {
    for (std::size_t w = 0; w < kWords; ++w)
      words[w] = n >= 64 * (w + 1) ? ~std::uint64_t{0} : n > 64 * w ? (std::uint64_t{1} << (n % 64)) - 1 : 0;
    return words;
  }
  static void set(int slot, std::int64_t arch, std::size_t i) {
    bits_[slot][arch][i / 64] |= std::uint64_t{1} << (i % 64);
  }

  // The pool's place among those with bits, given one at its first search
  // (-1 when all are taken or the pool is larger than the bits).
  static int slot_of(const mapper& m, std::span<const Rename_entry_tag> pool) {
    if (serial_ != serial_of(&m)) {
      serial_ = serial_of(&m);
      pools_ = 0;
    }
    for (int s = 0; s < pools_; ++s)
      if (begin_[s] == pool.data() && size_[s] == pool.size()) return s;
    return add_pool(pool);
  }
  static int add_pool(std::span<const Rename_entry_tag> pool);

  alignas(64) inline static std::uint64_t bits_[kMostPools][kRegisters][kWords] = {};
  inline static const Rename_entry_tag* begin_[kMostPools] = {};
  inline static std::size_t size_[kMostPools] = {};
  inline static int pools_ = 0;
  inline static std::int32_t serial_ = 0;  // the creation serial of the mapper described; 0: none yet
};

}  // namespace model::operands
