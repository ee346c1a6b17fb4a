// The reload of instruction lines as its agents share it: the sector's
// request in the unit's table, the fetch group that waits for the sector and
// what the reload does differently per hardware-thread count.
#pragma once

#include <cstdint>

#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::reload {

struct ReloadBuild {
  int threads;
  // The waiting group is woken in the write cycle itself, without the
  // fetch-turn test and the deferred wake; a directory miss first looks for
  // the line under another mask, and a new line keeps the thread's own mask.
  bool single_thread;
  // The fetch-address hold after a restart at sector 0 or 2, in cycles.
  std::int64_t even_sector_hold;
  // A two-sector return names the partner sector of its 64-byte half.
  bool second_sector;
};

inline constexpr ReloadBuild kReloadBuilds[] = {
    {.threads = 1, .single_thread = true, .even_sector_hold = 3, .second_sector = true},
    {.threads = 2, .single_thread = false, .even_sector_hold = 3, .second_sector = true},
    {.threads = 4, .single_thread = false, .even_sector_hold = 2, .second_sector = false},
    {.threads = 8, .single_thread = false, .even_sector_hold = 3, .second_sector = true},
};

constexpr const ReloadBuild& reload_build_for(int threads) {
  for (const ReloadBuild& b : kReloadBuilds)
    if (b.threads == threads) return b;
  return kReloadBuilds[0];
}

inline constexpr const ReloadBuild& kReload = reload_build_for(CORVANE_THREADS);
static_assert(kReload.threads == CORVANE_THREADS, "every build has a row");

inline constexpr std::int64_t kNoEntry = -1;

// The 32-byte sector of a real or effective address in its 128-byte line.
inline std::int64_t sector_of(std::int64_t addr) { return (addr >> 5) & 3; }

// The set and EA tag of the reference's effective line number (`e_tag`).
inline std::int64_t set_of_line(std::int64_t e_tag) { return e_tag & (fetch::kL1iSets - 1); }
inline std::int64_t ea_tag_of_line(std::int64_t e_tag) { return e_tag & 0x1ffff; }

// The outstanding request of the reference's real line that carries nest tag
// `fetch_id` (touches excluded), or kNoEntry.
std::int64_t request_of_tag(const ifetch_unit& ifu, const ref& r);

// The outstanding request of the reference's real line asked for in cycle
// `fetch_id` (a matched request's identity), or kNoEntry.
std::int64_t request_asked_at(const ifetch_unit& ifu, const ref& r);

// The first fetch group that waits for the reference's sector (`y`) of its
// real line, or kNoEntry.
std::int64_t waiting_group(const ifetch_unit& ifu, const ref& r);

// A waiting group was found: it and the group that waits for the nest are
// reported as about to resume.
void mark_resuming(ifetch_unit& ifu, fetch::Group& g);

// Searches for the group that waits for the sector; when found, `u` names it,
// it is marked as resuming and `b` := 1 (else `b` := 0).
void find_and_mark(ifetch_unit& ifu, ref& r);

// The way of the set that holds the reference's line for the thread bits
// `bits`, or fetch::kNoWay.
std::int64_t line_way(const fetch::L1iSet& set, const ref& r, std::int64_t bits);

}  // namespace model::reload
