/*
 * Moves an older ring record up towards the record just read when the two form a pair that the run
 * parameters ask for. Each new record first gets its producer bits, stored in validf for later
 * calls, and then a consumer mask. If the mask is not empty, a walk back through the ring looks
 * for a producer whose bits fit it, listing what it passes. The first pair found settles the
 * search: the move is made if the listed records allow it, and otherwise nothing changes. Records
 * must therefore arrive in ring order, one call for each.
 */
#include "kernel/feed/rearrange.hpp"

#include <initializer_list>

#include "decode/tables/instr_record.hpp"
#include "kernel/feed/keys.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/meta/ring.hpp"

namespace feed {
namespace {

inline constexpr int kRing = ring::kSlots;
inline constexpr int kRegisterRoom = 100;
inline constexpr int kMemoryRoom = 32;
// Register numbers from 900 up are not listed, so they neither use up room nor block a move.
inline constexpr std::int64_t kListedBelow = 900;

int slot_of(std::int64_t count) { return static_cast<int>(count % kRing); }
int before(int slot) { return slot == 0 ? kRing - 1 : slot - 1; }
int after(int slot) { return slot == kRing - 1 ? 0 : slot + 1; }

bool is_load(const model::Inst_tag& r) { return r.access == 1; }
// The cut to 32 bits comes before the shift, so a sign-extended etype still gives a value from 0
// to 15.
std::int64_t unit_nibble(const model::Inst_tag& r) { return static_cast<std::uint32_t>(r.etype) >> 28; }
bool has_stagen(const model::Inst_tag& r) { return r.etype & cls::kStagen; }
bool addis_like_immediate(const model::Inst_tag& r) {
  // The low four bits are free, so the immediates accepted are 0x0000 to 0x000F and 0xFFF0 to
  // 0xFFFF, or -16 to 15 signed; 0x0010 is refused.
  const std::int64_t low = r.image & 0xFFF0;
  return low == 0 || low == 0xFFF0;
}

// An addis producer under a mode parameter: 1 takes only small immediates
// (upper half 0 or all ones), the listed modes take every addis, other values none.
bool addis_mode(std::int32_t mode, std::initializer_list<int> every_addis, const model::Inst_tag& r) {
  return (mode == 1 && addis_like_immediate(r)) || listed(every_addis, mode);
}

// The kinds of producer a record can be, one bit each. These bits and those of consumer_mask are
// separate sets: 0x200 is a fixed-point result here but a compare there. Only pairing relates the
// two, so a changed bit must be changed there too.
std::int64_t producer_bits(const model::Inst_tag& r) {
  const kernel::RunParameters& p = kernel::run_parameters;
  const bool plain = r.expand_type == 0;
  const bool fixed = unit_nibble(r) == 4 && plain;
  std::int64_t v = 0;
  if ((p.rearrange_fx_fx > 0 || p.rearrange_fx_agen > 0) && fixed) v |= 0x200;
  if (p.rearrange_fx_cmp > 0 && fixed) {
    auto cr = [](std::int64_t reg) { return reg >= 200 && reg <= 298; };
    // One target from 200 to 298 is enough to withhold 0x100, which keeps the record from pairing
    // with a compare; 0x200 may still be set.
    if (!cr(r.reg_write_A) && !cr(r.reg_write_B) && !cr(r.reg_write_C)) v |= 0x100;
  }
  if (r.opcode == 15 && addis_mode(p.rearrange_addis_stagen, {2, 3}, r)) v |= 0x80;
  if (p.rearrange_imm_imms > 0 && plain && listed({14, 24, 26, 28}, r.opcode)) v |= 0x40;
  if (p.rearrange_imm_imms > 0 && plain && listed({15, 25, 27, 29}, r.opcode)) v |= 0x20;
  if ((p.rearrange_rot_ld > 0 || p.rearrange_rot_stagen > 0) && plain && listed({20, 21, 30}, r.opcode)) v |= 0x10;
  if ((p.rearrange_ld_trap > 0 || p.rearrange_ld_cmp > 0 || p.rearrange_ld_stdata > 0) && is_load(r) && plain &&
      r.reg_write_A < 100)
    v |= 0x8;
  if (p.rearrange_fx_stdata > 0 && fixed) v |= 0x4;
  if (r.opcode == 15 && addis_mode(p.rearrange_addis_ld, {2, 3, 4}, r)) v |= 0x2;
  if (p.rearrange_addi_lvx > 0 && r.opcode == 14 && r.reg_read_A > 1000) v |= 0x1;
  return v;
}

// A compare (or trap) form chosen by a parameter: with value 1 also the
// indexed forms of primary opcode 31; value 3 asks for a zero immediate.
bool compare_form(std::int32_t mode, const model::Inst_tag& r, std::initializer_list<int> indexed,
                  std::initializer_list<int> immediate) {
  if (mode <= 0) return false;
  if (mode == 1 && r.opcode == 31 && listed(indexed, r.opcode_ext)) return true;
  // With mode 2 a compare immediate passes whatever its value; with mode 3 one against 0 passes
  // and one against 5 does not.
  return listed(immediate, r.opcode) && (mode != 3 || (r.image & 0xFFFF) == 0);
}

std::int64_t consumer_mask(const model::Inst_tag& r) {
  const kernel::RunParameters& p = kernel::run_parameters;
  const bool plain = r.expand_type == 0;
  // One iop of a store cracked in two. Leaving out primary opcode 31 leaves out the indexed
  // stores.
  const bool store_address = has_stagen(r) && r.expand_type == 2 && r.expand_max == 2 && r.opcode != 31 &&
                             r.opcode != 4;
  std::int64_t m = 0;
  if (p.rearrange_fx_agen > 0 && ((is_load(r) && plain) || store_address)) m |= 0x800;
  if (p.rearrange_fx_fx > 0 && unit_nibble(r) == 4 && plain) m |= 0x400;
  if (compare_form(p.rearrange_fx_cmp, r, {0, 32}, {10, 11})) m |= 0x200;
  if ((p.rearrange_addis_stagen > 0 || p.rearrange_rot_stagen > 0) && store_address) m |= 0x100;
  if (p.rearrange_imm_imms != 0 && plain && listed({14, 24, 26, 28}, r.opcode)) m |= 0x80;
  if (p.rearrange_imm_imms != 0 && plain && listed({15, 25, 27, 29}, r.opcode)) m |= 0x40;
  if (p.rearrange_rot_ld != 0 && is_load(r) && plain) m |= 0x20;
  if (compare_form(p.rearrange_ld_trap, r, {4, 68}, {2, 3})) m |= 0x10;
  if (compare_form(p.rearrange_ld_cmp, r, {0, 32}, {10, 11})) m |= 0x8;
  if (p.rearrange_fx_stdata > 0 && r.access == 2 && r.expand_type == 2 && r.expand_max == 2 && r.reg_read_A < 100)
    m |= 0x4;
  const bool load_form = r.opcode_ext == 0 && listed({32, 34, 40, 58}, r.opcode);
  // Mode 1 wants a load that overwrites its own base register, so the addis result is not needed
  // after it. Modes 2 and 3 drop that condition.
  if ((p.rearrange_addis_ld == 1 && load_form && r.reg_read_A == r.reg_write_A) ||
      (p.rearrange_addis_ld == 2 && load_form) ||
      (p.rearrange_addis_ld == 3 && is_load(r) && plain && r.opcode != 4 && r.opcode != 31))
    m |= 0x2;
  if (p.rearrange_addi_lvx > 0 && r.opcode == 31 && listed({7, 39, 71, 103, 322, 588, 780, 844}, r.opcode_ext))
    m |= 0x1;
  return m;
}

// GeneralWithMemory makes the same move as General but must also pass the memory test; StoreData
// leaves the newest older record where it is.
enum class Move { None, General, GeneralWithMemory, StoreData };

// The records the walk has passed, between the producer and the consumer.
struct Passed {
  int targets[kRegisterRoom];
  int sources[kRegisterRoom];
  int keys[kMemoryRoom], starts[kMemoryRoom], ends[kMemoryRoom];
  int n_targets = 0, n_sources = 0, n_memory = 0;

