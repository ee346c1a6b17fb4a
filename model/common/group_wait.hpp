// The wait of an operation for its group's completion, one cycle at a time.
// While the thread's flush record spares the operation and the group is not
// complete, the waiting cycle's tests (the flush test, the completion tag's)
// can only fail: the operation sleeps through its waits, and the writers of
// what they read wake it: the thread's completion tag, when it passes the
// operation's group, and every write of the thread's flush record that leaves
// it on over the operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <source_location>
#include <type_traits>

#include "kernel/sleep.hpp"
#include "model/common/sleep_lists.hpp"
#include "model/meta/vocabulary.hpp"

namespace model {

// The thread's operations asleep in the wait for their groups, by the
// group's tag.
using sleep_lists::kTagLists;
inline kernel::SleepList& group_waiters(std::int64_t thread, std::int64_t gtag) {
  return kernel::sleep_list(sleep_lists::group(thread, gtag));
}

// The flush record leaves the operation alone in both readings of the ids
// that the waits' flush tests make (signed and unsigned): it is off, or on at
// a point the operation is not younger than.
inline bool flush_spares(const Flush_tag& f, std::int64_t id) { return f.on == 0 || (id > 0 && f.id >= 0 && id <= f.id); }

// The operation's waiting cycle would find its tests failed.
inline bool group_wait_quiet(const mapper& map, const inst& op) {
  const std::int64_t t = op.trace;
  return flush_spares(map.flush[t], op.id) &&
         static_cast<std::uint64_t>(op.gtag) > static_cast<std::uint64_t>(map.complete[t].cmpl_gtag);
}

// By thread, at least the id of every operation asleep in the wait (the
// largest id for one below 1): a flush point at or after it spares them all.
// A sleep raises it, a walk of the lists sets it to what they hold; a value
// left from an earlier run is only too large, which costs a walk.
inline std::int64_t youngest_group_waiter[std::extent_v<decltype(mapper::flush)>];

// The thread's groups asleep in the wait for its completion serializer, by
// the ticket each took as it entered the wait
// (model/mapper/completion/serializer_queue.hpp).
inline kernel::SleepList& serializer_waiters(std::int64_t thread, std::uint64_t ticket) {
  return kernel::sleep_list(sleep_lists::serializer(thread, ticket));
}

// Every group of the thread waiting for its serializer tests again.
inline void wake_serializer_waiters(std::int64_t thread) {
  for (std::uint64_t k = 0; k < sleep_lists::kTicketLists; ++k) kernel::wake(serializer_waiters(thread, k));
}

// A completion entry's castout count was raised: every group waiting for its
// serializer tests again (the wait clears the count).
inline void wake_serializer_waiters() {
  for (std::int64_t t = 0; t < CORVANE_THREADS; ++t) wake_serializer_waiters(t);
}

// The thread's flush record was written: the waiting operations and the
// groups waiting for the serializer that it no longer spares wake. A spared
// group would find the serializer taken, or free with the waiter that takes it
// woken already (model/mapper/completion/serializer_queue.hpp), in a cycle
// that changes nothing.
inline void wake_flushed_waiters(const mapper& map, std::int64_t thread) {
  const Flush_tag& f = map.flush[thread];
  if (f.on != 0)
    for (std::uint64_t k = 0; k < sleep_lists::kTicketLists; ++k)
      kernel::wake_where(serializer_waiters(thread, k), [&f](const Agent* a) {
        return !flush_spares(f, static_cast<const bb*>(user_part(a->data))->id);
      });
  std::int64_t& youngest = youngest_group_waiter[thread];
  if (f.on == 0 || f.id >= youngest) return;
  youngest = 0;
  for (std::uint64_t g = 0; g < kTagLists; ++g)
    kernel::wake_where(group_waiters(thread, static_cast<std::int64_t>(g)), [&f, &youngest](const Agent* a) {
      const std::int64_t id = static_cast<const inst*>(user_part(a->data))->id;
      if (!flush_spares(f, id)) return true;
      if (id > youngest) youngest = id;
      return false;
    });
}

// All the thread's waiting operations wake.
inline void wake_group_waiters(std::int64_t thread) {
  for (std::uint64_t g = 0; g < kTagLists; ++g) kernel::wake(group_waiters(thread, static_cast<std::int64_t>(g)));
}

// The thread's completion tag is set: the operations of the groups it passes
// wake (all the thread's, for a tag below 0, where the waits' signed and
// unsigned tests part, or for a long move).
inline void set_completion_tag(mapper& map, std::int64_t thread, std::int64_t gtag) {
  std::int64_t& tag = map.complete[thread].cmpl_gtag;
  if (tag < 0 || gtag < 0 || gtag - tag >= static_cast<std::int64_t>(kTagLists))
    wake_group_waiters(thread);
  else
    for (std::int64_t g = tag + 1; g <= gtag; ++g) kernel::wake(group_waiters(thread, g));
  tag = gtag;
}

// One cycle of the operation's wait for its group. A wait whose cycle tests
// more than the flush and the completion tag sleeps only while `also_quiet`
// says those other tests fail too (and whoever turns them true must wake the
// thread's group waiters).
inline kernel::SleepUntilChanged wait_for_group(const mapper& map, const inst& op, bool also_quiet = true,
                                                std::source_location loc = std::source_location::current()) {
  const bool quiet = also_quiet && group_wait_quiet(map, op);
  if (quiet) {
    std::int64_t& youngest = youngest_group_waiter[op.trace];
    const std::int64_t id = op.id > 0 ? op.id : std::numeric_limits<std::int64_t>::max();
    if (id > youngest) youngest = id;
  }
  return kernel::sleep_until_changed(group_waiters(op.trace, op.gtag), quiet, loc);
}

}  // namespace model
