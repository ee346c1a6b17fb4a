// Shared ring helpers, the internal operations behind a record, and the
// microcode tests.
#include <initializer_list>
#include <type_traits>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/rewrite/rewrite.hpp"

namespace rewrite {

// Taking the remainder twice keeps the index non-negative: with 2000 slots, n = 2003 gives 3 and n
// = -1 gives 1999. Counts a whole ring apart share one record.
model::Inst_tag& ring_at(model::trace_read& reader, std::int64_t n) {
  constexpr std::int64_t size = std::extent_v<decltype(model::trace_read::I)>;
  return reader.I[((n % size) + size) % size];
}

// The fields get kNoRegister because 0 is a real register number here: add_store_after stores a 0
// from the instruction word as a register.
void clear_registers(model::Inst_tag& r) {
  r.reg_read_A = r.reg_read_B = r.reg_read_C = r.reg_read_D = r.reg_read_E = kNoRegister;
  r.reg_write_A = r.reg_write_B = r.reg_write_C = kNoRegister;
}

namespace {

// o becomes a filler copy carrying r's identity and translation, at r.iaddr + 4n.
void copy_identity(const model::Inst_tag& r, model::Inst_tag& o, int n) {
  // This assignment overwrites the whole record, so it must come before the copies below, and r
  // and o must be different records.
  o = driver::blank_wrong_path;
  o.arch_id = r.arch_id;
  o.trace = r.trace;
  o.trace_grup = r.trace_grup;
  o.trace_grup_ifu = r.trace_grup_ifu;
  o.trace_grup_vsx = r.trace_grup_vsx;
  o.iaddr_b = r.iaddr_b;
  o.iaddr_c = r.iaddr_c;
  o.iaddr_d = r.iaddr_d;
  o.raddr_b = r.raddr_b;
  o.iipage_size = r.iipage_size;
  o.lpar_id = r.lpar_id;
  o.part_id = r.part_id;
  // n counts instruction words of 4 bytes: n = 2 puts o 8 bytes behind r. The b, c and d addresses
  // above are copied unshifted.
  o.iaddr = r.iaddr + 4 * n;
  o.raddr_a = r.raddr_a + 4 * n;
}

inline constexpr std::int64_t kStoreAddressEtype = 0x80001020;
inline constexpr std::int64_t kStoreDataEtype = 0x40000100;
inline constexpr std::int64_t kOperationEtype = 0x40000000;
inline constexpr std::int64_t kStoreGroupBit = 4;  // bcp8_convert_by_bht bit of the store types
inline constexpr std::int64_t kConvertedBranch = 10;

}  // namespace
}  // namespace rewrite

using namespace rewrite;

// Both operations are cut from the store word w. For w = 0x90640008 the opcode is 36, the data
// register 3 and the base register 4. The two slots are overwritten whatever they held.
void add_store_after(model::trace_read* reader, model::Inst_tag* r, std::uint32_t w, int b, int k, int n) {
  model::Inst_tag& address = ring_at(*reader, r->id + k + 1);
  model::Inst_tag& data = ring_at(*reader, r->id + k + 2);
  for (model::Inst_tag* o : {&address, &data}) {
    copy_identity(*r, *o, n);
    o->image = w;
    o->opcode = w >> 26;
    o->opcode_ext = kInternalOpcodeExt;
    o->expand_type = 2;
    o->expand_max = 2;
  }
  address.id = r->id + k + 1;
  address.etype = kStoreAddressEtype;
  address.issue_flag += kInternalIssueFlag;
  address.expand_seq = 1;
  // A base field of 0 means no base register in Power storage instructions, so reg_read_A then
  // keeps the blank record's value.
  if (const std::uint32_t base = (w >> 16) & 31; base != 0) address.reg_read_A = base;
  address.reg_read_B = r->reg_read_A;
  address.bcp8 = b;

  data.id = r->id + k + 2;
  data.etype = kStoreDataEtype;
  data.expand_seq = 2;
  data.reg_read_A = (w >> 21) & 31;
  data.access = 2;
}

// A set group bit leaves val1 as it was: with group_bit 4, a parameter value of 5 keeps val1 and a
// value of 3 sets it to b.
void rewrite::mark_converted(model::Inst_tag& r, int b, std::int32_t group_bit) {
  const kernel::RunParameters& p = kernel::run_parameters;
  r.bcp8 = kConvertedBranch;
  r.br_type = 0;
  r.val2 = b;
  if ((p.bcp8_convert_by_bht & group_bit) == 0) r.val1 = b;
  if (p.bc_plus8_slot0 > 0) r.slot_0_op = 1;
}

// The branch is marked in both cases, but it skips the store only when taken. The return value is
// the number of ring slots filled.
int convert_store(model::trace_read* reader, model::Inst_tag* r, std::uint32_t w, int b, int k, int n) {
  mark_converted(*r, b, kStoreGroupBit);
  if (r->actually_taken == 0) return 0;
  add_store_after(reader, r, w, b, k, n);
  return 2;
}

// Fields the caller sets in o before this call are lost, because copy_identity starts from the
// blank record.
void add_inst_after(const model::Inst_tag* r, model::Inst_tag* o, int k, int n) {
  copy_identity(*r, *o, n);
  o->etype = kOperationEtype;
  o->actually_taken = 0;
  o->issue_flag += kInternalIssueFlag;
  o->id = r->id + k + 1;
}

// Opcode 31 with extension 266 is the Power add. The register fields and the image stay as they
// were.
void change_br_to_add(model::Inst_tag* r) {
  r->etype = kOperationEtype;
  r->br_type = 0;
  r->actually_taken = 0;
  r->opcode = 31;
  r->opcode_ext = 266;
}

void nullify_branch(model::Inst_tag* r) {
  r->etype = kOperationEtype;
  r->noop = kFusedNoop;
  r->br_type = 0;
  r->actually_taken = 0;
}

namespace {

bool microcoded_31(std::uint32_t x) {
  constexpr std::uint32_t kForms[] = {533, 565, 597, 629, 661, 693, 725, 757};
  for (const std::uint32_t f : kForms)
    if (x == f) return true;
  return false;
}

// The shared rule; the two tests differ in primaries 56 and 62.
int micro(std::uint32_t word, bool multiple) {
  // The top six bits select the case. Primary 31 is then decided by the ten bits above the lowest
  // one: 0x7C00042A gives 533 and returns 1.
  const std::uint32_t p = word >> 26;
  const std::uint32_t low = word & 3;
  switch (p) {
    case 31: return microcoded_31((word >> 1) & 1023) ? 1 : 0;
    case 46:
    case 47: return 1;
    case 56: return multiple ? 0 : 1;
    case 58: return low == 3 ? 1 : 0;
    // Low bits of 2 count as microcoded for check_micro but not for check_micro_multiple; 3 counts
    // for both.
    case 62: return (multiple ? low == 3 : low >= 2) ? 1 : 0;
    default: return 0;
  }
}

}  // namespace

int check_micro(std::uint32_t word) { return micro(word, false); }
int check_micro_multiple(std::uint32_t word) { return micro(word, true); }
