// The FX/LS issue queue's method has two roles, told apart by its agent data's
// etype: the entry of one dispatched op, and the per-cycle manager. These are
// the pieces its body runs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/front/fetch_stats/fx_rename_count.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {

// Places one dispatched op in the queue (fx_queue_entry.cpp).
void place_fx_op(kernel::Ctx c);

// One cycle of the manager (fx_manager.cpp).
kernel::Task<> manage_fx_queue(kernel::Ctx c);

// The FX/LS selection as its body runs it on list 0, where the built body
// stands for schedule_fxls_old (fxls_select.cpp): its start and tour run in
// the caller, in the context the call makes; false where the call must go by
// id. A tour stopped at a mailbox mismatch leaves in `rest` the call of the
// tour's rest from the mismatch on; a failure is left pending.
bool select_fxls_here(kernel::Ctx c, std::optional<kernel::Call<void>>& rest);

// The lowest position that can hold anything: dispatch takes positions only
// below every present one (four threads: within a run of free positions from
// 0), counting grup_fx_issue_q_start down as it places ops, and compaction
// moves entries only up, so both halves of every position below the start
// are free (id 0). The queue's passes and searches for an id begin here.
inline int queue_floor(const mapper& m) {
  return static_cast<int>(std::clamp<std::int64_t>(m.grup_fx_issue_q_start, 0, kFxPositions));
}

// Whether either half of position p holds anything.
inline bool position_taken(const mapper& m, int p) { return (fx_entry(m, 0, p).iid | fx_entry(m, 1, p).iid) != 0; }

// Turns a released entry whose ready time has come into a free one.
inline void free_if_due(Fx_slot_tag& e, std::int64_t now) {
  if (e.iid == kReleased && e.ready_time <= now) fetch_stats::set_fx_slot_iid(e, 0);
}

// The same for every entry.
void free_released_entries(mapper& m, std::int64_t now);

// Moves entries up into free positions, towards 111, each by at most 10.
void compact_fx_queue(mapper& m, Header* owner);

// A field of an FX/LS entry, by its bytes.
struct FxField {
  const char* name;
  std::size_t offset, size;
};

// The fields that may be read of a free entry (id 0), or of one a release by
// id 0 has made a released one without a placement; the placement writes
// every other field before anything reads it, so the compaction copies only
// these of a free entry. Their readers: the searches by an id of 0 and by a
// partner's id one or two below an op's, which find free entries for ids 1
// and 2 (the ids, `slot`, the thread, `etype`, the sources, the SRQ claim's
// times, `last_issue_time`, `really_a_storagen_fx`, the mailbox); the order
// dump (`side`, `tstamp`); the occupancy pass and the rename share of a
// released entry (`issue_flag`, `access_fx`, `force_count`, `iid_orig`,
// `issued`, `gpr_writes`); the LRQ release count (`lrq_fred`); a placement
// that stops at its simple-op test (`simple_op`); `rebuild_fx_taken`
// (`ignore_count`, the pointers) and the pointers' reference counts. The
// alternative sources, which no placement writes, are among them. A reader
// of a free entry's field that is not here adds it.
#define CORVANE_FX_FIELD(f) FxField{#f, offsetof(Fx_slot_tag, f), sizeof(Fx_slot_tag::f)}
inline constexpr FxField kFxReadWhenFree[] = {
    CORVANE_FX_FIELD(exec),        CORVANE_FX_FIELD(iid),
    CORVANE_FX_FIELD(slot),        CORVANE_FX_FIELD(trace_iss),
    CORVANE_FX_FIELD(etype),       CORVANE_FX_FIELD(issue_flag),
    CORVANE_FX_FIELD(access_fx),   CORVANE_FX_FIELD(simple_op),
    CORVANE_FX_FIELD(force_count), CORVANE_FX_FIELD(side),
    CORVANE_FX_FIELD(tstamp),      CORVANE_FX_FIELD(sub_iid),
    CORVANE_FX_FIELD(read),        CORVANE_FX_FIELD(read_alt),
    CORVANE_FX_FIELD(issue_srq_held), CORVANE_FX_FIELD(ignore_count),
    CORVANE_FX_FIELD(last_issue_time), CORVANE_FX_FIELD(really_a_storagen_fx),
    CORVANE_FX_FIELD(iid_orig),    CORVANE_FX_FIELD(issued),
    CORVANE_FX_FIELD(gpr_writes),  CORVANE_FX_FIELD(lrq_fred),
    CORVANE_FX_FIELD(srq_used),    CORVANE_FX_FIELD(srq_used_time),
};
#undef CORVANE_FX_FIELD

// The occupancy pass on the manager's scratch op, which first frees each
// position's released entries whose time has come; false when an entry names
// a quad above 7.
bool count_fx_occupancy(mapper& m, inst& scratch, stat_& st, std::int64_t now);

// The next-to-complete priority lock.
void keep_ntc_please_lock(mapper& m, stat_& st, std::int64_t now);

}  // namespace model::issue
