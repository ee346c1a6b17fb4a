// The fetch unit's view of its own thread: the unit, the objects its links
// lead to and the thread number, taken once at the start of a method body.
#pragma once

#include <cstdint>

#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch {

struct Unit {
  ifetch_unit* ifu;
  stat_* st;
  mapper* map;   // the mapper (`mapper` link)
  mapper* cmpl;  // the mapper whose flush, EAT and completion rows are the thread's (`cmpl` link)
  br_unit* bru;
  trace_read* tr;
  L1Icache* ic;
  L1Dcache* dcache;
  int t;

  explicit Unit(Header* object)
      : ifu(static_cast<ifetch_unit*>(user_part(object))),
        st(deref<stat_>(ifu->stat_)),
        map(deref<mapper>(ifu->mapper)),
        cmpl(deref<mapper>(ifu->cmpl)),
        bru(deref<br_unit>(ifu->bru)),
        tr(deref<trace_read>(ifu->trace_read)),
        ic(deref<L1Icache>(ifu->icache)),
        dcache(deref<L1Dcache>(ifu->dcache)),
        t(static_cast<int>(ifu->trace_if)) {}

  // The wrong-guess index of the thread's statistics rows.
  std::int64_t wg() const { return st->wg_if[t].x; }
  // True when the thread's fetch was flushed in this cycle.
  bool flushed_now() const { return st->flush_ifetching[t].xtime == static_cast<std::int64_t>(cycle()); }
  // True when the thread owns the fetch port in this cycle.
  bool fetch_turn() const { return st->trace_ifetch_time[t].xt == static_cast<std::int64_t>(cycle()); }
  // The instruction the thread's latest flush is at.
  std::int64_t flush_id() const { return cmpl->flush[t].id; }
  // True when the mapper's flush record of the thread is live.
  bool flush_live() const { return cmpl->flush[t].id != 0 && cmpl->flush[t].on != 0; }
};

// The current cycle as a signed model word.
inline std::int64_t now() { return static_cast<std::int64_t>(cycle()); }

// The slot of cycle c - back (0 <= back <= n) in a ring of n slots indexed by
// cycle, for a cycle c never negative: the unsigned remainder of c raised by
// n - back, the slot ring_index gives in about half its instructions.
inline std::int64_t cycle_slot(std::int64_t c, std::int64_t n, std::int64_t back = 0) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(c + (n - back)) % static_cast<std::uint64_t>(n));
}

// A fetch-unit milestone: context thread + 100, sent only for a non-zero id.
void fetch_milestone(std::int64_t value, int thread, std::int64_t id);

}  // namespace model::fetch
