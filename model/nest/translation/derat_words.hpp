// Words and small helpers of the data-ERAT lookup and its miss path: the
// build's ERAT and miss-queue sizes, the congruence group and small-page tag
// of an address, the translation statistics, debug lines and milestones of an
// operation, a row's tree-update list, and the miss path that the lookup goes
// on to.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/erat_update_mark.hpp"
#include "model/common/operation.hpp"
#include "model/nest/nest_words.hpp"

namespace model::translation {

constexpr bool kFourThreads = CORVANE_THREADS == 4;

constexpr std::int64_t kEratRows = std::extent_v<decltype(L1Dcache::erat_dir), 0>;
constexpr std::int64_t kEratEntries = std::extent_v<decltype(L1Dcache::erat_dir), 2>;
constexpr std::int64_t kEmqEntries = std::extent_v<decltype(L1Dcache::emq)>;
constexpr std::int64_t kTreeRequests = std::extent_v<decltype(Erat_update_tag::request)>;
constexpr std::int64_t kUnpinned = 1000;  // locked_tr of an entry pinned to no thread

// DC_TRANS events of the lookup and its miss path.
enum Event : std::int64_t {
  kHit = 0,               // + 1 for the second state class
  kMiss = 2,              // + 1 for the second state class
  kAllocated = 4,
  kSameGroup = 5,
  kNtcLockRefusal = 6,
  kStillWaiting = 7,
  kNtcLockOn = 15,
  kNtcLockOff = 17,
  kThreadHasMiss = 24,
  kNoFreeEntry = 25,
  kThreadHasMissOnSide = 26,
  kTakenOver = 27,
};

// The congruence group of an effective address: bits 24 to 27.
constexpr std::int64_t congruence_group(std::int64_t xaddr) { return (xaddr >> 24) & 0xf; }

// The tag of a small page: bits 12 to 27.
constexpr std::int64_t small_page_tag(std::int64_t xaddr) { return (xaddr >> 12) & 0xffff; }

// The state class of a counted event: 0 for states 0 and 15, 1 for 1, 2, 16
// and 17, -1 for a state that counts in neither.
constexpr std::int64_t state_class(std::int64_t state) {
  switch (state) {
    case 0:
    case 15: return 0;
    case 1:
    case 2:
    case 16:
    case 17: return 1;
    default: return -1;
  }
}

// Counts the event in the operation's row of DC_TRANS and in the all-threads
// row; a kind (prefetch) outside the array's six kinds counts nowhere. A
// reference record made from the operation counts as the operation.
template <class Record>
void count_trans(stat_& st, const Record& op, std::int64_t event) {
  constexpr auto kKinds = static_cast<std::int64_t>(std::extent_v<decltype(stat_::DC_TRANS), 1>);
  constexpr auto kRows = static_cast<std::int64_t>(std::extent_v<decltype(stat_::DC_TRANS), 0>);
  if (op.prefetch < 0 || op.prefetch >= kKinds || op.trace < 0 || op.trace >= kRows) return;
  ++st.DC_TRANS[op.trace][op.prefetch][event].count;
  ++st.DC_TRANS[all_threads_row()][op.prefetch][event].count;
}

// The same for an event of the operation's state class (hit or miss).
inline void count_trans_by_state(stat_& st, const inst& op, std::int64_t first_event) {
  if (const std::int64_t k = state_class(op.state); k >= 0) count_trans(st, op, first_event + k);
}

// The translation lines print with print_emq_status set, inside the print
// window, in the builds with scroll prints.
inline bool emq_lines(const stat_& st) { return st.print_emq_status != 0 && in_print_window(st); }

// A milestone of the operation (or of a reference made from it) in its
// context for a load or store, in the prefetch context otherwise.
template <class Record>
void kind_milestone(const Record& op, std::int64_t value) {
  if (op.prefetch == 0 || op.prefetch == 3)
    op_milestone(value, op);
  else
    prefetch_milestone(value, op);
}

// A translation milestone of the operation, with erat_java_events set.
inline void erat_milestone(const stat_& st, const inst& op, std::int64_t value) {
  if (st.erat_java_events != 0) kind_milestone(op, value);
}

// Lists an entry's path on its row's tree-update list of this cycle; a full
// list lists it no more.
inline void list_tree_update(Erat_update_tag& list, std::int64_t path) {
  const std::int64_t n = list.num_erat_updates;
  if (n < 0 || n >= kTreeRequests) return;
  list.request[n].path = path;
  list.request[n].excl = 0;
  list.num_erat_updates = n + 1;
  NoEratTreeUpdate::drop();
}

// The miss path of a lookup that found no entry (erat_miss.cpp): the wait
// for an outstanding miss, or a miss-queue entry and the table walk; the
// answer is 0.
kernel::Task<bool> erat_miss(kernel::Ctx c);

}  // namespace model::translation
