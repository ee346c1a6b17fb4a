/*
 * Keeps one running 64-bit total per structure, to which the log calls add. A reset copies the
 * totals aside instead of clearing them, so the whole-run figure and the figure since the reset
 * both stay available. Issue-queue calls also depend on the call before them.
 */
#include "support/ser/ser_totals.hpp"

namespace {

std::uint64_t totals[static_cast<int>(SerStructure::Count)];
std::uint64_t at_reset[static_cast<int>(SerStructure::Count)];

struct IssueMerge {
  std::uint32_t cycles = 0;
  std::int32_t flag = 0;
  std::int32_t arch_id = 0;
} last_issue;

void add(SerStructure s, std::uint32_t cycles) { totals[static_cast<int>(s)] += cycles; }

}  // namespace

std::uint64_t ser_total(SerStructure s) { return totals[static_cast<int>(s)]; }

void mark_ser_reset() {
  for (int s = 0; s < static_cast<int>(SerStructure::Count); ++s) at_reset[s] = totals[s];
}
std::uint64_t ser_since_reset(SerStructure s) { return totals[static_cast<int>(s)] - at_reset[static_cast<int>(s)]; }

void log_ser_ibuf(std::uint32_t cycles) { add(SerStructure::IBuffer, cycles); }
void log_ser_decode(std::uint32_t cycles) { add(SerStructure::Decode, cycles); }
void log_ser_dispatch(std::uint32_t cycles) { add(SerStructure::Dispatch, cycles); }
void log_ser_gct(std::uint32_t cycles) { add(SerStructure::Gct, cycles); }
void log_ser_finish(std::uint32_t cycles) { add(SerStructure::Finish, cycles); }
void log_ser_complete(std::uint32_t cycles) { add(SerStructure::Complete, cycles); }
void log_ser_lrq(std::uint32_t cycles) { add(SerStructure::Lrq, cycles); }
void log_ser_srq(std::uint32_t cycles) { add(SerStructure::Srq, cycles); }
void log_ser_lmq(std::uint32_t cycles) { add(SerStructure::Lmq, cycles); }
void log_ser_sdq(std::uint32_t cycles) { add(SerStructure::Sdq, cycles); }

void log_ser_issq(std::uint32_t cycles, std::int32_t arch_id, std::int32_t flag) {
  // Residencies 5, 3 and 2 for one arch_id with flag 0 add 5, 5 and 3: the longer of each
  // neighbouring pair. The initial record has 0 cycles, so the first call cannot merge.
  const bool merge = last_issue.flag == 0 && last_issue.arch_id == arch_id && last_issue.cycles > cycles;
  add(SerStructure::IssueQueue, merge ? last_issue.cycles : cycles);
  // Stores this call's own residency, not the amount added, so a long one reaches no further than
  // the next call.
  last_issue = {cycles, flag, arch_id};
}
