// The refill of a thread's ring from its trace, the numbering of ring records
// and the end of a trace.
#include <cassert>
#include <cstdio>
#include <unistd.h>

#include "model/meta/ring.hpp"
#include "decode/adapter/expansion.hpp"
#include "kernel/driver/run_state.hpp"
#include "kernel/driver/trace_end.hpp"
#include "kernel/feed/read_state.hpp"
#include "kernel/feed/trace_feed.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "support/bcplus8/conversion.hpp"
#include "support/dumps/dumps.hpp"
#include "support/rewrite/rewrite.hpp"

namespace {

inline constexpr int kRing = ring::kSlots;
// Records one instruction can take in the ring: its iops and the few records
// the feed inserts around it (a branch or a touch, and the bc+8 records).
inline constexpr std::int64_t kInstructionRoom = kMaxIops + 8;

// The slot of running count `count`, never below 0 (a ring's counts start at
// 1 and only grow; the head moves only onto the id of a record read): the
// count's unsigned remainder, cheaper than the signed one.
model::Inst_tag& slot_at(model::trace_read& r, std::int64_t count) {
  assert(count >= 0);
  return r.I[static_cast<std::uint64_t>(count) % kRing];
}

// Per thread, the first record of its last completed group (0 where no
// completion keeps records, as in a feed run on its own).
std::int64_t kept_from[driver::kReaderSlots] = {};

// The oldest slot still read: the head, or further back the first record of
// the thread's last completed group, since the instructions fetched and not
// yet completed still read their records (decode takes a cracked or
// millicoded instruction's further iops from the ring, dispatch, completion
// and a refetch after a flush read theirs).
std::int64_t oldest_kept(const model::trace_read& r) {
  const std::int64_t kept = kept_from[r.trace_number];
  return kept > 0 && kept < r.head_count ? kept : r.head_count;
}

// The slots from the oldest one still read on are never written over; the
// feed stops between instructions unless a whole instruction still fits
// before them.
bool room_for_instruction(const model::trace_read& r) {
  return r.tail_count + kInstructionRoom <= oldest_kept(r) + kRing;
}

void number(model::trace_read& r, model::Inst_tag& slot) {
  slot.id = r.tail_count;
  if (slot.expand_seq == 1) r.tail_arch_count += 1;
  slot.arch_id = r.tail_arch_count;
}

bool viewer_records_on() { return driver::scroll_window == 1 && !driver::rearrange_mode; }

void announce(model::Inst_tag& slot) {
  if (viewer_records_on()) create_java_scroll(&slot);
}

// The rare steps of the refill are out of line, so that the code of a
// record's usual way spans fewer lines.
[[gnu::cold, gnu::noinline]] void end_of_trace(model::trace_read& r, double now) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::stat_& stats = *driver::stat_object;
  if (p.safe_print > 0) stats.print_now = 1;
  r.end_of_trace = 1;
  const std::int64_t last = slot_at(r, r.tail_count - 1).arch_id;
  r.inst_max = last;
  // The run ends at the trace's end or at the user's limit, whichever comes
  // first: the refill reads ahead of completion, so the limit may still lie
  // before the trace's last instruction. Where the limit counts every
  // thread's instructions or counts cycles, the run ends instead when this
  // thread has completed `last` (driver::finished_thread), or, by traces,
  // when every thread is done; the statistics step sees either.
  const int threads = static_cast<int>(p.number_of_traces);
  const bool at_finished_thread = driver::ends_at_finished_thread(stats, threads);
  const bool at_every_thread_done = driver::ends_when_every_thread_done(stats, threads);
  if (last < driver::max_inst && !at_finished_thread && !at_every_thread_done) {
    stats.dump_max = last;
    driver::max_inst = static_cast<std::int32_t>(last);
  }
  stats.kill_on[r.trace_number].count = last;
  std::printf(" trace %d ended on read_inst returns false last arch inst %d at time %f\n",
              static_cast<int>(r.trace_number), static_cast<int>(last), now);
}

void sync_outputs() {
  std::fflush(stdout);
  std::fflush(stderr);
  fsync(fileno(stdout));
  fsync(fileno(stderr));
}

