// The expansion of a millicoded instruction, once per cycle after the decode
// agent's millicode stall: it walks the thread's ring from decode_milli_ptr
// and fills the cycle's dispatch group with the instruction's operations, one
// dispatch agent per record, until the group is full, an operation cannot
// join it, or the instruction's last operation has been taken. The correct
// path (ifetch_unit::correct_path_milli_ctrl) reads the trace ring and expands
// misaligned accesses; the wrong path (wrong_path_milli_ctrl) reads the
// wrong-path ring, takes every operation unchanged and numbers it by its
// wrong-path id.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/front/decode/expansion.hpp"
#include "model/front/decode/misaligned_expansion.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

inline constexpr int kGroupBuckets = static_cast<int>(std::extent_v<decltype(stat_::GROUPS_PER_MILLI), 1>);

// The millicode kinds by the first operation's opcode and extended opcode
// (-1: any); a later row that matches overrides an earlier one. A kind with
// its bit set in the mapper's micro_type_exception has its own group limit.
struct MilliKind {
  std::int64_t opcode, opcode_ext, kind;
};
inline constexpr MilliKind kMilliKinds[] = {
    {46, -1, 1},  {58, 3, 1},  {47, -1, 2},  {62, 3, 2},  {31, 597, 3}, {31, 629, 3}, {31, 533, 4},
    {31, 565, 4}, {31, 725, 5}, {31, 757, 5}, {31, 661, 6}, {31, 693, 6}, {31, 19, 7},  {31, 144, 8},
};
inline constexpr std::int64_t kMtsprXer = 9;  // opcode 31 / 467 writing an XER field

std::int64_t millicode_kind(const Inst_tag& r) {
  std::int64_t kind = 0;
  for (const MilliKind& k : kMilliKinds)
    if (r.opcode == k.opcode && (k.opcode_ext < 0 || r.opcode_ext == k.opcode_ext)) kind = k.kind;
  if (r.opcode == 31 && r.opcode_ext == 467 && r.reg_write_A / 100 == 4) kind = kMtsprXer;
  return kind;
}

// What becomes of a record by the instruction's misaligned-access kind.
enum class Take { kSpawn, kMisaligned, kDrop, kBadKind };

Take take_of(const ifetch_unit& u, const Inst_tag& r) {
  switch (u.expand_misalligned) {
    case 0: return Take::kSpawn;
    case 1: case 5: return r.access == 1 ? Take::kMisaligned : Take::kSpawn;
    case 2: return r.access == 1 ? Take::kMisaligned : u.grps_per_milli == 0 ? Take::kSpawn : Take::kDrop;
    case 3: case 4: case 6: case 7: case 8: return Take::kMisaligned;
    case 9: return r.access == 2 || (r.access == 0 && unit_class(r.etype) == 8) ? Take::kMisaligned : Take::kSpawn;
    default: return Take::kBadKind;
  }
}

// Every operation carries the branch history fetch recorded for its
// instruction (not the big history): on the correct path with the
// instruction's load-store index, on the wrong path with its link-stack words.
void copy_history(Inst_tag& r, const Inst_tag& from) {
  for (int k = 0; k < 4; ++k) r.flush_info.ghist[k] = from.flush_info.ghist[k];
  r.flush_info.gclock = from.flush_info.gclock;
  r.flush_info.global_pattern = from.flush_info.global_pattern;
  r.flush_info.compress_flag = from.flush_info.compress_flag;
  r.flush_info.no_br_counter = from.flush_info.no_br_counter;
}
void copy_correct_path_history(Inst_tag& r, const Inst_tag& from) {
  copy_history(r, from);
  r.px_ls_index = from.px_ls_index;
}
// The link-stack entries are copied by the ctrl word x, which is left at 2 and
// so reaches every dispatch agent started from the wrong path.
void copy_wrong_path_history(ctrl& d, Inst_tag& r, const Inst_tag& from) {
  copy_history(r, from);
  for (d.x = 0; d.x < 2; ++d.x) r.flush_info.LK_stack[d.x] = from.flush_info.LK_stack[d.x];
  r.flush_info.LK_popped = from.flush_info.LK_popped;
  r.flush_info.LK_active = from.flush_info.LK_active;
}

// How a record takes its place in the group: it joins, a second serialising
// operation waits for the next group, or a word is out of range (runtime
// error 15).
enum class Join { kJoins, kWaits, kBad };

