// The end of a prefetch operation in the load-store unit: it gives back its
// place in its L1 prefetch machine, and an L1 hit may kill its stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/agents.hpp"
#include "model/common/operation.hpp"
#include "model/lsu/prefetch/prefetch.hpp"
#include "model/lsu/prefetch/stream_writes.hpp"

namespace model::lsu {

inline constexpr std::int64_t kLastL1TouchKind = 4;  // prefetch kinds 1 to 4 touch the L1, higher ones the L2

// The operation leaves its machine; false when it names no machine.
inline bool leave_machine(L1Dcache& l1, const inst& op) {
  if (op.myslot < 0 || op.myslot >= std::ssize(l1.L1_prefetch_machine)) return false;
  --l1.L1_prefetch_machine[op.myslot].count;
  return true;
}

// The stream is killed: no longer valid and, but in the four-thread core, the
// oldest.
inline void kill_stream(Tessel_prq_tag& stream) {
  stream.valid = 0;
  prefetch::StreamWrites::noted();
  if constexpr (!prefetch::kFourThreads) stream.tstamp = 0;
}

// "PREFETCH - hit in L1, <what>, for id ..." at tessel_print_prq 2 and above.
inline void print_hit_in_L1(const stat_& st, const char* what, const inst& op) {
  if (prefetch::prq_gate(st, 2))
    std::fprintf(stderr, "PREFETCH - hit in L1, %s, for id %d trace %d prefetch %d stream %d addr %08x side %d at %f\n",
                 what, as_int(op.id), as_int(op.trace), as_int(op.prefetch), as_int(op.stream),
                 static_cast<unsigned>(op.addr), as_int(op.myside), kernel::pass_time());
}

}  // namespace model::lsu
