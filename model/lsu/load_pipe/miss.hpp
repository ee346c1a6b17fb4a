// What the miss steps of the load pipe share: the LMQ entries of the build,
// the load-state move, the next-to-complete stamp, the lines of prefetch
// operations and their way back to the top of the pipe.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/load_pipe/load_pipe.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "model/mapper/waiting/issue_rules.hpp"
#include "model/nest/l1d/l1d_words.hpp"

namespace model::load_pipe::miss {

inline constexpr std::int64_t kEntries = lsu::kLmqEntries;
inline constexpr std::int64_t kHeld = 1000;  // lmq_hold: held until an LMQ entry wakes the load

inline std::uint64_t line_of(std::int64_t addr) { return (static_cast<std::uint64_t>(addr) >> 7) & 0x1ffffff; }
inline std::int64_t sector_of(std::int64_t addr) { return (static_cast<std::uint64_t>(addr) >> 5) & 3; }

// The first LMQ entry that `take` accepts, or -1.
template <class Take>
std::int64_t first_entry(const L1Dcache& l1, Take take) {
  for (std::int64_t k = 0; k < kEntries; ++k)
    if (take(l1.LMQ[k])) return k;
  return -1;
}

// The load's state moves to s, counted in LOAD_STATE from the state it had
// to `counted` (s unless said).
inline void move_state(View& v, std::int64_t s, std::int64_t counted = -1) {
  constexpr auto kStates = static_cast<std::int64_t>(std::extent_v<decltype(stat_::LOAD_STATE)>);
  inst& op = *v.op;
  if (op.state >= 0 && op.state < kStates) ++v.st->LOAD_STATE[op.state][counted < 0 ? s : counted].count;
  op.state = s;
}

// A rejected load whose group is next to complete notes the cycle.
inline void stamp_ntc(View& v) {
  if (waiting::next_to_complete(*v.map, *v.op)) v.op->rejected_ntc_time = v.now();
}

// The load holds a model reference to LMQ entry k.
inline void hold_entry(View& v, std::int64_t k) {
  inst& op = *v.op;
  ptr_assign(&op.lmq_slot_held, header_of(&op), &v.l1->LMQ[k], v.unit->dcache.hdr);
}

// The operation leaves its share of an LMQ entry: the entry's count, the
// L1's count of entries in use when it was the last, and its thread's count.
inline void release_share(View& v, LMQ_tag& e) {
  if (e.load_count-- == 1) --v.l1->load_q_used_miss;
  --v.map->dispatch[v.op->trace].load_q_used_miss;
}

// Request slot n of the core interface record (lsu0_req to lsu3_req).
inline Lsu0_req_tag& request_slot(core& io, std::int64_t n) {
  switch (n) {
    case 0: return io.lsu0_req;
    case 1: return io.lsu1_req;
    case 2: return io.lsu2_req;
    default: return io.lsu3_req;
  }
}

// "PREFETCH - <what> id ... at ...".
inline void write_prefetch(const inst& op, const char* what) {
  std::fprintf(stderr, "PREFETCH - %s id %d trace %d prefetch %d stream %d addr %08x side %d at %f\n", what,
               as_int(op.id), as_int(op.trace), as_int(op.prefetch), as_int(op.stream), static_cast<unsigned>(op.addr),
               as_int(op.myside), kernel::pass_time());
}

// The line at tessel_print_prq `level` and above.
inline void print_prefetch(const View& v, std::int64_t level, const char* what) {
  if (prefetch::prq_gate(*v.st, level)) write_prefetch(*v.op, what);
}

// A rejected prefetch operation: its line, FDCP counter and milestone, then
// its reject count (the limit may end it) and back to the top of the pipe 3
// cycles later.
kernel::Task<Exit> prefetch_reject(kernel::Ctx c, const char* what, int counter, std::int64_t milestone);

}  // namespace model::load_pipe::miss
