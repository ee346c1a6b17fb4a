// The entry of a dispatched fixed-point or load-store op into the FX/LS issue
// queue: its timing class, the dispatch counters, its queue position (the
// second op of a dispatched pair shares the first's), its unified-queue
// position and the queue entry.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "model/mapper/issue/unified_queue.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::issue {
namespace {

using namespace kernel;

// Narrows the 64-bit model integers to int, to match the %d conversions of the error message in
// place_fx_op.
int w(std::int64_t v) { return static_cast<int>(v); }

// Execution busy and wait cycles by timing class (complex 0 to 6).
struct Timing {
  std::int64_t busy, wait;
};
// Indexed directly by `complex`, so the order of the rows matters and place_fx_op must reject
// values outside 0 to 6 before it reads here. Only rows 4 and 5 depend on the thread count.
constexpr Timing kTimings[] = {
    {1, 2}, {4, 4}, {4, 4}, {4, 4}, kFourThreads ? Timing{36, 37} : Timing{16, 17},
    kFourThreads ? Timing{68, 68} : Timing{21, 21}, {2, 2},
};

// A simple load or store in group slot 0 to 3 hands its address to the nest
// interface.
void publish_address(core& nest, const inst& op) {
  using Word = std::int64_t core::*;
  // Indexed by access - 1 (0 load, 1 store), then group slot, then lower or upper word. A store
  // (access 2) in slot 1 reaches kWords[1][1], so addr goes to store2_lower and addr_b to
  // store2_upper.
  static constexpr Word kWords[2][4][2] = {
      {{&core::load1_lower, &core::load1_upper},
       {&core::load2_lower, &core::load2_upper},
       {&core::load3_lower, &core::load3_upper},
       {&core::load4_lower, &core::load4_upper}},
      {{&core::store1_lower, &core::store1_upper},
       {&core::store2_lower, &core::store2_upper},
       {&core::store3_lower, &core::store3_upper},
       {&core::store4_lower, &core::store4_upper}},
  };
  if ((op.access != 1 && op.access != 2) || op.groop_slot < 0 || op.groop_slot > 3) return;
  const Word* pair = kWords[op.access - 1][op.groop_slot];
  nest.*pair[0] = op.addr;
  nest.*pair[1] = op.addr_b;
}

// Relies on place_fx_op having limited fxu to 0 or 1, so the else branch is the load-store side.
void count_dispatch(mapper& m, const inst& op) {
  if (op.serialize != 0) ++m.serializer_count;
  Dispatch_tag& thread = m.dispatch[op.trace];
  if (op.fxu == 1) {
    ++m.fx_issue_fxu;
    ++thread.fx_issue_fxu;
    // Eligibility can differ from the half the op is queued in: an op with fxu 1 and flag 0x200
    // counts in fx_issue_fxu but also in lsu_eligible.
    ++((op.issue_flag & 0x200) != 0 ? m.lsu_eligible : m.fxu_eligible);
  } else {
    ++m.fx_issue_lsu;
    ++thread.fx_issue_lsu;
    ++m.lsu_eligible;
  }
  if (op.spr_usage == 2) ++thread.spr_score_board[op.spr_group].count;
  if (op.xform_string_usage == 2) ++m.xform_string_score_board;
}

// Overwrites what the position's last holder left behind, since freeing an entry clears its id and
// keeps the rest. The sources, simple_op, gpr_writes, issue_srq_held and the ignore count are not
// set here; place_fx_op sets them afterwards.
void fill_entry(Header* owner, Fx_slot_tag& e, const inst& op) {
  move_pointer(e.exec, owner, op.mailbox);
  e.side = op.myside;
  e.half = op.myhalf;
  e.slot = op.myslot;
  e.fxside = op.myfxside;
  // A nonzero iid is what makes the position count as taken. Compaction zeroes iid alone when it
  // vacates a position, so iid_orig outlasts it.
  e.iid = e.iid_orig = op.id;
  e.gtag = op.gtag;
  e.cmpl_index = op.cmpl_index;
  e.trace_iss = op.trace;
  e.number_in_group = op.number_in_group;
  e.serialize = op.serialize;
  e.etype = op.etype;
  e.access_fx = op.access;
  e.complex = op.complex;
  e.tstamp = op.cycle_dispatched;
  e.tstamp_retry = 0;
  e.fxu = op.fxu;
  e.ebusy = op.ebusy;
  e.read_from_unit = op.read_from_unit;
  e.srq_used = op.srq_used;
  e.srq_used_time = op.srq_used_time;
  e.srq_fred = 0;
  e.uses_a_srq = op.uses_a_srq;
  e.lrq_used = op.lrq_used;
  e.lrq_used_time = op.lrq_used_time;
  e.lrq_fred = 0;
  e.ready_time = 0;
  e.last_issue_time = 0;
  e.older_iid = op.older_id;
  e.older_gtag = op.older_gtag;
  e.fxu_type = op.fxu_type;
  e.groop_slot_fx = op.groop_slot;
  e.image_fx = op.image;
  e.opcode_fx = op.opcode;
  e.opcode_ext_fx = op.opcode_ext;
  e.expand_seq = op.expand_seq;
  e.sub_iid = op.sub_id;
  e.issued = 0;
  e.bcp8i = op.bcp8;
  e.issue_flag = op.issue_flag;
  e.dtag_fx = op.dtag;
  e.lwarx_fx = op.lwarx;
  e.force_count = 0;
  e.really_a_storagen_fx = op.really_a_storagen;
  e.follow_store_id = op.follow_store_id;
  e.iiaddr = op.iaddr;
}

// Whether a register write names a GPR: its class, the write divided by 100,
// is 0.
int writes_gpr(std::int64_t reg) { return reg > -100 && reg < 100 ? 1 : 0; }

// The sources of the entry: the second op of a cracked store takes the first
// op's, every other op its own.
void fill_sources(mapper& m, Header* owner, Fx_slot_tag& e, const inst& op, std::int64_t z) {
  const Fx_slot_tag& first = fx_entry(m, 0, z);
  // The first op sits in half 0 of the same position, and its id must be exactly one lower: 40
  // there for op 41 here. As fxu must be 1, the entry being filled is in half 1 and never copies
  // from itself.
  const bool store_data = op.access == 2 && op.fxu == 1 && op.vmx_sub_type == 0 && (op.issue_flag & 0x4) == 0 &&
                          first.iid + 1 == op.id &&
                          !(op.opcode == 62 && op.opcode_ext == 2 && op.expand_seq == 3);
  const auto take = [&e, owner](const auto& reads) {
    for (int k = 0; k < 5; ++k) {
      const std::int64_t wid = reads[k].inst_wid;
      move_pointer(e.read[k].rename, owner, reads[k].rename);
      e.read[k].inst_wid = wid;
    }
  };
  if (store_data)
    take(first.read);
  else
    take(op.read);
}

}  // namespace

