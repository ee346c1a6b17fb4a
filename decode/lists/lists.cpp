// The frame of opc_uses and opc_sets: decode the word and store the entries of
// its index's list, each at the current count, counting it when its condition
// holds.
#include "decode/lists/lists.hpp"

#include "decode/lists/list_tables.hpp"
#include "decode/opcode/opcode.hpp"

namespace {

using list_tables::Cond;
using list_tables::Entry;
using list_tables::List;
using list_tables::Op;

constexpr std::uint32_t kBo0 = 0x2000000;  // BO bit 0x10
constexpr std::uint32_t kBo2 = 0x800000;   // BO bit 0x04
constexpr int kRaShift = 16, kRbShift = 11;
constexpr std::uint32_t kXerSpr = 1;
constexpr std::uint32_t kTimeBaseTbr = 268;
constexpr std::uint8_t kGpr0 = 72, kCrField0 = 32;
constexpr std::uint32_t kStringRegsOfNbZero = 8;

std::uint32_t field(std::uint32_t word, int shift) { return (word >> shift) & 31; }

bool holds(Cond cond, std::uint32_t f, std::uint32_t word) {
  switch (cond) {
    case Cond::kAlways: return true;
    case Cond::kFieldNonZero: return f != 0;
    case Cond::kBo0Clear: return (word & kBo0) == 0;
    case Cond::kBo2Clear: return (word & kBo2) == 0;
    case Cond::kNotBo0AndBo2: return (word & (kBo0 | kBo2)) != (kBo0 | kBo2);
  }
  return false;
}

// SPR and TBR numbers: the two 5-bit halves of bits 11-20 swapped.
std::uint32_t spr_number(std::uint32_t word) { return field(word, kRbShift) * 32 + field(word, kRaShift); }

std::uint32_t string_regs(std::uint32_t word) {
  const std::uint32_t nb = field(word, kRbShift);
  return nb == 0 ? kStringRegsOfNbZero : (nb + 3) / 4;
}

std::uint8_t gpr(std::uint32_t r) { return static_cast<std::uint8_t>(kGpr0 + r); }

// Stores the entry at out[n] onwards; returns the new count.
int store(const Entry& e, std::uint32_t word, std::uint8_t* out, int n) {
  const std::uint32_t f = (word >> e.shift) & e.mask;
  switch (e.op) {
    case Op::kCode:
      out[n] = e.code;
      break;
    case Op::kField:
      out[n] = static_cast<std::uint8_t>(e.code + f);
      break;
    case Op::kFieldNext:
      out[n] = static_cast<std::uint8_t>(e.code + ((f + 1) & 31));
      break;
    case Op::kVsx:
      out[n] = static_cast<std::uint8_t>(e.code + (f | ((word >> e.extra) & 1) << 5));
      break;
    case Op::kRegsFrom:
      for (std::uint32_t r = f; r < 32; ++r) out[n++] = gpr(r);
      return n;
    case Op::kRegsAfter:
      for (std::uint32_t r = f + 1; r < 32; ++r)
        if (r != field(word, kRaShift)) out[n++] = gpr(r);
      return n;
    case Op::kString:
      for (std::uint32_t k = 0; k < string_regs(word); ++k) out[n++] = gpr((f + k) & 31);
      return n;
    case Op::kStringAfter:
      for (std::uint32_t k = 1; k < string_regs(word); ++k)
        if (f + k != field(word, kRaShift)) out[n++] = gpr((f + k) & 31);
      return n;
    case Op::kAllBut: {
      const std::uint32_t ra = field(word, kRaShift), rb = field(word, kRbShift);
      for (std::uint32_t r = 0; r < 32; ++r)
        if (r != f && r != rb && (r != ra || ra == 0)) out[n++] = gpr(r);
      return n;
    }
    case Op::kCrFields:
      for (int cr = 7; cr >= 0; --cr)
        if (f & (0x80u >> cr)) out[n++] = static_cast<std::uint8_t>(kCrField0 + cr);
      return n;
    case Op::kSpr: {
      const std::uint32_t spr = spr_number(word);
      if (spr == kXerSpr) {
        for (int i = 0; i < list_tables::xer_field_count; ++i) out[n++] = list_tables::xer_field_codes[i];
        return n;
      }
      const std::int32_t code = opc_spr_resource_codes[spr];
      out[n] = static_cast<std::uint8_t>(code);
      return n + (code != 0);
    }
    case Op::kXerBit:
      out[n] = static_cast<std::uint8_t>(opc_xer_resource_codes[f]);
      break;
    case Op::kTimeBase:
      out[n] = spr_number(word) == kTimeBaseTbr ? e.code : e.extra;
      break;
    case Op::kGroups: {
      const list_tables::Groups& groups = list_tables::group_tables[e.extra][f];
      for (int i = 0; i < groups.count; ++i) out[n++] = groups.codes[i];
      return n;
    }
  }
  return n + holds(e.cond, f, word);
}

int fill(const List* lists, const std::uint16_t* list_of, std::uint32_t word, std::uint8_t* out) {
  const std::uint16_t index = opc_decode_index(word);
  if (index >= list_tables::kIndexCount) return 0;
  const List& list = lists[list_of[index]];
  int n = 0;
  for (int i = 0; i < list.count; ++i) n = store(list_tables::entries[list.first + i], word, out, n);
  return n;
}

}  // namespace

int opc_uses(std::uint32_t word, std::uint8_t* out) {
  return fill(list_tables::read_lists, list_tables::read_list_of, word, out);
}

int opc_sets(std::uint32_t word, std::uint8_t* out) {
  return fill(list_tables::written_lists, list_tables::written_list_of, word, out);
}
