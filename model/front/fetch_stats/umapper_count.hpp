// The statistics' count of held unified-mapper entries. An entry is held
// while it names an operation and, once released, until its reuse time. The
// count is kept where entries are taken and released, in place of a walk of
// the map every cycle: the taken entries as a number, and a mark on each
// entry written, kept until the sampling finds the entry taken or its reuse
// time come. Every write of an entry's operation or reuse time goes through
// the two functions below.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/meta/vocabulary.hpp"

namespace model::fetch_stats {

constexpr std::int64_t kUmapperEntries = std::extent_v<decltype(mapper::umapper)>;
constexpr int kUmapperWords = static_cast<int>((kUmapperEntries + 63) / 64);

struct UmapperCount {
  const Umapper_tag* map = nullptr;  // the map counted; none before the first sample
  std::int64_t sampled = 0;          // the cycle of the last sample
  std::int64_t taken = 0;            // entries naming an operation
  std::uint64_t marked[kUmapperWords] = {};  // entries written since a sample saw them free
};

inline UmapperCount umapper_count;

// Writes that may leave an entry free to stage (a release, a take naming no
// operation), counted for the rename sweep, which skips the rails it found
// idle while the count stays.
inline std::uint64_t umapper_frees = 0;

// Marks entry i for the next sample's look.
inline void mark_umapper_entry(std::int64_t i) { umapper_count.marked[i / 64] |= std::uint64_t{1} << (i % 64); }

// Entry i names operation iid from now on (an id of 0 leaves it to its
// reuse time, which the mark has the sample look at).
inline void take_umapper_entry(mapper& map, std::int64_t i, std::int64_t iid) {
  Umapper_tag& u = map.umapper[i];
  umapper_count.taken += (iid != 0 ? 1 : 0) - (u.iid != 0 ? 1 : 0);
  u.iid = iid;
  if (iid == 0) ++umapper_frees;
  mark_umapper_entry(i);
}

// Entry i names no operation and is held up to its reuse cycle.
inline void release_umapper_entry(mapper& map, std::int64_t i, std::int64_t reuse) {
  Umapper_tag& u = map.umapper[i];
  if (u.iid != 0) --umapper_count.taken;
  u.iid = 0;
  u.ready_time = reuse;
  ++umapper_frees;
  mark_umapper_entry(i);
}

// The entries held in cycle now: those naming an operation or with a reuse
// time after now. The first sample of a map, and one that does not follow
// the previous sample by one cycle (a new run), count the whole map; later
// ones read the count kept since.
std::int64_t held_umapper_entries(const mapper& map, std::int64_t now);

}  // namespace model::fetch_stats
