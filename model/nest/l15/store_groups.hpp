// Scans of the L1.5 store queue that gathering and stage 0 share, and the
// close of gathering.
#pragma once

#include <bit>
#include <cstdint>

#include "model/nest/l15/busy_store_mark.hpp"

namespace model::l15 {

// The entries of the L1.5 store queue that hold a command, bit k for entry k
// (their prefetch copies are not looked at), as the busy-store mark keeps
// them. None: there is no sync, no store group and no store to step.
std::uint32_t busy_store_entries(const gps& g);

// The nest driver's start: from here on the busy-store mark keeps the busy
// entries of the nest's queue, and the copy mark the prefetch copies that may
// hold a command (at first every copy).
void keep_busy_store_entries(const gps& g);

// Calls visit(k) for each entry k of a set of entries, the lowest first.
template <class Visit>
void each_entry(std::uint32_t entries, Visit visit) {
  for (; entries != 0; entries &= entries - 1) visit(std::countr_zero(entries));
}

// The oldest queued sync request (a `sub_cmd` above 5; the later entry on
// equal ids) among the busy entries; -1 when none is queued.
int oldest_sync(const gps& g, std::uint32_t busy);

// Closes the store groups whose gathering time is over; a plain function (it
// never waits) that the nest driver runs directly, also the body of its method.
void inspect_gather(gps& g, gpsctrlx& d);

}  // namespace model::l15