Join join_group(ifetch_unit& u, Inst_tag& r) {
  u.first_milli = 0;
  r.gtag = u.bb_count;
  if ((r.serialize != 0 && r.serialize != 1) || (u.serializer_in_group != 0 && u.serializer_in_group != 1))
    return Join::kBad;
  if (r.serialize == 1) {
    if (u.serializer_in_group == 1) return Join::kWaits;
    u.serializer_in_group = 1;
  }
  if (!count_spr_reader(u, r)) return Join::kBad;
  if (r.id != 0) u.actual_number_in_group += 1;
  return Join::kJoins;
}

// The mapper's and the thread group's last decode cycles; false for a thread
// group out of range.
bool stamp_decode(const ifetch_unit& u, mapper& map, std::int64_t now) {
  map.last_decode_grup_time = map.last_decode_milli_time = now;
  if (u.tr_grup_num < 0 || u.tr_grup_num > 1) return false;
  map.t_g_d[u.tr_grup_num].last_decode_grup_time = map.t_g_d[u.tr_grup_num].last_decode_milli_time = now;
  return true;
}

// The end slot of the buffer's layout; false for a layout out of range.
bool find_end_slot(ifetch_unit& u, ctrl& d, const Decode_buf_save0_tag& b) {
  u.total_sectors = 1;
  switch (b.duble) {
    case 0: u.end_slot = 8; return true;
    case 1: u.total_sectors = 2; u.end_slot = 16; return true;
    case 2: d.dummy = start_slot(b); u.end_slot = d.dummy + 8; return true;
    case 3: u.end_slot = 12; return true;
    default: return false;
  }
}

// One more group of the instruction; past the histogram's last bucket the
// expansion goes on with a warning.
void count_group(ifetch_unit& u) {
  u.grps_per_milli += 1;
  if (u.grps_per_milli > kGroupBuckets - 1)
    std::fprintf(stderr, " execeeded 32 groups per milli time %f \n", pass_time());
}

std::int64_t group_limit(const ifetch_unit& u, const mapper& map) {
  if (u.micro_type != 0 && bit(map.micro_type_exception, static_cast<int>(u.micro_type - 1)))
    return map.bb_size_exception;
  return kRules.millicode_group;
}

// The instruction has ended: its slot of the fetch group is used, the
// buffer goes back to fetch when that was its last slot, and decode leaves
// millicode. 1 when the cycle's group holds operations (a bubble follows in
// the next cycle), 0 when decode may go on in this cycle.
// The wrong path keeps the slot of the last group formed, and keeps the hold
// of a finished buffer in the ctrl word x, which the later dispatch agents of
// the cycle take with them.
std::int64_t end_instruction(ifetch_unit& u, ctrl& d, stat_& st, bool correct_path) {
  const auto now = static_cast<std::int64_t>(cycle());
  st.decoder[u.trace_if].milli = 0;
  if (u.decodes_this_cycle != 0) count_group(u);
  if (correct_path) u.formed_grup_this_t_slot = u.decode_slot_ptr;
  u.decode_slot_ptr += 1;
  bool hold = false;
  if (u.decode_slot_ptr == u.end_slot) {
    Decode_buf_save0_tag& b = current_buffer(u);
    b.used = 0;
    if (st.write_cmpl_trace_mode != 0) b.i_data_src = b.i_trans_src = 0;
    hold = b.decode_hold != 0 && buffer(u, u.decode_count + 1).valid_time - b.valid_time == 1;
    if (!correct_path) d.x = hold ? 1 : 0;
    b.valid_time = 0;
    u.decode_state = 0;
    u.decode_count += 1;
    u.decode_slot_ptr = start_slot(current_buffer(u));
  } else {
    u.decode_state = 1;
  }
  const std::int64_t bucket = u.grps_per_milli < kGroupBuckets ? u.grps_per_milli : kGroupBuckets - 1;
  st.GROUPS_PER_MILLI[u.normal_milli != 0 ? 1 : 0][bucket].count += 1;
  const std::int64_t after = u.decodes_this_cycle == 0 ? now : now + 1;
  u.bubble_after_milli_time = after;
  if (hold) u.decode_hold_time = after;
  return u.decodes_this_cycle == 0 ? 0 : 1;
}

