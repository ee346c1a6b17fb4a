// Loading a queue entry into a per-cycle agent's scratch operation: the issue
// tests test their agent's data, so the readiness scan and the selectors copy
// an entry's fields there before they sub-call a test.
#pragma once

#include <cstddef>

#include "model/common/common.hpp"

namespace model::issue {

// The fields of an FX/LS entry that the scan and the selectors both copy,
// with the sources from `sources` (the entry's read or read_alt records).
// `scratch_header` is the scratch record's own header (its counted pointers).
void load_fx_entry(inst& scratch, Header* scratch_header, const Fx_slot_tag& e, const Read_tag (&sources)[5]);

// The same copy in steps, for a walk that probes many entries on one
// scratch. load_fx_head_fields copies the head of the fields the issue test
// and its callees read or write (a field they come to read belongs in the
// head or the rest) and the first source's address alone and writer: the
// scratch's source pointers keep the targets they are counted in, which no
// test reads; load_fx_later_sources copies the other sources' addresses, for
// a probe that reads past its first source; load_fx_rest_fields copies the
// rest and the other sources' writers, for a probe that reads past the head.
// finish_fx_copy, run once after the walk on the entry copied last, copies
// the rest and the other fields and points the sources where the entry's
// point, counted; it leaves the scratch as load_fx_entry would have. Unlike
// load_fx_entry, the first two steps move no counted pointer and leave the
// collection to their caller.
void finish_fx_copy(inst& scratch, Header* scratch_header, const Fx_slot_tag& e, const Read_tag (&sources)[5]);

// The fields the issue test and its callees read or write, the sources'
// addresses aside, in two parts: the head, all that the census's probe reads
// as far as an operation's first source (probe_fails_sources with
// fails_first_unwritten), and the rest.
inline void copy_fx_head_fields(inst& s, const Fx_slot_tag& e) {
  s.id = e.iid;
  s.sub_id = e.sub_iid;
  s.trace = e.trace_iss;
  s.cmpl_index = e.cmpl_index;
  s.serialize = e.serialize;
  s.etype = e.etype;
  s.ebusy = e.ebusy;
  s.complex = e.complex;
  s.bcp8 = e.bcp8i;
  s.dtag = e.dtag_fx;
  s.read_from_unit = e.read_from_unit;
  s.cycle_dispatched = e.tstamp;
}

inline void copy_fx_rest_fields(inst& s, const Fx_slot_tag& e) {
  s.gtag = e.gtag;
  s.access = e.access_fx;
  s.fxu_type = e.fxu_type;
  s.image = e.image_fx;
  s.opcode = e.opcode_fx;
  s.opcode_ext = e.opcode_ext_fx;
  s.issue_flag = e.issue_flag;
  s.expand_seq = e.expand_seq;
  s.follow_store_id = e.follow_store_id;
  s.srq_used = e.srq_used;
  s.srq_used_time = e.srq_used_time;
  s.uses_a_srq = e.uses_a_srq;
  s.lrq_used = e.lrq_used;
  s.lrq_used_time = e.lrq_used_time;
  s.cycle_in_q = e.tstamp_retry;
}

inline void copy_fx_probe_fields(inst& s, const Fx_slot_tag& e) {
  copy_fx_head_fields(s, e);
  copy_fx_rest_fields(s, e);
}

// The entry's fields that the head copy reads lead it in the vocabulary, right
// before the sources, so that a probe failing on its first source reads the
// entry's first three or four lines only; the later sources' addresses
// follow, on the next line, which such a probe leaves unread.
static_assert(offsetof(Fx_slot_tag, read) + sizeof(Read_tag) <= 3 * 64,
              "the head copy's fields and the first source fit in three lines");

inline void load_fx_head_fields(inst& s, const Fx_slot_tag& e, const Read_tag (&sources)[5]) {
  copy_fx_head_fields(s, e);
  s.read[0].rename.addr = sources[0].rename.addr;
  s.read[0].inst_wid = sources[0].inst_wid;
}

inline void load_fx_later_sources(inst& s, const Read_tag (&sources)[5]) {
  for (int k = 1; k < 5; ++k) s.read[k].rename.addr = sources[k].rename.addr;
}

// Of the rest, what a probe reads past its settled sources (probe_fails_sources
// with fails_unwritten_past_settled), the later sources' addresses copied:
// the time in the queue and the sources' writers.
inline void load_fx_settled_fields(inst& s, const Fx_slot_tag& e, const Read_tag (&sources)[5]) {
  s.cycle_in_q = e.tstamp_retry;
  for (int k = 1; k < 5; ++k) s.read[k].inst_wid = sources[k].inst_wid;
}

inline void load_fx_rest_fields(inst& s, const Fx_slot_tag& e, const Read_tag (&sources)[5]) {
  copy_fx_rest_fields(s, e);
  for (int k = 1; k < 5; ++k) s.read[k].inst_wid = sources[k].inst_wid;
}

// The fields of an FP/VSX entry that the readiness scan copies.
void load_fp_entry(inst& scratch, Header* scratch_header, const Fp_slot_tag& f);

}  // namespace model::issue
