// Soft-error-rate residency totals: slot-cycles that instructions spent in
// each core structure, printed by the statistics report.
#pragma once

#include <cstdint>

// The structures, in the order of the report's rows.
enum class SerStructure : int {
  IBuffer,
  Decode,
  Dispatch,
  IssueQueue,
  Finish,
  Complete,
  Gct,
  Sdq,
  Lrq,
  Srq,
  Lmq,
  Count
};

// The total of one structure since the start of the run.
std::uint64_t ser_total(SerStructure s);
// Notes every total at a statistics reset; ser_since_reset gives what was
// added after the last one (the whole total before any reset), so the report
// sets the slot-cycles against the cycles it counts.
void mark_ser_reset();
std::uint64_t ser_since_reset(SerStructure s);

// Each adds its residency (low 32 bits, unsigned) to its structure's total.
void log_ser_ibuf(std::uint32_t cycles);
void log_ser_decode(std::uint32_t cycles);
void log_ser_dispatch(std::uint32_t cycles);
void log_ser_gct(std::uint32_t cycles);
void log_ser_finish(std::uint32_t cycles);
void log_ser_complete(std::uint32_t cycles);
void log_ser_lrq(std::uint32_t cycles);
void log_ser_srq(std::uint32_t cycles);
void log_ser_lmq(std::uint32_t cycles);
void log_ser_sdq(std::uint32_t cycles);

// Issue-queue residency of one internal operation. While the previous call
// was for the same architected instruction with flag 0, the longer of the two
// residencies counts; a non-zero flag keeps this one from merging with the next.
void log_ser_issq(std::uint32_t cycles, std::int32_t arch_id, std::int32_t flag);
