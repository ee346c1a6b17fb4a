// Wrong-path instructions for the fetch-group fill. When fetch leaves the
// traced path (behind a mispredicted branch, or the rest of a fetch block
// behind a taken branch) the group's slots are filled with wrong-path records
// numbered from 800000000 upward: copies of the filler record, of the thread's
// wrong-guess window `Iw` (a periodically saved copy of its own recent
// correct-path instructions), or of the trace ahead of the fetch point.
#pragma once

#include <cstdint>
#include <type_traits>

#include "kernel/driver/run_state.hpp"
#include "model/meta/ring.hpp"
#include "model/meta/vocabulary.hpp"

inline constexpr int kRingSize = ring::kSlots;
// The class word of filler records.
inline constexpr std::int64_t kFillerEtype = 0x40000000;
using ring::kNoRegister;

using ring::kLastWrongPathId;

// Where wrong-path records come from, by the run parameter send_wg_inst. Any
// other value leaves the slots as they are and only stamps thread, address and
// thread groups.
enum WrongPathMode : std::int32_t {
  kWrongPathFiller = 0,         // filler records
  kWrongPathWindow = 1,         // the window from the counter's slot, moved to an address match
  kWrongPathTraceAhead = 2,     // the thread's own ring ahead of wg_index
  kWrongPathMatchedWindow = 3,  // the window only on an address match, up to a taken branch
};

// The wrong-guess buffer of a thread (0 to 7): the ring as saved by the
// latest fill_wg_inst_buffer, complete expansions only, slot for slot.
using InstRing = model::Inst_tag[kRingSize];
InstRing& wrong_guess_buffer(int thread);

// The id of the last ring record the latest fetch group consumed, written by
// the fetch-group fill and read by the trace-ahead mode.
extern std::uint32_t last_fetched_id;

// Puts the reader's window in its empty state (filler records) and loads its
// schedule fields from the run parameters.
void initialize_with_crap(model::trace_read* reader);

// Saves the reader's ring into its thread's wrong-guess buffer.
void fill_wg_inst_buffer(model::trace_read* reader);

// Copies the thread's wrong-guess buffer into the reader's window.
void fill_wg_inst_trace(model::trace_read* reader, int time);

// For thread 0 only: loads thread 0's buffer into the windows of the first
// match_wg_addr threads and moves their reload times on.
void fill_wg_inst_trace_from0(int thread, int time);

// Fills slots p to the last of the half starting at decode-buffer slot h (0,
// or insts_per_fetch_group for the second half of a double fetch) of the
// reader's current decode buffer with wrong-path records. Returns 1.
int fill_with_crap(model::trace_read* reader, int p, int h, double time);

// 1 with probability a / b (0.1 when either is 0).
int calc_wg_cr_write(std::uint32_t a, std::uint32_t b);
