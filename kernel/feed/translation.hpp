// The steps of `read_inst`: how one instruction record of the trace adapter
// becomes one ring record. Each function applies a run of consecutive steps to
// the same record; they run in the order declared here, and a later step may
// overwrite what an earlier one set.
#pragma once

#include <cstdint>

#include "decode/tables/instr_record.hpp"
#include "kernel/feed/keys.hpp"
#include "model/meta/vocabulary.hpp"
#include "support/rewrite/rewrite.hpp"

namespace feed {

using rewrite::kNoRegister;
// RPN fields when the trace gives no real page number.
inline constexpr std::int64_t kNoRpn = 0xFFFFFFFF;

struct Translation {
  instr_struct_type& rec;   // the adapter's record; extra reads overwrite it
  model::Inst_tag& inst;    // the ring record being written
  model::trace_read& reader;
  int thread;
};

inline std::uint32_t lo(std::uint64_t v) { return static_cast<std::uint32_t>(v); }
inline std::uint32_t hi(std::uint64_t v) { return static_cast<std::uint32_t>(v >> 32); }

// The special-register number of a move to or from a special register.
inline std::uint32_t spr_of(const model::Inst_tag& I) {
  const std::uint32_t image = static_cast<std::uint32_t>(I.image);
  return ((image >> 11) & 31) * 32 + ((image >> 16) & 31);
}

// Reads the next record of a workload into t.rec; false at the end of the trace.
bool read_record(Translation& t, std::int64_t workload);

// Identity, partition ids.
void translate_identity(Translation& t);
// The instruction address and its real-address forms.
void translate_instruction_address(Translation& t);
// Class, branch kind, prediction hints, target, serialisation.
void translate_branch(Translation& t);
// Sources and targets in the model's numbering.
void translate_registers(Translation& t);
// The fixed-point latency class.
void translate_latency(Translation& t);
// The data address, its real-address forms and page class.
void translate_data_address(Translation& t);

// Load-store index class, expansion position, fixed-point and vector kinds.
void classify_units(Translation& t);
// Store generations, cache operations, data page counts.
void classify_memory(Translation& t);
// Special images, grouping, serialisation, context-synchronising and
// reservation kinds, issue hints.
void classify_grouping(Translation& t);

enum class Reshape { Written, Ended, Restart };
// Microcode split, quadword loads and stores, the issue hint of serialising records.
Reshape reshape_expansions(Translation& t);
// The two-iop fixed-point merge and the XER merges.
Reshape merge_iops(Translation& t);

}  // namespace feed