  // False when a list has no room left: the search then ends without a move,
  // since a record left out of the lists could hide a dependence.
  bool add(const model::Inst_tag& r) {
    const std::int64_t writes[3] = {r.reg_write_A, r.reg_write_B, r.reg_write_C};
    const std::int64_t reads[3] = {r.reg_read_A, r.reg_read_B, r.reg_read_C};
    for (std::int64_t reg : writes)
      if (reg < kListedBelow && !push(targets, n_targets, reg)) return false;
    for (std::int64_t reg : reads)
      if (reg < kListedBelow && !push(sources, n_sources, reg)) return false;
    if (r.access != 0) return true;
    if (n_memory == kMemoryRoom) return false;
    keys[n_memory] = static_cast<int>(r.addr_b);
    starts[n_memory] = static_cast<int>(r.addr);
    ends[n_memory] = static_cast<int>(r.addr_end);
    ++n_memory;
    return true;
  }

  static bool push(int (&list)[kRegisterRoom], int& n, std::int64_t reg) {
    if (n == kRegisterRoom) return false;
    list[n++] = static_cast<int>(reg);
    return true;
  }

  bool safe(const model::Inst_tag& producer, bool memory_test) const {
    // A passed record that reads the producer's target needs the producer to stay ahead of it. If
    // the producer writes register 5 and a passed record reads 5, the move would hand that record
    // the old value.
    for (int k = 0; k < n_sources; ++k)
      if (sources[k] == producer.reg_write_A || sources[k] == producer.reg_write_B) return false;
    if (check_regs_written(&producer, targets, n_targets) != 1) return false;
    return !memory_test || check_mem_written(&producer, keys, starts, ends, n_memory) == 1;
  }
};

Move pairing(const model::Inst_tag& producer, const model::Inst_tag& consumer, std::int64_t m) {
  const kernel::RunParameters& p = kernel::run_parameters;
  const std::int64_t wa = producer.reg_write_A, v = producer.validf;
  const std::int64_t ra = consumer.reg_read_A, rb = consumer.reg_read_B;
  if (wa == ra || wa == rb) {
    if (((v & 0x100) && (m & 0x200)) || ((v & 0x200) && (m & (0x800 | 0x400)))) return Move::General;
    if (((p.rearrange_addis_stagen != 0 && (v & 0x80)) || (p.rearrange_rot_stagen != 0 && (v & 0x10))) &&
        (m & 0x100))
      return Move::General;
    // Immediates pair crosswise: a low-half form (addi, ori) feeds a shifted one (addis, oris) or
    // the other way round. By this rule two of the same half do not pair.
    if (wa == ra && (((v & 0x40) && (m & 0x40)) || ((v & 0x20) && (m & 0x80)))) return Move::General;
    if ((v & 0x10) && (m & (0x100 | 0x20))) return Move::General;
    if ((v & 0x8) && (m & (0x10 | 0x8))) return Move::GeneralWithMemory;
    if (wa == ra && (v & (0x8 | 0x4)) && (m & 0x4)) return Move::StoreData;
  }
  // These stand outside the test above because they match other fields: the first only reg_read_B,
  // the second the consumer's target, so an addis is paired with a load that writes the same
  // register.
  if ((wa == rb && (v & 0x1) && (m & 0x1)) || (wa == consumer.reg_write_A && (v & 0x2) && (m & 0x2)))
    return Move::General;
  return Move::None;
}

// The record of the next slot, moved one slot toward the older end.
void shift_down(model::Inst_tag* ring, int slot) {
  ring[slot] = ring[after(slot)];
  // A record one slot older takes an id one lower, which keeps id and slot in step, and an address
  // one instruction (4 bytes) lower.
  ring[slot].id -= 1;
  ring[slot].arch_id -= 1;
  ring[slot].iaddr -= 4;
  ring[slot].raddr_a -= 4;
}

// The producer becomes the newest record before the consumer.
void general_move(model::Inst_tag* ring, int producer, int last, const model::Inst_tag& consumer) {
  // The copy and the last ids are taken first, since the shifting overwrites these slots. With the
  // producer at id 10 and the last at 12, records 11 and 12 become 10 and 11 and the producer
  // becomes 12. A producer that is already last skips the loop and only has its addresses set
  // again.
  const model::Inst_tag moved = ring[producer];
  const std::int64_t last_id = ring[last].id, last_arch = ring[last].arch_id;
  int slot = producer;
  while (ring[slot].id != last_id) {
    shift_down(ring, slot);
    slot = after(slot);
  }
  ring[slot] = moved;
  ring[slot].id = last_id;
  ring[slot].arch_id = last_arch;
  ring[slot].iaddr = consumer.iaddr - 4;
  ring[slot].raddr_a = consumer.raddr_a - 4;
}

// The producer goes directly before the newest record, which stays in place.
void store_data_move(model::Inst_tag* ring, int producer, int last) {
  const model::Inst_tag moved = ring[producer];
  const std::int64_t last_id = ring[last].id;
  int slot = producer;
  // The test looks one slot ahead, so the producer must be older than the last record; starting on
  // the last one, the loop would miss the id that stops it. With the producer at 10 and the last
  // at 13, records 11 and 12 become 10 and 11, the producer becomes 12 and 13 stays.
  while (ring[after(slot)].id != last_id) {
    shift_down(ring, slot);
    slot = after(slot);
  }
  ring[slot] = moved;
  ring[slot].id = last_id - 1;
  ring[slot].arch_id = ring[last].arch_id - 1;
  ring[slot].iaddr = ring[last].iaddr - 4;
  ring[slot].raddr_a = ring[last].raddr_a - 4;
}

}  // namespace
}  // namespace feed

