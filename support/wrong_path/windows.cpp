// The wrong-guess windows: their empty state at start, the saving of a
// thread's ring into its wrong-guess buffer and the loading of the buffers
// into the windows.
#include <algorithm>
#include <cstring>

#include "kernel/parms/run_parameters.hpp"
#include "support/wrong_path/fetch_group_layout.hpp"
#include "support/wrong_path/filler.hpp"
#include "support/wrong_path/wrong_path.hpp"

using model::Inst_tag;

namespace {

InstRing buffers[driver::kReaderSlots];

// The fields an empty window record has 0 in.
constexpr std::int64_t Inst_tag::*kClearedFields[] = {
    &Inst_tag::id,          &Inst_tag::br_type,          &Inst_tag::actually_taken,
    &Inst_tag::target_addr, &Inst_tag::part_id,          &Inst_tag::access,
    &Inst_tag::complex,     &Inst_tag::branch_and_link,  &Inst_tag::expand_type,
    &Inst_tag::arch_id,     &Inst_tag::spr_usage,        &Inst_tag::xform_string_usage,
    &Inst_tag::spr_group,   &Inst_tag::serialize,        &Inst_tag::lwarx,
    &Inst_tag::slot_0_op,   &Inst_tag::noop,             &Inst_tag::store_agen_for_stwcx,
    &Inst_tag::single_member_grup, &Inst_tag::flags,     &Inst_tag::really_a_storagen,
    &Inst_tag::not_really_a_load,  &Inst_tag::csi,       &Inst_tag::opcode,
    &Inst_tag::opcode_ext,  &Inst_tag::super_load,       &Inst_tag::cracked_stq,
};

// Puts `r` in its empty state for thread `thread`; the fields the empty
// state neither names nor clears keep their values.
void make_empty(Inst_tag& r, std::int64_t thread) {
  wrong_path::name_empty_fields(r, thread);
  for (auto field : kClearedFields) r.*field = 0;
}

}  // namespace

InstRing& wrong_guess_buffer(int thread) { return buffers[thread]; }

std::uint32_t last_fetched_id = 0;

void initialize_with_crap(model::trace_read* reader) {
  const kernel::RunParameters& p = kernel::run_parameters;
  reader->wg_refresh_time = p.wg_refresh_time;
  reader->wg_use_time = p.wg_use_time;
  reader->wg_use = 0;
  for (Inst_tag& r : reader->Iw) make_empty(r, reader->trace_number);
}

void fill_wg_inst_buffer(model::trace_read* reader) {
  const Inst_tag* ring = reader->I;
  Inst_tag* saved = buffers[reader->trace_number];
  const std::int64_t thread = reader->trace_number;

  // Members of an expansion that began before slot 0.
  int k = 0;
  while (k < kRingSize && !fetch_group::first_member(ring[k])) wrong_path::put_filler(saved[k++], thread);

  // Complete expansions in sequence; a member out of sequence is dropped.
  std::int64_t expected = 1;
  for (; k < kRingSize; ++k) {
    if (ring[k].expand_seq == expected) {
      saved[k] = ring[k];
      ++expected;
      if (ring[k].expand_max == ring[k].expand_seq) expected = 1;
    } else {
      wrong_path::put_filler(saved[k], thread);
      expected = 1;
    }
  }

  // Members of an expansion that goes on past slot 1999.
  for (k = kRingSize - 1; k >= 0 && (ring[k].expand_seq != ring[k].expand_max || ring[k].expand_seq == 0); --k)
    wrong_path::put_filler(saved[k], thread);
}

void fill_wg_inst_trace(model::trace_read* reader, int) {
  std::memcpy(reader->Iw, buffers[reader->trace_number], sizeof(reader->Iw));
}

void fill_wg_inst_trace_from0(int thread, int) {
  if (thread > 0) return;
  const kernel::RunParameters& p = kernel::run_parameters;
  const int threads = std::min({p.match_wg_addr, p.number_of_traces, driver::kReaderSlots});
  for (int t = 0; t < threads; ++t) {
    model::trace_read* reader = driver::trace_readers[t];
    for (int k = 0; k < kRingSize; ++k) {
      reader->Iw[k] = buffers[0][k];
      wrong_path::stamp_thread(reader->Iw[k], t);
    }
    reader->wg_use = 1;
    driver::wrong_guess_marker[t] = driver::kFirstWrongPathId;
  }
  model::trace_read* first = driver::trace_readers[0];
  first->wg_use_time += p.wg_interval_time;
  for (int t = 1; t < threads; ++t) driver::trace_readers[t]->wg_use_time = first->wg_use_time + p.wg_interval_time;
}
