// `read_inst`: the next trace record of a thread translated into a ring record.
#include <cstdio>
#include <vector>

#include "decode/adapter/adapter.hpp"
#include "kernel/driver/run_state.hpp"
#include "kernel/feed/read_state.hpp"
#include "kernel/feed/rearrange.hpp"
#include "kernel/feed/trace_feed.hpp"
#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"

namespace feed {

instr_struct_type& last_record() {
  static instr_struct_type record;
  return record;
}

// Fills t.rec and returns true while the workload has records; next_instruction signals success
// with 0 or less.
bool read_record(Translation& t, std::int64_t workload) {
  std::vector<zaravi_workload_handle_type>& open_traces = driver::driver_parameters.whs;
  // A workload number without an open trace (the parameter file can set it) has no records.
  if (workload < 0 || static_cast<std::size_t>(workload) >= open_traces.size()) return false;
  const int flags = static_cast<int>(kernel::run_parameters.trace_flags);
  return next_instruction(&open_traces[static_cast<std::size_t>(workload)], &t.rec, flags,
                          static_cast<int>(workload)) <= 0;
}

}  // namespace feed

int read_inst(model::Inst_tag* slot, model::trace_read* reader, int boundary) {
  using namespace feed;
  Translation t{last_record(), *slot, *reader, static_cast<int>(reader->trace_number)};
  for (;;) {
    if (!read_record(t, reader->pelgan_trace)) return 0;
    if (t.rec.flags & (rec_flag::kSequenceMismatch | rec_flag::kIllegal)) {
      std::fprintf(stderr, "!inst error!\n");
      return 0;
    }
    translate_identity(t);
    translate_instruction_address(t);
    translate_branch(t);
    translate_registers(t);
    // The latency step tests the slot's opcode, etype and sometimes reg_read_A, so it must follow
    // the steps that fill them.
    translate_latency(t);
    translate_data_address(t);
    classify_units(t);
    classify_memory(t);
    classify_grouping(t);
    // Restart goes round the loop and translates the next record into the same slot. With
    // xer_cracked_to_1 on, iops 1 to 6 of an mfspr of SPR 1 are dropped this way and the seventh
    // is kept.
    Reshape done = reshape_expansions(t);
    if (done == Reshape::Written) done = merge_iops(t);
    if (done == Reshape::Ended) return 0;
    if (done == Reshape::Written) break;
  }
  // The caller numbers the slot only after this returns, so the rearrangement cannot use the new
  // record's id or arch_id.
  if (driver::rearrange_mode) rearrange(*reader, boundary);
  return 1;
}