[[gnu::cold, gnu::noinline]] void open_scroll_window(const model::Inst_tag& slot, double now) {
  driver::scroll_window = 1;
  set_auto_stats(kPipeWrite);
  if (kernel::run_parameters.tolvane == 1)
    std::fprintf(stderr, "Java Scrolling - scroll on arch inst %d at time %f.\n", static_cast<int>(slot.arch_id),
                 now);
  else
    std::fprintf(stderr, "Java Scrolling - scroll on inst %d at time %f.\n", static_cast<int>(slot.id), now);
  sync_outputs();
}

// Opens and closes the viewer window by instruction (`tolvane` 1 and 2).
void scroll_window(model::Inst_tag& slot, double now) {
  const kernel::RunParameters& p = kernel::run_parameters;
  std::int32_t& window = driver::scroll_window;
  const bool one_thread = p.number_of_traces < 2;
  if (window == 0) {
    bool open = false;
    if (p.tolvane == 1)
      open = (slot.expand_seq == 1 && slot.arch_id == p.scroll_begin && one_thread) ||
             (!one_thread && driver::stat_object->print_count >= p.scroll_begin);
    if (p.tolvane == 2) open = slot.id == p.scroll_begin;
    if (open) open_scroll_window(slot, now);
  } else if ((p.tolvane == 1 && one_thread && slot.arch_id > p.scroll_end) ||
             (p.tolvane == 2 && slot.id > p.scroll_end)) {
    window = 0;
  }
  announce(slot);
}

// The bc+8 conversion: records added after the slot. Returns the slot now at
// the tail and sets `kind` to the conversion's result (11: the expected next
// address stays the slot's own).
[[gnu::noinline]] model::Inst_tag* convert_bc_plus8(model::trace_read& r, model::Inst_tag* slot, int& kind) {
  const kernel::RunParameters& p = kernel::run_parameters;
  kind = 0;
  if (p.bc_plus8_cosk < 1) {
    kind = inspect_bc_plus8(&r, slot);
    if (kind == 1 || kind == 11) {
      announce(*slot);
      r.tail_count += 1;
      slot = &slot_at(r, r.tail_count);
      if (kind == 1) r.tail_arch_count = slot->arch_id;
    } else if (kind == 2) {
      announce(*slot);
      announce(slot_at(r, r.tail_count + 1));
      r.tail_count += 2;
      slot = &slot_at(r, r.tail_count);
      r.tail_arch_count = slot->arch_id;
    }
    return slot;
  }
  const int added = inspect_bc_plus8_cosk(&r, slot, feed::last_record().num_sources);
  for (int k = 0; k < added; ++k) {
    announce(slot_at(r, r.tail_count));
    r.tail_count += 1;
  }
  return &slot_at(r, r.tail_count);
}

void expect_next(model::trace_read& r, const model::Inst_tag& slot, int kind) {
  if (!slot.actually_taken) {
    r.next_iaddr = kind == 11 ? slot.iaddr : slot.iaddr + 4;
    r.next_raddr_a = slot.raddr_a + 4;
  } else {
    r.next_iaddr = slot.target_addr;
    r.next_raddr_a = slot.raddr_a;
  }
  r.next_iaddr_b = slot.iaddr_b;
  r.next_iaddr_c = slot.iaddr_c;
  r.next_iaddr_d = slot.iaddr_d;
  r.next_raddr_b = slot.raddr_b;
}

// The fusion of the slot with the records read before it in this refill.
[[gnu::noinline]] void compress(model::trace_read* reader, model::Inst_tag* slot, int reads) {
  const int level = kernel::run_parameters.compress_inst;
  int fused = compress_instr(reader, slot, 1);
  for (int k = 2; level >= 4 && fused <= 0 && k <= reads; ++k) fused = compress_instr(reader, slot, k);
}

// The record's listing, by id (`print_instructions` 1) or architected id (2).
[[gnu::cold, gnu::noinline]] void dump(model::Inst_tag& slot) {
  const kernel::RunParameters& p = kernel::run_parameters;
  const std::int64_t key = p.print_instructions == 1 ? slot.id : slot.arch_id;
  if (p.instruction_start <= key && key <= p.instruction_stop) print_instr(&slot);
}

// A branch put before the slot, which moves up one: the slot now at the tail,
// or null when the trace has ended.
[[gnu::cold, gnu::noinline]] model::Inst_tag* put_branch(model::trace_read& r, model::Inst_tag* slot) {
  insert_branch(slot, &r);
  if (r.end_of_trace) return nullptr;
  r.tail_count += 1;
  return &slot_at(r, r.tail_count);
}

