// Small helpers every model unit uses: the current cycle, ring slots, the row
// of a per-build table, the line of a runtime error, the objects behind model
// pointers, the print window of the debug lines and the pipe-viewer
// milestones of an operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>

#include "kernel/agents.hpp"
#include "kernel/build_config.hpp"
#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "kernel/structures.hpp"
#include "model/meta/vocabulary.hpp"

namespace model {

// Ids 1 to this are operations of the traces; larger ids are wrong-path and
// prefetch operations.
inline constexpr std::int64_t kLastTracedId = 799999999;

// Thread 0's statistics step (the per-cycle sampling that also clears the
// per-cycle tallies) goes on after the final report only under the viewer
// scroll or the end by traces; otherwise it ends with the report.
inline bool statistics_step_ends_at_report(const stat_& st) {
  return st.sscroll_pipe == 0 && st.end_of_trace_option2 == 0;
}

// The current cycle: the simulated time of the running pass truncated to a
// whole number. The time is never negative, so the truncation is a signed
// conversion (one instruction where an unsigned one takes seven).
inline std::uint64_t cycle() {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(kernel::pass_time()));
}

// v mod n in 0..n-1 (n > 0), also for a negative v: the slot of a ring indexed
// by cycle or count. One division: the model takes a slot in most of its steps.
constexpr std::int64_t ring_index(std::int64_t v, std::int64_t n) {
  const std::int64_t r = v % n;
  return r < 0 ? r + n : r;
}

// The load-store units of the build: four, and two in the four-thread core,
// whose issue queue sends every operation to units 0 and 1 and whose nest
// takes the load requests of those two units only.
inline constexpr std::int64_t kLoadStoreUnits = CORVANE_THREADS == 4 ? 2 : 4;

// The load-store unit an operation's `myside` runs on: with the LSQA a load or
// store keeps its LSQA side (0 to 7) and runs on unit side mod
// kLoadStoreUnits, otherwise its side is the unit. Tables kept per unit take
// it; the LSQA's own tables, counts and lines keep the LSQA side. A value
// outside 0 to 7 comes back as it is, for the caller's range check.
constexpr std::int64_t unit_of_side(std::int64_t side) {
  return side >= kLoadStoreUnits && side < 8 ? side % kLoadStoreUnits : side;
}

// The ERAT-miss-queue pair of a side: sides 0, 1, 4 and 5 have pair 0, the
// others pair 1 (units 0 and 1 share pair 0, units 2 and 3 pair 1). The
// four-thread core keeps both pairs: its sides 2 and 3 run on units 0 and 1
// but queue their translation misses in pair 1.
constexpr std::int64_t emq_pair_of_side(std::int64_t side) {
  return (side >= 4 && side < 8 ? side & 3 : side) >> 1;
}

// The row of a per-build table (rows with a `threads` field) for a thread
// build; the first row when none matches.
template <class Row, std::size_t N>
constexpr const Row& build_row(const Row (&rows)[N], int threads) {
  for (const Row& r : rows)
    if (r.threads == threads) return r;
  return rows[0];
}

// The model line of a runtime error raised by the statement that names it.
inline kernel::Line here(std::source_location loc = std::source_location::current()) {
  return {kernel::line_of(loc)};
}

// Runtime error 15 at the model source line of the step, for a value or state
// that no rule of the method handles.
inline kernel::Fail unhandled_value(std::source_location loc = std::source_location::current()) {
  return kernel::fail(15, here(loc));
}

// The same error in a body that never waits, which returns at once after it.
inline void fail_unhandled(std::source_location loc = std::source_location::current()) {
  kernel::fail_body(15, kernel::line_of(loc));
}

// The object a model pointer leads to.
template <class T>
T* deref(const FatPtr& p) {
  return static_cast<T*>(p.addr);
}

// The statistics object and the L1 data cache a unit reaches through its
// `stat` and `dcache` links.
template <class Unit>
stat_& stat_of(const Unit& u) {
  return *deref<stat_>(u.stat_);
}
template <class Unit>
L1Dcache& dcache_of(const Unit& u) {
  return *deref<L1Dcache>(u.dcache);
}

// True while the current cycle lies in begin .. end (both included), the
// bounds read as unsigned cycle words: a negative end is the last cycle.
inline bool cycle_within(std::int64_t begin, std::int64_t end) {
  const std::uint64_t now = cycle();
  return static_cast<std::uint64_t>(begin) <= now && now <= static_cast<std::uint64_t>(end);
}

// True in the builds with scroll prints while the current cycle lies in the
// print window scroll_begin2 .. scroll_end2 (both included).
inline bool in_print_window(const stat_& s) { return kScrollPrints && cycle_within(s.scroll_begin2, s.scroll_end2); }

// True while the current cycle lies strictly between begin and end, the
// bounds read as unsigned cycle words.
inline bool cycle_between(std::int64_t begin, std::int64_t end) {
  const std::uint64_t now = cycle();
  return static_cast<std::uint64_t>(begin) < now && now < static_cast<std::uint64_t>(end);
}

// True while the cycle lies strictly inside the LSQA debug lines' window
// lsqa_print_t0 .. lsqa_print_t1, in every build.
inline bool in_lsqa_window(const L1Dcache& l1) { return cycle_between(l1.lsqa_print_t0, l1.lsqa_print_t1); }

// True in the builds with scroll prints while the link-stack tracking is on
// and the current cycle lies in its window track_lk_t0 .. track_lk_t1.
inline bool in_track_window(const mapper& map) {
  return kScrollPrints && map.track_lk != 0 && cycle_within(map.track_lk_t0, map.track_lk_t1);
}

namespace detail {
// op_milestone once the stream takes records.
void record_op_milestone(std::int64_t value, const inst& op);
void record_op_milestone(std::int64_t value, const ref& r);
}  // namespace detail

// A milestone of an operation in the pipe-viewer stream, in the builds with
// scroll prints and only for ids 1 to 799999999: context id is the op's
// thread + 100 (another 100 for a piece with a sub_id), context value its id +
// sub_id. A reference record made from the operation stands for it. The
// stream's mode is tested at the call: outside the viewer window, where most
// milestones fall, the stream drops every record.
inline void op_milestone(std::int64_t value, const inst& op) {
  if (!pipe_records_dropped()) detail::record_op_milestone(value, op);
}
inline void op_milestone(std::int64_t value, const ref& r) {
  if (!pipe_records_dropped()) detail::record_op_milestone(value, r);
}

// The pipe-viewer record that ends an operation's context, under the same
// rules as op_milestone.
void op_destroy_end(const inst& op);

// A milestone of a prefetch operation, under the same rules: its context id
// is the op's thread + 210, its context value its id.
void prefetch_milestone(std::int64_t value, const inst& op);
void prefetch_milestone(std::int64_t value, const ref& r);

}  // namespace model
