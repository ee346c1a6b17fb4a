/*
 * Carries an operation's fields through the CR queue: from its record into an entry, from entry to
 * entry as the queue closes gaps, and from an entry into another record for the issue test. The
 * first and last field lists mirror each other, so a field the test needs must appear in both. A
 * nonzero iid marks an entry occupied, and exec 0 then makes it a candidate.
 */
#include "model/mapper/brcr_queue/cr_entry.hpp"

#include "kernel/structures.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/brcr_queue/brcr.hpp"

namespace model::brcr {
namespace {

template <class To, class From>
void copy_sources(To (&to)[kSourceLinks], Header* owner, const From (&from)[kSourceLinks]) {
  // The owner passed in must be the object that contains the destination links, since the counted
  // copy is made on its behalf.
  for (int k = 0; k < kSourceLinks; ++k) {
    issue::copy_pointer(to[k].rename, owner, from[k].rename);
    to[k].inst_wid = from[k].inst_wid;
  }
}

}  // namespace

kernel::Task<> enter_cr_queue(kernel::Ctx c, std::int64_t z, std::int64_t exec) {
  auto& map = *c.self<mapper>();
  auto& op = *c.data<inst>();
  // Row 1 is also where compaction counts a position that only received an entry.
  ++deref<stat_>(map.stat_)->POWER_CRQ_TRICKLE[1][z].count;
  ++map.cr_issue_q;
  map.cr_slot[z].exec = exec;
  const bool spr_read = spr_read_form(op);
  if (spr_read) {
    if constexpr (!kFourThreads) {
      co_await call(methods::mapper::assign_slot_inst, c.object);
      co_await call(methods::mapper::log_slot_inst, c.object);
    }
    // Gives 0 to 2; a groop_slot of 4 gives 1.
    op.uniq_order = op.groop_slot % 3;
  }
  Cr_slot_tag& e = map.cr_slot[z];
  // Must be dropped before iid is filled, or the count would report 0 and compaction would skip
  // this entry.
  NoCrEntry::drop();
  e.is_mfspr = spr_read ? 1 : 0;
  // Side and slot are read after the sub-calls, so the entry gets the values those leave in the
  // operation.
  e.side = op.myside;
  e.slot = op.myslot;
  e.iid = op.id;
  e.gtag = op.gtag;
  e.trace_iss = op.trace;
  e.cmpl_index = op.cmpl_index;
  e.number_in_group = op.number_in_group;
  e.serialize = op.serialize;
  e.etype = op.etype;
  e.access = op.access;
  e.complex = op.complex;
  e.read_from_unit = op.read_from_unit;
  e.br_type = op.br_type;
  e.bcp8 = op.bcp8;
  e.issue_flag = op.issue_flag;
  e.tstamp = op.cycle_dispatched;
  e.tstamp_retry = 0;
  e.image_cr = op.image;
  e.opcode_cr = op.opcode;
  e.opcode_ext_cr = op.opcode_ext;
  e.iiaddr = op.iaddr;
  copy_sources(e.read, header_of(&map), op.read);
  // Replaces the kEntryReleased mark that sends a rejected operation back here.
  op.x = z;
}

// The positions must differ: with equal ones the final clearing would lose the entry.
void move_cr_entry(mapper& map, int to, int from) {
  Cr_slot_tag& dst = map.cr_slot[to];
  Cr_slot_tag& src = map.cr_slot[from];
  Read_tag links[kSourceLinks];
  for (int k = 0; k < kSourceLinks; ++k) links[k] = dst.read[k];
  copy_in_line(dst, src);
  // The plain copy took src's links without counting them; put dst's own back
  // and move them through ptr_assign.
  for (int k = 0; k < kSourceLinks; ++k) dst.read[k].rename = links[k].rename;
  copy_sources(dst.read, header_of(&map), src.read);
  // Only iid and exec are reset; the source links stay until the position is filled again.
  src.iid = 0;
  src.exec = 0;
}

void load_candidate(inst& record, const Cr_slot_tag& e) {
  record.id = e.iid;
  record.gtag = e.gtag;
  record.trace = e.trace_iss;
  record.cmpl_index = e.cmpl_index;
  record.number_in_group = e.number_in_group;
  record.serialize = e.serialize;
  record.etype = e.etype;
  record.access = e.access;
  record.complex = e.complex;
  record.read_from_unit = e.read_from_unit;
  record.myside = e.side;
  record.cycle_dispatched = e.tstamp;
  // Holds the cycle of the last reject, or 0 if there was none since placement.
  record.cycle_in_q = e.tstamp_retry;
  record.image = e.image_cr;
  record.opcode = e.opcode_cr;
  record.opcode_ext = e.opcode_ext_cr;
  record.br_type = e.br_type;
  record.bcp8 = e.bcp8;
  record.issue_flag = e.issue_flag;
  record.iaddr = e.iiaddr;
  copy_sources(record.read, header_of(&record), e.read);
}

}  // namespace model::brcr
