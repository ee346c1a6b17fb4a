// Rules on an operation's record (inst) that the units apply alike: the flush
// test, register classes, the operation's completion-table entry and its
// stall counters.
#pragma once

#include <cstdint>
#include <iterator>
#include <type_traits>

#include "kernel/agents.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/common/common.hpp"
#include "model/common/stall_counts.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/cmpl_trace/cmpl_trace.hpp"

namespace model {

inline constexpr std::int64_t kFirstWrongPathId = 800000000;  // wrong-path tests of completion: id above it
inline constexpr std::int64_t kNoGctEntry = 1000;         // cmpl_index of an operation without a GCT entry
inline constexpr std::int64_t kGctEntries = std::extent_v<decltype(mapper::cmpl)>;

// A 64-bit word as the int of a debug line's %d.
constexpr int as_int(std::int64_t v) { return static_cast<int>(v); }

// A quadword store (stq): two operations of eight bytes each.
inline bool is_quad_store(const inst& op) { return op.opcode == 62 && op.opcode_ext == 2; }

// A quadword store cracked into a pair of doubleword stores, an address and a
// data operation each; the trace feed's one-store form (super_stores) is a
// single address and data operation for both doublewords.
inline bool is_quad_store_pair(const inst& op) { return is_quad_store(op) && op.expand_max > 2; }

// True while the current cycle lies in the print window scroll_begin2 ..
// scroll_end2, in every build: the window of the debug lines that the builds
// without scroll prints keep.
inline bool in_window(const stat_& s) { return cycle_within(s.scroll_begin2, s.scroll_end2); }

// The all-threads row of a per-thread statistics array.
inline std::int64_t all_threads_row() { return kernel::run_parameters.number_of_traces; }

// A flush covers the operation: the thread's flush is on and the operation is
// younger than its point, or has id 0 (ids compare unsigned).
inline bool flush_covers(const Flush_tag& f, std::int64_t id) {
  return f.on != 0 && (static_cast<std::uint64_t>(id) > static_cast<std::uint64_t>(f.id) || id == 0);
}

// Release delay, in cycles, of the renames and entries that a flush frees, by
// the thread's flush class (stat flush_type): none yet, an operation's flush
// request, a dispatch-hold or balance flush, a branch misprediction, a
// request with reason 6, a request with reason 51. -1 for any other class.
inline std::int64_t flush_release_delay(std::int64_t flush_class) {
  constexpr std::int64_t kDelay[] = {5, 7, 5, 4, 20, 10};
  if (flush_class < 0 || flush_class >= static_cast<std::int64_t>(std::size(kDelay))) return -1;
  return kDelay[flush_class];
}

// A register number's class: 0 general, 1 floating-point or vector-scalar, 2
// condition-register field, 3 link and count register.
constexpr std::int64_t reg_class(std::int64_t reg) { return reg / 100; }

// 1 when an odd number of the operation's three targets are general registers:
// what a unit adds to GPR_POST_FIN at finish and the operation's end takes off.
inline std::int64_t gpr_target_parity(const inst& op) {
  return (reg_class(op.reg_write_A) == 0) ^ (reg_class(op.reg_write_B) == 0) ^ (reg_class(op.reg_write_C) == 0);
}

// The operation's GCT entry; null when it holds none.
inline Cmpl_tag* gct_entry(mapper& map, const inst& op) {
  if (op.cmpl_index < 0 || op.cmpl_index >= kGctEntries) return nullptr;
  return &map.cmpl[op.cmpl_index];
}

// Adds n cycles to the operation's stall counter of a reason (record id mod 16
// of its GCT entry); an operation without an entry, or a reason outside the
// counters, counts nowhere.
inline void add_stall(mapper& map, const inst& op, int reason, std::int64_t n = 1) {
  constexpr int kReasons = std::extent_v<decltype(Stall_reason_tag::why)>;
  if (reason < 0 || reason >= kReasons) return;
  if (gct_entry(map, op)) raise_stall_count(map, op.cmpl_index, op.id & 15, reason, n);
}

// Marks the operation's member slot finished in its GCT entry: one member
// fewer outstanding in its sub-group, the finish cycle and reason in its slot.
// The operation keeps its entry.
inline void finish_member(mapper& map, const inst& op, std::int64_t now) {
  if (Cmpl_tag* e = gct_entry(map, op)) {
    --e->count[op.cmpl_sub_index].count;
    Finished_tag& f = e->finished[op.op_number];
    f.done = 0;
    f.xtime = now;
    f.pmu_r = op.cmpl_r;
  }
}

// Marks the operation's member slot finished in its GCT entry and lets the
// operation refer to the entry no more.
inline void mark_member_finished(mapper& map, inst& op, std::int64_t now) {
  finish_member(map, op, now);
  op.cmpl_index = kNoGctEntry;
}

// The thread's valid GCT entry with the smallest first id above the
// operation's id (the later index on a tie), or -1.
inline std::int64_t next_younger_entry(const mapper& map, const inst& op) {
  std::int64_t found = -1;
  for (std::int64_t i = 0; i < kGctEntries; ++i) {
    const Cmpl_tag& e = map.cmpl[i];
    const auto first = static_cast<std::uint64_t>(e.iid);
    if (e.valid != 0 && e.trace_cmp == op.trace && first > static_cast<std::uint64_t>(op.id) &&
        (found < 0 || first <= static_cast<std::uint64_t>(map.cmpl[found].iid)))
      found = i;
  }
  return found;
}

// An operation leaves the machine: the counts of operations (ops) and of first
// operations of instructions (aops) in flight drop, never below 0; an
// operation with id 0 was never counted.
inline void count_out_of_flight(stat_& st, const inst& op) {
  if (op.id == 0) return;
  if (st.ops != 0) --st.ops;
  if (op.expand_seq == 1 && st.aops != 0) --st.aops;
}

// The operation belongs to the branch the feed adds past its trace's last
// instruction (until the trace has ended, its last count lies above every id).
inline bool past_trace_end(const stat_& st, const inst& op) { return op.arch_id > st.kill_on[op.trace].count; }

// The completion-trace record of a completing operation: written for the last
// operation of a traced instruction of the trace while the trace is on.
inline void write_op_cmpl_trace(const stat_& st, const inst& op) {
  if (st.write_cmpl_trace_mode == 0 || op.expand_seq != op.expand_max || op.id > kLastTracedId ||
      past_trace_end(st, op))
    return;
  write_cmpl_trace(as_int(op.arch_id), as_int(op.id), as_int(op.iaddr), as_int(op.iaddr_b), as_int(op.iaddr_c),
                   as_int(op.iaddr_d), kernel::pass_time(), as_int(op.xaddr_d), as_int(op.xaddr_b),
                   as_int(op.xaddr_c), as_int(op.image), as_int(op.trace), as_int(op.page_size), as_int(op.addr),
                   as_int(op.addr_b));
}

}  // namespace model