// A touch takes the slot; the load-reserve follows as its second iop.
[[gnu::cold, gnu::noinline]] model::Inst_tag* put_touch(model::trace_read& r, model::Inst_tag* slot) {
  insert_touch_lwarx(slot, &r);
  r.tail_count += 1;
  slot = &slot_at(r, r.tail_count);
  slot->expand_type = slot->expand_seq = slot->expand_max = 2;
  return slot;
}

// The first record after a partition switch: the register forwarding starts
// again, and a record that goes on along the path still gets a branch put
// before it.
[[gnu::cold, gnu::noinline]] void confident_branch(model::trace_read& r, model::Inst_tag& slot) {
  r.copy_regs_forward[0].count = r.copy_regs_forward[1].count = 0;
  r.copy_regs_forward_type = 0;
  if (slot.iaddr == r.next_iaddr && slot.expand_seq == 1) slot.br_confidence = 2;
}

}  // namespace

int fill_inst_buffer(model::trace_read* reader, double now) {
  model::trace_read& r = *reader;
  const kernel::RunParameters& p = kernel::run_parameters;
  if (r.end_of_trace) return 0;
  if (!room_for_instruction(r)) return 1;
  std::int64_t boundary = slot_at(r, r.head_count).arch_id;
  int reads = 0;
  for (;;) {
    model::Inst_tag* slot = &slot_at(r, r.tail_count);
    if (read_inst(slot, reader, static_cast<int>(boundary)) == 0) {
      end_of_trace(r, now);
      // Nothing was read from an empty trace: no record to number or end.
      if (r.first_read) return 0;
    } else {
      reads += 1;
    }
    if (r.first_read) {
      r.starting_addr = slot->iaddr;
      r.first_read = 0;
    } else {
      if (slot->br_confidence == 1) confident_branch(r, *slot);
      const bool jumped = slot->iaddr != r.next_iaddr && slot->expand_seq == 1;
      if (slot->br_confidence == 2 || r.end_of_trace || jumped) {
        slot = put_branch(r, slot);
        if (!slot) return 0;
      }
    }
    if (slot->lwarx == 2 && p.crack_lwarx == 1) {
      slot = put_touch(r, slot);
    } else {
      if (slot->lwarx == 2) slot->slot_0_op = p.lwarx_in_slot_0 == 1 ? 1 : 0;
      if (slot->lwarx == 5) slot_at(r, r.tail_count - 1).store_agen_for_stwcx = 1;
    }
    number(r, *slot);
    if (reads > 0 && p.compress_inst > 0) compress(reader, slot, reads);
    int kind = 0;
    if (p.bc_plus8 > 0) slot = convert_bc_plus8(r, slot, kind);
    expect_next(r, *slot, kind);
    slot->addr &= 0xFFFFFFFF;
    slot->addr_end &= 0xFFFFFFFF;
    slot->raddr_a &= 0xFFFFFFFF;
    slot->raddr_b &= 0xFFFFFFFF;
    if (p.print_instructions == 1 || p.print_instructions == 2) dump(*slot);
    scroll_window(*slot, now);
    r.tail_count += 1;
    boundary = slot_at(r, r.head_count).arch_id;
    const bool complete = slot->expand_seq == slot->expand_max;
    if (complete && (boundary + p.correct_path_adv <= r.tail_arch_count || !room_for_instruction(r))) return 1;
    if (r.end_of_trace) return 0;
  }
}

void keep_ring_from(std::int64_t thread, std::int64_t id) { kept_from[thread] = id; }

bool ring_full(const model::trace_read& reader) { return !room_for_instruction(reader); }

int get_first_inst(model::trace_read* reader) {
  model::trace_read& r = *reader;
  model::Inst_tag& slot = slot_at(r, r.tail_count);
  read_inst(&slot, reader, 1);
  slot.id = r.tail_count;
  r.tail_count += 1;
  r.tail_arch_count += 1;
  slot.arch_id = r.tail_arch_count;
  r.starting_addr = slot.iaddr;
  r.next_iaddr = slot.actually_taken ? slot.target_addr : slot.iaddr + 4;
  return 1;
}
