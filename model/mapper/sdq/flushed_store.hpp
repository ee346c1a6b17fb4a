// A completed store that a flush of its thread overtakes on its way to the
// nest: the test, and the giving back of its SRQ entry, its SRQ counts and
// its GCT entry before the operation ends. The store data path and the wait
// of a merged store for its entry's owner share them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/mapper/lsq/srq_occupancy.hpp"
#include "model/mapper/operands/operand_records.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::sdq {

// Whether the op is the address part of the store-conditional that holds its
// thread's record and waits for the nest's answer: it left the store pipe
// while its group was completing, and a flush that reaches the group later (a
// sync's of the same group) no longer ends it. In LSQA mode that flush keeps
// its store entry for the answer. Without the LSQA it goes on when it writes
// its base register: it may have released its dependencies already, and the
// flush then keeps the register's entry as the one holding its cached value;
// the refetched copy reads that entry, which only the answer writes. Its pipe
// gives back the record and its entries.
inline bool keeps_stwcx_record(const mapper& m, const inst& op) {
  const Stwcx_in_prog_tag& r = m.stwcx_in_prog[op.trace];
  return op.store_agen_for_stwcx == 1 && r.iid == op.id && r.ggtag == op.gtag &&
         (m.use_lsqa != 0 || operands::filled_targets(op) > 0);
}

// A thread beyond those in use is never overtaken (and its flush record is
// not read).
inline bool overtaken(const mapper& m, const stat_& st, const inst& op) {
  if (op.trace >= st.the_real_number_of_traces) return false;
  const Flush_tag& f = m.flush[op.trace];
  return f.on != 0 && static_cast<std::uint64_t>(op.id) > static_cast<std::uint64_t>(f.id) &&
         !keeps_stwcx_record(m, op);
}

// RUVAN_GPS_MISC entries of a flushed store of val1 3 and 4 (the lwsync line
// of the report).
inline constexpr std::int64_t kLwsyncFlushedCg = 34;
inline constexpr std::int64_t kLwsyncFlushedWg = 35;

inline void count_lwsync_flush(stat_& st, const inst& op) {
  if (op.val1 == 3) ++st.RUVAN_GPS_MISC[kLwsyncFlushedCg].count;
  if (op.val1 == 4) ++st.RUVAN_GPS_MISC[kLwsyncFlushedWg].count;
}

// Whether the flushed op leaves its GCT entry behind: everything but the
// address half of a store-conditional that keeps it.
inline bool drops_gct_entry(const inst& op) {
  constexpr std::int64_t kEtypeStoreConditional = std::int64_t{1} << 17;
  constexpr std::int64_t kImageBit21 = std::int64_t{1} << 21;
  const bool conditional = (op.etype & kEtypeStoreConditional) != 0;
  return (op.store_agen_for_stwcx != 1 && !conditional) || (conditional && (op.image & kImageBit21) != 0);
}

// The op's SRQ entry and counts and its GCT entry go back; the op then ends
// through the mapper's clear_and_die.
inline void give_back_entries(L1Dcache& l1, const stat_& st, inst& op) {
  // An op without a held entry has none to clear.
  if (auto* entry = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) entry->iid = 0;
  if (op.uses_a_srq == 1) {
    srq::release_entries(l1, op.trace, op.trace_grup, 1);
    if (st.ltag_debug != 0 && in_print_window(st))
      std::fprintf(stderr, "drop srq id %d trace %d at %f\n", as_int(op.id), as_int(op.trace), kernel::pass_time());
  }
  if (drops_gct_entry(op)) op.cmpl_index = kNoGctEntry;
}

}  // namespace model::sdq