// Returns 1 when no listed register is read or written by the record, else 0. The list holds
// targets of passed records: moved behind them, the producer would read a newer value than it
// should or overwrite a newer result.
int check_regs_written(const model::Inst_tag* p, const int* regs, int n) {
  for (int k = 0; k < n; ++k) {
    const std::int64_t r = regs[k];
    if (r == p->reg_read_A || r == p->reg_read_B || r == p->reg_read_C || r == p->reg_write_A ||
        r == p->reg_write_B)
      return 0;
  }
  return 1;
}

int check_regs_read(const model::Inst_tag* p, const int* regs, int n) {
  for (int k = 0; k < n; ++k)
    if (regs[k] == p->reg_write_A || regs[k] == p->reg_write_B) return 0;
  return 1;
}

int check_mem_written(const model::Inst_tag* p, const int* keys, const int* starts, const int* ends, int n) {
  auto inside = [](std::int64_t x, std::int64_t lo, std::int64_t hi) { return x >= lo && x <= hi; };
  for (int k = 0; k < n; ++k) {
    // Ranges are compared only under an equal addr_b, since addr alone does not tell two addresses
    // apart.
    if (keys[k] != p->addr_b) continue;
    const std::int64_t start = starts[k], end = ends[k];
    // Both ends count as part of a range. 0x100 to 0x107 meets 0x104 to 0x10B, but not 0x108 to
    // 0x10F. The last two tests catch a record's range lying wholly inside the listed one.
    if (inside(start, p->addr, p->addr_end) || inside(end, p->addr, p->addr_end) || inside(p->addr, start, end) ||
        inside(p->addr_end, start, end))
      return 0;
  }
  return 1;
}

