/*
 * Copies an issue-queue entry into a scratch operation. For an FX/LS entry, load_fx_entry writes
 * the plain fields, then the sources and issue_srq_held; finish_fx_copy skips the head fields, so
 * the walk must already have copied those from the same entry. An FP/VSX entry has its own field
 * list and shares only the source copy. All three loaders call garbage_collection last, after
 * their pointer moves.
 */
#include "model/mapper/issue/scratch_load.hpp"

#include "model/mapper/issue/issue_words.hpp"

namespace model::issue {
namespace {

[[gnu::always_inline]] inline void load_sources(inst& scratch, Header* scratch_header, const Read_tag (&sources)[5]) {
  // Mostly every source points into the structure the scratch's already
  // does, which one test of all five finds; then only the addresses change.
  bool same_targets = true;
  for (int k = 0; k < 5; ++k) same_targets &= scratch.read[k].rename.hdr == sources[k].rename.hdr;
  // With equal targets no count changes, so plain address writes are enough. A single differing
  // source sends all five through move_pointer, since overwriting just the address would leave
  // that pointer counted in its old target.
  if (same_targets) {
    for (int k = 0; k < 5; ++k) {
      scratch.read[k].rename.addr = sources[k].rename.addr;
      scratch.read[k].inst_wid = sources[k].inst_wid;
    }
    return;
  }
  for (int k = 0; k < 5; ++k) {
    move_pointer(scratch.read[k].rename, scratch_header, sources[k].rename);
    scratch.read[k].inst_wid = sources[k].inst_wid;
  }
}

// The rest, the counted pointers included.
[[gnu::always_inline]] inline void copy_other_fields(inst& s, Header* scratch_header, const Fx_slot_tag& e,
                                                     const Read_tag (&sources)[5]) {
  s.number_in_group = e.number_in_group;
  s.lwarx = e.lwarx_fx;
  s.iaddr = e.iiaddr;
  s.older_id = e.older_iid;
  s.older_gtag = e.older_gtag;
  s.start_wait_time = e.ready_time;
  load_sources(s, scratch_header, sources);
  move_pointer(s.issue_srq_held, scratch_header, e.issue_srq_held);
}

}  // namespace

void load_fx_entry(inst& s, Header* scratch_header, const Fx_slot_tag& e, const Read_tag (&sources)[5]) {
  copy_fx_probe_fields(s, e);
  copy_other_fields(s, scratch_header, e, sources);
  garbage_collection();
}

void finish_fx_copy(inst& s, Header* scratch_header, const Fx_slot_tag& e, const Read_tag (&sources)[5]) {
  copy_fx_rest_fields(s, e);
  copy_other_fields(s, scratch_header, e, sources);
  garbage_collection();
}

// Fields this list does not name, such as sub_id, ebusy and issue_srq_held, keep what the scratch
// held before the call.
void load_fp_entry(inst& s, Header* scratch_header, const Fp_slot_tag& f) {
  s.id = f.iid;
  s.gtag = f.gtag;
  s.trace = f.trace_iss;
  s.cmpl_index = f.cmpl_index;
  s.number_in_group = f.number_in_group;
  s.serialize = f.serialize;
  s.etype = f.etype;
  s.vmx_type = f.vmx_type2;
  s.access = f.access;
  s.complex = f.complex;
  s.read_from_unit = f.read_from_unit;
  s.myside = f.side;
  s.myslot = f.slot;
  s.dtag = f.dtag_fp;
  s.issue_flag = f.issue_flag;
  s.opcode = f.oopcode;
  s.opcode_ext = f.oopcode_ext;
  s.cycle_dispatched = f.tstamp;
  s.cycle_in_q = f.tstamp_retry;
  load_sources(s, scratch_header, f.read);
  garbage_collection();
}

}  // namespace model::issue
