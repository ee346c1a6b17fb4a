// The SRQ entries of an L1 data cache that may hold a store of each thread,
// bit k of a thread's set for entry k. The load-hit-store walk over a cache
// it holds no sets for walks every entry and then marks the entries it finds
// of each thread; a walk of one thread's set drops the entries it finds
// freed or of another thread; the writes that give an entry an id (the fill,
// which also gives its thread, and the store-hit-load's mark of a store's
// entry with the load's id) add the entry to its thread's set. An entry
// freed after a walk stays in its set: a set tells only where an entry of
// its thread may be. The sets name the one cache they hold for by the
// cache's creation serial. They are kept in the builds of several threads:
// with one, the walk of every entry costs no more than the set's upkeep.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "kernel/structures.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"

namespace model::lsu {

class SrqThreads {
 public:
  static constexpr std::size_t kWords = (kSrqEntries + 63) / 64;
  static constexpr std::size_t kThreads = CORVANE_THREADS;
  static constexpr bool kKept = kThreads > 1;

  // The set of the thread's entries, or nullptr where the sets hold for
  // another cache or the thread has none.
  static std::uint64_t* of(const void* cache, std::int64_t thread) {
    if (!kKept || serial_of(cache) != serial_ || static_cast<std::uint64_t>(thread) >= kThreads) return nullptr;
    return sets_[thread];
  }

  // Marks every entry in use of each thread, for this cache.
  static void mark_all(const L1Dcache& l1) {
    if constexpr (!kKept) return;
    for (auto& set : sets_)
      for (std::uint64_t& w : set) w = 0;
    for (std::int64_t k = 0; k < kSrqEntries; ++k) {
      const LRQ_tag& s = l1.SRQ[k];
      if (s.iid != 0 && static_cast<std::uint64_t>(s.trace_cpr) < kThreads) add(s.trace_cpr, k);
    }
    serial_ = serial_of(&l1);
  }

  static void filled(const void* cache, std::int64_t entry, std::int64_t thread) {
    if (kKept && serial_of(cache) == serial_ && static_cast<std::uint64_t>(thread) < kThreads) add(thread, entry);
  }
  // The same for an entry named by its address, where it is one of the SRQ's.
  static void filled(const L1Dcache& l1, const LRQ_tag* e) {
    if (e >= std::begin(l1.SRQ) && e < std::end(l1.SRQ)) filled(&l1, e - std::begin(l1.SRQ), e->trace_cpr);
  }

 private:
  static void add(std::int64_t thread, std::int64_t entry) {
    sets_[thread][entry / 64] |= std::uint64_t{1} << (entry % 64);
  }

  inline static std::int32_t serial_ = 0;  // serials start at 1
  inline static std::uint64_t sets_[kThreads][kWords] = {};
};

// Visits, in index order, the entries of the thread's set that hold a store
// of the thread, and drops the others from the set.
template <class Visit>
void each_store_of_thread(const L1Dcache& l1, std::uint64_t* set, std::int64_t thread, Visit&& visit) {
  for (std::size_t w = 0; w < SrqThreads::kWords; ++w)
    for (std::uint64_t bits = set[w]; bits != 0; bits &= bits - 1) {
      const std::int64_t k = static_cast<std::int64_t>(w * 64) + std::countr_zero(bits);
      const LRQ_tag& s = l1.SRQ[k];
      if (s.iid == 0 || s.trace_cpr != thread) {
        set[w] &= ~(std::uint64_t{1} << (k % 64));
        continue;
      }
      visit(k);
    }
}

}  // namespace model::lsu