namespace feed {

// `boundary` is the lowest arch_id the walk may touch; the refill passes that of the record at the
// ring's head.
void rearrange(model::trace_read& reader, std::int64_t boundary) {
  model::Inst_tag* ring = reader.I;
  const int consumer_slot = slot_of(reader.tail_count);
  model::Inst_tag& consumer = ring[consumer_slot];
  // Set before the early return below, because a record that consumes nothing can still be the
  // producer for a later one.
  consumer.validf = producer_bits(consumer);
  const std::int64_t m = consumer_mask(consumer);
  if (m == 0) return;
  const int last = before(consumer_slot);
  // An id of 0 marks a slot not yet numbered. The unsigned difference refuses a jump in either
  // direction: a step of -8 turns into a huge value. A difference of 0, as between iops at one
  // address, passes.
  if (ring[last].id == 0 || static_cast<std::uint64_t>(consumer.iaddr - ring[last].iaddr) > 4) return;
  Passed passed;
  // The walk never comes back to the consumer's own slot.
  for (int slot = last; slot != consumer_slot; slot = before(slot)) {
    const model::Inst_tag& producer = ring[slot];
    // No record moves across a branch.
    if (producer.arch_id < boundary || producer.br_type != 0) return;
    // A writer of reg_read_A without producer bits ends the search, since any older writer's value
    // is already replaced. A writer that has bits but does not pair is listed instead, and its
    // target then blocks an older producer of the same register.
    if ((consumer.reg_read_A == producer.reg_write_A || consumer.reg_read_A == producer.reg_write_B) &&
        producer.validf == 0)
      return;
    const Move move = pairing(producer, consumer, m);
    if (move != Move::None) {
      if (!passed.safe(producer, move == Move::GeneralWithMemory)) return;
      if (move == Move::StoreData) {
        // With no record between the producer and the consumer there is no slot to move it to.
        if (slot != last) store_data_move(ring, slot, last);
      } else {
        general_move(ring, slot, last, consumer);
      }
      return;
    }
    // Listed only after the pairing test, so a producer is never checked against its own
    // registers.
    if (!passed.add(producer)) return;
  }
}

}  // namespace feed
