// Words shared by the slice model's fetch methods: the objects behind the L2's
// pointers, the side of a command (instruction or data) with its stalls,
// grants and return record, the statistics a request counts into, and the
// give-back of one use of an RCQ entry.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/slice/slice_model.hpp"

namespace model::slice_model {

constexpr std::int64_t kHeld = 9999999;  // added to the cycle: a grant held until released

inline slice& slice_at(const L2& l, std::int64_t s) { return *deref<slice>(l.slice[s].interface); }
inline core& core_at(const L2& l, std::int64_t c) { return *deref<core>(l.cpu[c].interface); }
inline L2& l2_of(const slice& s) { return *deref<L2>(s.interconnect); }

// The commands a slice serves: 1 and 2 on the instruction side, 3 on the data
// side.
constexpr bool is_fetch(std::int64_t cmd) { return cmd >= 1 && cmd <= 3; }
constexpr bool data_side(std::int64_t cmd) { return cmd == 3; }

// The line number of an address (128-byte lines).
constexpr std::uint64_t line_of(std::int64_t addr) { return (u(addr) >> 7) & 0x1FFFFFF; }

// The 64-byte half of an address (bits 6 to 31) with the slice's `zero` bits
// below it: where the beats of a line's other half are counted from.
inline std::int64_t half_base(const slice& s, std::int64_t addr) {
  return static_cast<std::int64_t>((u(addr) & 0xFFFFFFC0) | (u(s.zero) & 0x3F));
}

// The stall record of a request's side between its core and its slice.
template <class R>
const Inst_stall_tag& stall_of(const L2& l, const R& r) {
  return (data_side(r.cmd) ? l.datu_stall : l.inst_stall)[r.core_id][r.slice_id];
}

// The core's coming grant of the request's side.
template <class R>
std::int64_t& coming_grant(L2& l, const R& r) {
  Cpu_tag& g = l.cpu[r.core_id];
  return data_side(r.cmd) ? g.d_coming_grant : g.i_coming_grant;
}

// Runs f on the core's return record of the request's side.
template <class R, class F>
void on_return_record(const L2& l, const R& r, F f) {
  core& k = core_at(l, r.core_id);
  if (data_side(r.cmd))
    f(k.datu_back);
  else
    f(k.inst_back);
}

// Raises the coming pulse (data side: 1 - cancelled) with the request's
// fields.
template <class R>
void announce(const L2& l, const R& r, std::int64_t coming) {
  on_return_record(l, r, [&](auto& back) {
    back.coming = coming;
    back.addr = r.addr;
    back.Haddr = r.Haddr;
    back.lmqid = r.lmqid;
    back.iid = r.iid;
  });
}

// The data-bus statistics of the request's row and column in its slice.
template <class R>
Fetch_dbus_tag& bus_stats(const L2& l, const R& r) {
  return slice_at(l, r.slice_id).sstat.fetch_dbus[r.cmd - 1][r.dbus_type];
}

// The request's record of the coming-bus exchange, as an arbiter sees it.
inline Shared_tag& shared_of(const arb& a) { return *static_cast<Shared_tag*>(a.shared.addr); }

// Takes one use off the request's RCQ entry; the last use frees it, counts
// its busy time in row `row` of the fetch statistics and returns true.
inline bool give_back_use(slice& s, req& r, std::int64_t row) {
  Rcq_tag& e = s.rcq[r.rcq_slot];
  if (--e.used != 0) return false;
  if (r.cmd == 4) {
    --s.rcq_store_count;
    --s.core[r.core_id].store_outstanding_for_sync;
  } else {
    --s.rcq_fetch_count;
  }
  ++s.reject_forward_progress;
  r.i = static_cast<std::int64_t>(now() - u(e.alloc_time));
  s.sstat.fetch_L2[row][r.stat_L2_hit].tot_rcq_busy_time += r.i;
  return true;
}

// The directory lookup: dir_status, L2_slot (the hit or the victim) and the
// hit statistics flags; false for a miss without a victim. A `mark` other
// than 0 becomes the status of a hit way (a store marks it modified).
bool look_up(slice& s, req& r, std::int64_t mark = 0);

// Rotates the RCQ preference (prec) and returns the free entry of smallest
// prec, ties to the higher index; -1 when none is free.
std::int64_t ranked_free_entry(slice& s);

// What a sector's try of the slice's data bus to its core came to.
enum class BusTry { Delivered, Collision, NoGrant, Invalid };

// Takes the data bus for a request whose coming announcement was granted,
// when no other sector took it this cycle; marks the sector sent.
inline BusTry take_data_bus(slice& s, req& r) {
  if (r.shared.grant == 0) return BusTry::NoGrant;
  if (r.shared.grant != 1) return BusTry::Invalid;
  std::int64_t& grant = s.core[r.core_id].dbus_grant;
  if (u(grant) >= now()) return BusTry::Collision;
  grant = static_cast<std::int64_t>(now());
  Rcq_tag& e = s.rcq[r.rcq_slot];
  e.sector_sent[(u(r.addr) >> 6) & 1].back = 1;
  e.first_data_returned = 1;
  return BusTry::Delivered;
}

// The speculative try of a sector straight from the L2 read: counted as a
// try and a bounce of 6, which the delivery takes off again.
inline BusTry speculative_try(slice& s, req& r) {
  Fetch_dbus_tag& b = s.sstat.fetch_dbus[r.cmd - 1][r.dbus_type];
  ++b.tot_dbus_trys;
  b.tot_dbus_bounce += 6;
  const BusTry t = take_data_bus(s, r);
  if (t == BusTry::Collision) ++b.tot_dbus_slice_collision;
  return t;
}

// Spawns an arbiter of the running request `r` on the L2: its fields are the
// request's same-named ones, its `shared` points at the request's record.
inline void spawn_arbiter(MethodId id, req& r, const FatPtr& l2) {
  Header* h = spawn(id, l2);
  ptr_assign(&static_cast<arb*>(user_part(h))->shared, h, &r.shared, header_of(&r));
}

}  // namespace model::slice_model
