// Words and steps of the data-ERAT updates: the second level's size, the
// translation of a reference's page, the wake time of a miss-queue side, the
// directory-busy cycle of a row, an entry written with a translation, its
// protection, the write's counts and line, and the end of a thread's
// next-to-complete lock.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/nest/translation/derat_words.hpp"

namespace model::translation {

constexpr std::int64_t kErat2Entries = std::extent_v<decltype(L1Dcache::erat2_dir), 2>;
constexpr std::int64_t kQueueSides = std::extent_v<decltype(stat_::emq_suspend_busy), 0>;
constexpr std::int64_t kEratWriteMark = 311;  // milestone of an ERAT write

// DC_TRANS events of the updates and the victim choice.
enum UpdateEvent : std::int64_t {
  kProtectedWrite = 19,
  kProtectedVictim = 20,
};

constexpr bool in_range(std::int64_t v, std::int64_t n) { return v >= 0 && v < n; }

// The reference's page: its tag x (the page number of a larger page, which
// also sets b and c for the largest class) and its segment word c.
kernel::Task<> page_of_ref(kernel::Ctx c);

// z := x and the row offset y: 0, or the row hash's with orvo_derat_hash set
// (which has no body: runtime error 15).
kernel::Task<> row_offset(kernel::Ctx c);

// Checks the reference's thread group and miss-queue side (runtime error 15
// outside the build's rows and sides), then posts wake time b for the
// operations of side x, the ERAT-miss-queue pair of myside's unit, that wait
// after an ERAT reject.
void post_wake(kernel::Ctx c);

// The directory of the thread group's row is busy in `cycle` (0: in none);
// the one-thread core marks both rows.
void mark_directory_busy(L1Dcache& dc, std::int64_t row, std::int64_t cycle);

// Writes the reference's translation into an entry of either level; the
// writer sets last_tstamp where it does.
template <class Entry>
void write_translation(Entry& e, const ref& r) {
  e.tag = r.x;
  e.segment = r.c;
  e.segment2 = r.xaddr_c;
  e.tstamp = nest::now();
  e.trace_erat = r.trace;
  e.size = r.page_size;
  e.part_iid = 0;
  if constexpr (std::is_same_v<Entry, Erat_dir_tag>) e.thread_valid = 1;
}

// The reference's miss-queue entry, or null.
inline Emq_tag* held_entry(const ref& r) { return r.emq_held.addr ? deref<Emq_tag>(r.emq_held) : nullptr; }

// The miss was taken (or its walk started) next to complete.
inline bool taken_next_to_complete(const ref& r) {
  const Emq_tag* e = held_entry(r);
  return e != nullptr && e->ntc != 0;
}

// After the write of entry repl_slot of row u + y: its protection for an
// operation next to complete (event 19, "PROTECT"), the write's power counts
// and its "updated" line.
void finish_write(L1Dcache& dc, const ref& r, Erat_dir_tag& e);

// The thread's next-to-complete lock ends with its update: event 17 after
// more than 7 allocations that were not next to complete, the count reset,
// and every miss-queue entry pinned to the thread unpinned.
kernel::Task<> end_ntc_lock(kernel::Ctx c);

}  // namespace model::translation
