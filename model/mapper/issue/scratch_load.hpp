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

// The two parts of that copy. The probe's part holds every field the issue
// test and its callees read or write (a field they come to read belongs
// here); the other part holds the rest, which the readiness census copies
// once, from the entry it probed last.
void load_fx_probe_fields(inst& scratch, Header* scratch_header, const Fx_slot_tag& e, const Read_tag (&sources)[5]);
void load_fx_other_fields(inst& scratch, Header* scratch_header, const Fx_slot_tag& e);

// The fields of an FP/VSX entry that the readiness scan copies.
void load_fp_entry(inst& scratch, Header* scratch_header, const Fp_slot_tag& f);

}  // namespace model::issue
