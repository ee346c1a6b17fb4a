// What the methods of the LSQA, the address-generation queue in front of the
// load-store pipes, share: its sides and their places in the first half of
// the FX/LS issue queue, the mailbox words of an operation in it, the
// histogram rows, the gate of its debug lines and the next-to-complete test.
#pragma once

#include <cstdint>
#include <iterator>
#include <type_traits>

#include "model/common/common.hpp"
#include "model/mapper/issue/fx_entry.hpp"

namespace model::lsqa {

inline constexpr int kSides = static_cast<int>(std::extent_v<decltype(mapper::lsqa_issue)>);
inline constexpr int kSlots = static_cast<int>(std::extent_v<decltype(mapper::fx_slot), 1>);
inline constexpr int kRingSize = static_cast<int>(std::extent_v<decltype(trace_read::I)>);
inline constexpr int kEntries = static_cast<int>(std::extent_v<decltype(mapper::lsqa_lrq)>);
inline constexpr int kBuckets = static_cast<int>(std::extent_v<decltype(stat_::LSQA), 2>);

// Mailbox `go` of an operation in the LSQA: asking for issue, and in it
// otherwise (just moved in, or signalled). Every value above kLastQueueGo
// means the operation is in the LSQA.
inline constexpr std::int64_t kAsking = 100, kInLsqa = 101, kLastQueueGo = 99;

// `iid` of a free issue-queue slot (besides 0).
inline constexpr std::int64_t kFreeSlot = 999999998;

// `issue_flag` bit of the pieces of a paired access, and its expansion type.
inline constexpr std::int64_t kPairedPiece = 0x100000;
inline constexpr std::int64_t kPairedExpansion = 2;

// `lsqa_ls_tag`: no entry, an LSQA load entry, an LSQA store entry.
inline constexpr std::int64_t kNoEntry = 0, kLoadEntry = 1, kStoreEntry = 2;

// Rows of the `LSQA` histogram and the buckets that count refusals.
inline constexpr int kPlacesRow = 0, kLoadRow = 1, kStoreRow = 2;
inline constexpr int kPairRefused = 30, kRefused = 31;

// Debug lines: bit 1 the queue state, bit 2 the movements.
inline constexpr std::int64_t kStateLines = 1, kMoveLines = 2;

// A model word as the argument of a "%d" or "%x" of a line.
constexpr int d(std::int64_t v) { return static_cast<int>(v); }
inline double now() { return kernel::pass_time(); }

// True when a line of the bit prints: the L1 data cache's `lsqa_debug` has
// it and the cycle lies strictly inside lsqa_print_t0 .. lsqa_print_t1.
inline bool shows(const mapper& map, std::int64_t bit) {
  const L1Dcache& l1 = dcache_of(map);
  return (l1.lsqa_debug & bit) != 0 && in_lsqa_window(l1);
}

// The side of an access by its thread and the doubleword of its address
// within the 64-byte line.
inline std::int64_t side_of(const mapper& map, std::int64_t trace, std::int64_t xaddr) {
  return map.addr_to_lsqa[trace][(xaddr >> 3) & 7].index;
}

inline Mail_tag* mailbox_of(const inst& op) { return static_cast<Mail_tag*>(op.mailbox.addr); }
inline std::int64_t go_of(const Fx_slot_tag& s) {
  const auto* mail = static_cast<const Mail_tag*>(s.exec.addr);
  return mail != nullptr ? mail->go : 0;
}

inline bool live(const Fx_slot_tag& s) { return s.iid != 0 && s.iid != kFreeSlot; }

// A slot whose operation is in the LSQA.
inline bool in_lsqa(const Fx_slot_tag& s) { return live(s) && go_of(s) > kLastQueueGo; }

// The places taken on side `side`: slots of the first half whose operation
// is in the LSQA on that side. Counted afresh each time.
inline std::int64_t occupancy(const mapper& map, std::int64_t side) {
  std::int64_t n = 0;
  for (const Fx_slot_tag& s : map.fx_slot[0])
    if (in_lsqa(s) && s.side == side) ++n;
  return n;
}

// The slot of the first half that holds the operation (with `sub` its
// sub-id compared too), or -1.
inline int slot_of(const mapper& map, std::int64_t trace, std::int64_t id, std::int64_t sub_id, bool sub) {
  for (int n = 0; n < kSlots; ++n) {
    const Fx_slot_tag& s = fx_entry(map, 0, n);
    if (s.trace_iss == trace && s.iid == id && (!sub || s.sub_iid == sub_id)) return n;
  }
  return -1;
}

// The operation's record in its thread's instruction ring.
inline Inst_tag& ring_record(const mapper& map, std::int64_t trace, std::int64_t id) {
  return deref<trace_read>(map.traces[trace].trace_read)->I[static_cast<std::uint64_t>(id) % kRingSize];
}

// True when the operation's group is its thread's next to complete: one of
// the group tags of its GCT entry is the thread's current one.
inline bool next_to_complete(const mapper& map, const inst& op) {
  const std::int64_t current = map.complete[op.trace].cur_gtag;
  if (current == 0) return false;
  for (const Gid_tag& g : map.cmpl[op.cmpl_index].sub_gid)
    if (g.gid == current) return true;
  return false;
}

// A piece of a paired access: an expanded instruction whose pieces carry the
// paired flag.
inline bool paired_piece(const inst& op) {
  return op.expand_type == kPairedExpansion && (op.issue_flag & kPairedPiece) != 0;
}

// One of the two entry tables with its counts per side and its name in the
// lines.
struct Entries {
  Lsqa_srq_tag* table;
  Cnt_tag* used;
  const char* name;
};
inline Entries load_entries(mapper& map) { return {map.lsqa_lrq, map.lsqa_lrq_used, "lrq"}; }
inline Entries store_entries(mapper& map) { return {map.lsqa_srq, map.lsqa_srq_used, "srq"}; }

// One sample of a count in its histogram row; counts beyond the last bucket
// go into it.
inline void sample(stat_& st, std::int64_t side, int row, std::int64_t count) {
  const std::int64_t bucket = static_cast<std::uint64_t>(count) < kBuckets ? count : kBuckets - 1;
  ++st.LSQA[side][row][bucket].count;
}

}  // namespace model::lsqa
