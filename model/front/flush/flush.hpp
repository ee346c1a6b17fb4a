// What the flush methods of a thread's fetch unit share: the objects they work
// on, the immediate or delayed mode of the mapper, the pending-flush record of
// delayed flushing with its debug lines, and the counts and marks that several
// kinds of flush leave alike.
#pragma once

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::flush {

inline constexpr std::int64_t kFlushPending = 6;  // fetch state of a flush the fetch agent has to carry out

// The objects a flush method of a fetch unit works on: the unit, the mapper
// that keeps the thread's flush record, the statistics and the operation in
// the agent's data (its thread is the flushed one).
struct Flush {
  ifetch_unit* ifu;
  mapper* map;
  stat_* st;
  inst* op;

  explicit Flush(kernel::Ctx c)
      : ifu(c.self<ifetch_unit>()),
        map(deref<mapper>(ifu->cmpl)),
        st(deref<stat_>(ifu->stat_)),
        op(c.data<inst>()) {}

  int t() const { return static_cast<int>(op->trace); }
  Flush_tag& record() const { return map->flush[op->trace]; }
  // The mapper as the target of its methods.
  const FatPtr& mapper_target() const { return ifu->cmpl; }
};

inline std::int64_t now() { return static_cast<std::int64_t>(cycle()); }

// The mapper's flushing mode: 0 applies a flush at once, 1 records it for
// completion to apply later; any other value has no case.
enum class Mode { immediate, delayed, invalid };
inline Mode mode(const mapper& map) {
  switch (map.delayed_flushing) {
    case 0: return Mode::immediate;
    case 1: return Mode::delayed;
    default: return Mode::invalid;
  }
}

// The gate of the delayed-flushing debug lines, in every build.
inline bool delayed_debug(const mapper& map, const stat_& st) {
  return map.delayed_flushing_debug == 1 && in_window(st);
}

// A flush point lies after the thread's pending one (ids compare unsigned).
inline bool after_pending(const Flush_tag& f, std::int64_t z) {
  return static_cast<std::uint64_t>(z) > static_cast<std::uint64_t>(f.pend_id);
}

// The line of a request dropped behind an older pending flush.
inline void print_reject(const Flush& f, const char* method) {
  const inst& op = *f.op;
  const Flush_tag& r = f.record();
  if (delayed_debug(*f.map, *f.st))
    std::fprintf(stderr, " %s : reject flush in progress id %d trace %d z %d pend_id %d pend_t %d type %d time %f \n",
                 method, as_int(op.id), f.t(), as_int(op.z), as_int(r.pend_id), as_int(r.pend_t),
                 as_int(op.cmp_slot_match), kernel::pass_time());
}

// Records the operation's flush as the thread's pending one, to be applied by
// completion with the fetch state of a flush and the type code.
inline void record_pending(const Flush& f, const char* method, std::int64_t type_code) {
  const inst& op = *f.op;
  Flush_tag& r = f.record();
  r.pend_t = now();
  r.pend_id = op.z;
  r.pend_fetch_state = kFlushPending;
  r.pend_type_of_flush = type_code;
  if (delayed_debug(*f.map, *f.st))
    std::fprintf(stderr, " %s : record flush id %d trace %d pend_id %d pend_t %d type_of_flush %d time %f \n", method,
                 as_int(op.id), f.t(), as_int(op.z), as_int(now()), as_int(type_code), kernel::pass_time());
}

// Decode restarts precisely at the instruction at `addr` (its word in the
// aligned 32-byte block), the restart of the operation `id`.
inline void precise_restart(ifetch_unit& ifu, std::int64_t addr, std::int64_t id) {
  ifu.cosk_precise_flush_num = (static_cast<std::uint64_t>(addr) >> 2) % 8;
  ifu.cosk_precise_flush_xt = now();
  ifu.cosk_precise_flush_id = id;
}

// A flush that takes back a traced operation of thread t (id) lets the
// end-of-trace kill restart: the group holding the thread's last instruction
// is fetched again, and the branch stage has to pass it once more.
inline void clear_kill_restart(stat_& st, std::int64_t t, std::int64_t id) {
  if (st.end_of_trace_option2 == 1 && static_cast<std::uint64_t>(id) <= kLastTracedId) st.kill_on[t].restart = 0;
}

// The flush that the operation op raises.
inline void clear_kill_restart(stat_& st, const inst& op) { clear_kill_restart(st, op.trace, op.id); }

// The power and flush counts of a flush raised by dispatch (column 1) or by
// the balance decision (column 0), and the cycle in the ring of flushes.
inline void count_flush(stat_& st, int t, int column) {
  ++st.POWER_FLUSH[t][column].count;
  ++st.POWER_FLUSH_TOT[column].count;
  ++st.isu_flush;
  ++st.any_flush_tr[t].count;
  st.any_flush[ring_index(now(), std::extent_v<decltype(stat_::any_flush)>)].tstamp = now();
}

// Closes the thread's flush when the fetch unit has left the flush state and
// the record still holds the flush point z.
inline void close_if_done(const ifetch_unit& ifu, Flush_tag& r, std::int64_t z) {
  if ((ifu.fetch_state == 0 || ifu.fetch_state == 9) && r.id == z) {
    r.id = 0;
    r.on = 0;
  }
}

}  // namespace model::flush