std::int64_t correct_path_milli(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(u->stat_);
  auto* map = deref<mapper>(u->mapper);
  trace_read& tr = ring_of(*u);
  const auto now = static_cast<std::int64_t>(cycle());
  Decode_buf_save0_tag& b = current_buffer(*u);
  if (!find_end_slot(*u, *d, b)) return stop_here();
  if (u->decode_slot_ptr < 0 || u->decode_slot_ptr > 15) return stop_here();
  for (;;) {
    Inst_tag& r = tr.I[ring_index(u->decode_milli_ptr, ring::kSlots)];
    if (r.expand_seq == 1 && u->first_milli == 0) return end_instruction(*u, *d, *st, true);  // the next instruction's
    if (r.expand_seq == 1 && u->first_milli == 1) u->micro_type = millicode_kind(r);
    switch (join_group(*u, r)) {
      case Join::kJoins: break;
      case Join::kWaits: return 1;  // the operation opens the next group
      case Join::kBad: return stop_here();
    }
    copy_correct_path_history(r, b.inst[u->decode_slot_ptr]);
    switch (take_of(*u, r)) {
      case Take::kSpawn: start_operation(*u, r); break;
      case Take::kMisaligned:
        if (!expand_misaligned(*u, *d, r)) {  // the pass opens the next group
          count_group(*u);
          return 1;
        }
        break;
      case Take::kDrop: u->decode_milli_ptr += 1; continue;
      case Take::kBadKind: return stop_here();
    }

    // The group tail.
    open_group_record(c);
    if (kernel::failed()) return 0;
    take_decode_slot(*u, *map, r, false);
    d->abcd = r.id;
    if (!stamp_decode(*u, *map, now)) return stop_here();
    const bool second_pass = u->expand_misalligned == 3 || u->expand_misalligned == 5 || u->expand_misalligned == 7;
    if (second_pass) {  // the record is taken again for the second pass of its expansion
      u->expand_misalligned += 1;
      u->first_milli = 1;
    } else {
      u->decode_milli_ptr += 1;
    }
    if (u->decodes_this_cycle == group_limit(*u, *map)) {
      count_group(*u);
      const bool pass_pending = u->expand_misalligned == 4 || u->expand_misalligned == 6 || u->expand_misalligned == 8;
      if (tr.I[ring_index(u->decode_milli_ptr, ring::kSlots)].expand_seq == 1 && !pass_pending)
        st->decoder[u->trace_if].milli = 0;
      return 1;
    }
  }
}

// The wrong path's records come from the wrong-path ring, made there from the
// trace ring first when the wrong path replays the trace (send_wg_inst 2).
std::int64_t wrong_path_milli(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(u->stat_);
  auto* map = deref<mapper>(u->mapper);
  trace_read& tr = ring_of(*u);
  const std::int64_t mode = st->send_wg_inst2;
  const auto now = static_cast<std::int64_t>(cycle());
  Decode_buf_save0_tag& b = current_buffer(*u);
  if (!find_end_slot(*u, *d, b)) return stop_here();
  if (u->decode_slot_ptr < 0 || u->decode_slot_ptr > 15) return stop_here();
  for (;;) {
    const std::int64_t p = u->decode_milli_ptr;
    const auto slot = ring_index(p, ring::kSlots);
    if (mode == 2) tr.Iw[slot] = tr.I[slot];
    Inst_tag& r = tr.Iw[slot];
    if (r.expand_seq == 1 && u->first_milli == 0) return end_instruction(*u, *d, *st, false);  // the next instruction's
    switch (join_group(*u, r)) {
      case Join::kJoins: break;
      case Join::kWaits: return 1;  // the operation opens the next group
      case Join::kBad: return stop_here();
    }
    copy_wrong_path_history(*d, r, b.inst[u->decode_slot_ptr]);
    r.id = p;
    start_operation(*u, r);
    open_group_record(c);
    if (kernel::failed()) return 0;
    take_decode_slot(*u, *map, r, false);
    if (!stamp_decode(*u, *map, now)) return stop_here();
    u->decode_milli_ptr += 1;
    if (u->decodes_this_cycle == kRules.millicode_group) {
      u->grps_per_milli += 1;  // the wrong path warns only at the instruction's end
      if (mode < 1 || mode > 3) return stop_here();
      const auto next = ring_index(p + 1, ring::kSlots);
      if ((mode == 2 ? tr.I[next] : tr.Iw[next]).expand_seq == 1) st->decoder[u->trace_if].milli = 0;
      return 1;
    }
  }
}

const bool defined = define_method<&correct_path_milli>(methods::ifetch_unit::correct_path_milli_ctrl, 11976) &&
                     define_method<&wrong_path_milli>(methods::ifetch_unit::wrong_path_milli_ctrl);
}  // namespace
}  // namespace model