void place_fx_op(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  const std::int64_t t = issue::now();
  op.cycle_dispatch = t;
  // Must come before the table lookups, which have no bounds check of their own.
  if (op.complex < 0 || op.complex > 6) return fail_unhandled();
  op.ebusy = kTimings[op.complex].busy;
  op.ewait = kTimings[op.complex].wait;
  if (op.complex == 0) {
    if (op.access == 1) op.ewait = 3;
    publish_address(*deref<core>(m.gps), op);
    // Comes after the load case and overrides it: a cracked simple op ends with busy 2 and wait 3,
    // whatever its access.
    if (op.cracked_to_1 != 0) {
      op.ebusy = 2;
      op.ewait = 3;
    }
  }
  // fxu also selects the queue half below, 0 for load-store and 1 for fixed-point, so no other
  // value may pass.
  if (op.fxu != 0 && op.fxu != 1) return fail_unhandled();
  count_dispatch(m, op);

  op.z = m.grup_fx_issue_q_start;
  op.y = op.opcode == 31 && (op.opcode_ext == 1014 || op.opcode_ext == 86) ? 1 : 0;
  const bool starts_pair = (op.etype & 0x20) != 0 && (op.etype & 0x10) == 0 && (op.issue_flag & 0x4) == 0 && op.y == 0;
  // The first op of a pair leaves the start in place so that its partner reads the same z. With
  // the start at 57, both ops get z 57 and only the second lowers it to 56; an unpaired op lowers
  // it at once.
  if (!starts_pair) --m.grup_fx_issue_q_start;
  if (op.z < 0 || op.z >= kFxPositions) return fail_unhandled();
  const Fx_slot_tag& half0 = fx_entry(m, 0, op.z);
  const Fx_slot_tag& half1 = fx_entry(m, 1, op.z);
  if (present(half0) || present(half1)) {
    // An occupied position is legal only for the partner of the op in half 0, recognised by
    // consecutive ids and by being a store or second in its expansion. Anything else ends in the
    // error exit.
    const bool second_of_pair = half0.iid + 1 == op.id && (op.access == 2 || op.expand_seq == 2);
    if (!second_of_pair) {
      std::fprintf(stderr, "0 fx !!!!!!!! id %d arch %d sees groop_slot %d id %d trace %d time %f \n", w(op.id),
                   w(op.arch_id), w(op.groop_slot), w(half0.iid | half1.iid), w(op.trace), pass_time());
      java_exit(pass_time());
    }
  }
  if (op.bcp8 != 0)
    for (const Rename_tag& target : op.write)
      if (auto* r = deref<Rename_entry_tag>(target.rename)) r->no_b2b = 1;

  kernel::invoke<&take_unified_position>(c.object);
  // A failure here leaves the queue entry untouched, but the dispatch counters and the queue start
  // have already moved.
  if (kernel::failed()) return;
  deref<Mail_tag>(op.mailbox)->go = kGoWaiting;
  Fx_slot_tag& e = fx_entry(m, op.fxu, op.z);
  fetch_stats::drop_fx_rename_share(e);  // the fill clears the issue mark
  FxTaken& taken = fx_taken(m);
  // Compaction trusts this bit: an entry without it is treated as free, and the wide copy would
  // then move only part of its fields.
  taken.half[op.fxu].add(static_cast<int>(op.z));
  taken.written(static_cast<int>(op.fxu));
  // Has to run before fill_entry, while e.iid is still the previous holder's id; holder_in below
  // then books the new one.
  taken.holder_out(static_cast<int>(op.fxu), e.iid);
  fill_entry(c.object, e, op);
  set_fx_ignore_count(m, taken, op.fxu, op.z, 0);
  taken.holder_in(static_cast<int>(op.fxu), e.iid);
  op.x = op.fxu;

  e.simple_op = test_now<methods::mapper::test_fx_issue_simple_inst>(c.object) ? 1 : 0;
  // On failure the entry already holds its id and taken bit, while its sources and gpr_writes are
  // still those of the previous holder.
  if (kernel::failed()) return;
  // Ranges from 0 to 3. Writes of 5, 105 and 203 give 1, as only the first is in class 0.
  e.gpr_writes = writes_gpr(op.reg_write_A) + writes_gpr(op.reg_write_B) + writes_gpr(op.reg_write_C);
  fill_sources(m, c.object, e, op, op.z);
  move_pointer(e.issue_srq_held, c.object, op.issue_srq_held);
  // Called only after the id, sources and held SRQ pointer are all in place, so it sees the
  // complete entry.
  fx_entry_filled(m, e);
  op.lmq_hold = 0;
  garbage_collection();
}

}  // namespace model::issue
