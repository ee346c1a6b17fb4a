// Small helpers of the decode side: the records of the rings, the slots of a
// fetch-group buffer and the instruction-record tests every decode step uses.
#pragma once

#include <cstdint>
#include <source_location>

#include "kernel/method.hpp"
#include "kernel/structures.hpp"
#include "model/common/common.hpp"
#include "model/front/decode/decode_rules.hpp"
#include "model/meta/ring.hpp"

namespace model::decode {

// The members of one expansion are at most this many records.
inline constexpr int kMaxMembers = 100;

constexpr bool wrong_path(std::int64_t id) { return id >= ring::kFirstWrongPathId; }

// The ring record of an instruction id: the trace ring for the correct path,
// the wrong-path ring otherwise.
inline Inst_tag& ring_record(trace_read& tr, std::int64_t id) {
  const auto slot = static_cast<std::size_t>(id % ring::kSlots);
  return wrong_path(id) ? tr.Iw[slot] : tr.I[slot];
}

inline trace_read& ring_of(const ifetch_unit& u) { return *deref<trace_read>(u.trace_read); }
inline Header* ring_header(const ifetch_unit& u) { return u.trace_read.hdr; }

// The ring slot of a buffer's running number: the unsigned remainder (about
// half the instructions of the signed one) of the number raised by a multiple
// of the ring's size, the same slot as ring_index gives for every number from
// -kSlotBias on. The running numbers count up from 0 (-1 at the lowest).
inline constexpr std::uint64_t kSlotBias = std::uint64_t{kRules.buffers} << 26;
static_assert(kSlotBias <= 0x7fffffff, "the bias is one add of a 32-bit immediate");
constexpr std::int64_t buffer_slot(std::int64_t n) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(n) + kSlotBias) % kRules.buffers);
}

// The buffer with running number n, and the one decode is on.
inline Decode_buf_save0_tag& buffer(ifetch_unit& u, std::int64_t n) { return u.decode_buf[buffer_slot(n)]; }
inline Decode_buf_save0_tag& current_buffer(ifetch_unit& u) { return buffer(u, u.decode_count); }

// Whether the run driver has filled buffer b. In the drain after the run's end
// it leaves the last fetched group unfilled (`do_ifetch` still set), holding
// the records of the buffer's earlier group.
inline bool driver_filled(const ifetch_unit& u, const Decode_buf_save0_tag& b) {
  const trace_read& ring = ring_of(u);
  return ring.do_ifetch == 0 || ring.dbuf.addr != &b;
}

// Whether decode may take buffer b at cycle `now`: the fetch made it valid by
// then, and the run driver has filled it.
inline bool decodable(const ifetch_unit& u, const Decode_buf_save0_tag& b, std::int64_t now) {
  if (b.valid_time == 0 || b.valid_time > now) return false;
  return driver_filled(u, b);
}

// The slot (0..7 within a 32-byte sector) of an instruction address; a
// group's first instruction is at the slot of its fetch address.
constexpr std::int64_t slot_of(std::int64_t iaddr) { return (iaddr >> 2) & 7; }
inline std::int64_t start_slot(const Decode_buf_save0_tag& b) { return slot_of(b.fetch_addr); }

// Points a record pointer of a ctrl record at an instruction record held by
// `container` (a trace reader or a fetch unit). Always in line: the group
// formation's copy was left out of line once it was a function of its own.
// A pointer already into the same container only changes its address: the
// container would lose the reference and gain it back.
[[gnu::always_inline]] inline void point(FatPtr& slot, ctrl& owner, Inst_tag& record, Header* container) {
  if (container != nullptr && slot.hdr == container) {
    slot.addr = &record;
    return;
  }
  ptr_assign(&slot, header_of(&owner), &record, container);
}
inline Inst_tag* record_at(const FatPtr& p) { return static_cast<Inst_tag*>(p.addr); }

// Runtime error 15 at the caller's line, in a plain decode step, which then
// returns this (0, false) at once.
inline std::int64_t stop_here(std::source_location at = std::source_location::current()) {
  fail_unhandled(at);
  return 0;
}

// The record of an expansion's member by id, as group formation weighs the
// expansion before taking it. A wrong path that replays the trace
// (send_wg_inst 2) keeps the further members in the trace ring: the expander
// copies each into the wrong-path ring only as it takes it, so that ring's
// slots still hold older records here.
inline Inst_tag& member_record(const ifetch_unit& u, std::int64_t id) {
  trace_read& tr = ring_of(u);
  if (wrong_path(id) && deref<stat_>(u.stat_)->send_wg_inst2 == 2)
    return tr.I[static_cast<std::size_t>(id % ring::kSlots)];
  return ring_record(tr, id);
}

// Calls fn on `first` and on each further member of its expansion, taken by
// id, up to the member whose expand_seq equals its expand_max; returns that
// last member.
template <class Fn>
Inst_tag& for_each_member(const ifetch_unit& u, Inst_tag& first, Fn fn) {
  Inst_tag* r = &first;
  for (int k = 1;; ++k) {
    fn(*r);
    if (r->expand_seq == r->expand_max || k == kMaxMembers) return *r;
    r = &member_record(u, r->id + 1);
  }
}

constexpr bool bit(std::int64_t word, int n) { return ((word >> n) & 1) != 0; }

// A register of the register files: general, floating-point and vector (banks
// 0, 1 and 8 of a hundred numbers each). Two range tests in place of the
// bank's division: decode asks it of every source of every instruction.
constexpr bool register_file(std::int64_t r) {
  const auto u = static_cast<std::uint64_t>(r);
  return u < 200 || u - 800 < 100;
}

// The unit class in bits 28-31 of an `etype`.
constexpr std::int64_t unit_class(std::int64_t etype) { return (etype >> 28) & 0xf; }

constexpr bool link_or_count(std::int64_t r) { return r >= 300 && r <= 399; }
inline bool writes_link_or_count(const Inst_tag& i) {
  return link_or_count(i.reg_write_A) || link_or_count(i.reg_write_B);
}

// A branch as the group counts it: a predicted type or a converted bc+8.
inline bool counted_branch(const Inst_tag& i) { return i.br_type > 1 || i.bcp8 == 10; }

}  // namespace model::decode
