// Loading a queue entry into a per-cycle agent's scratch operation: the issue
// tests test their agent's data, so the readiness scan and the selectors copy
// an entry's fields there before they sub-call a test.
#pragma once

#include "model/common/common.hpp"

namespace model::issue {

// The fields of an FX/LS entry that the scan and the selectors both copy,
// with the sources from `sources` (the entry's read or read_alt records).
// `scratch_header` is the scratch record's own header (its counted pointers).
void load_fx_entry(inst& scratch, Header* scratch_header, const Fx_slot_tag& e, const Read_tag (&sources)[5]);

// The same copy in two steps, for a walk that probes many entries on one
// scratch. load_fx_probe_fields copies every field the issue test and its
// callees read or write (a field they come to read belongs there), and the
// sources' addresses alone: the scratch's source pointers keep the targets
// they are counted in, which no test reads. finish_fx_copy, run once after
// the walk on the entry copied last, copies the other fields and points the
// sources where the entry's point, counted; it leaves the scratch as
// load_fx_entry would have. Unlike load_fx_entry, load_fx_probe_fields moves
// no counted pointer and leaves the collection to its caller.
void load_fx_probe_fields(inst& scratch, const Fx_slot_tag& e, const Read_tag (&sources)[5]);
void finish_fx_copy(inst& scratch, Header* scratch_header, const Fx_slot_tag& e, const Read_tag (&sources)[5]);

// The fields of an FP/VSX entry that the readiness scan copies.
void load_fp_entry(inst& scratch, Header* scratch_header, const Fp_slot_tag& f);

}  // namespace model::issue
