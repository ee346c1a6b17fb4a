// The frame of opc_uses and opc_sets: decode the word and store the entries of
// its index's list, each at the current count, counting it when its condition
// holds.
#include "decode/lists/lists.hpp"

#include "decode/lists/list_tables.hpp"
#include "decode/opcode/fields.hpp"
#include "decode/opcode/opcode.hpp"

namespace {

using list_tables::Cond;
using list_tables::Entry;
using list_tables::List;
using list_tables::Op;

using opc_fields::kBo0;
using opc_fields::kBo2;
using opc_fields::kTimeBaseTbr;
using opc_fields::kXerSpr;
using opc_fields::spr_number;
using opc_fields::string_registers;
constexpr int kRaShift = opc_fields::kBits11, kRbShift = opc_fields::kBits16;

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

// The entry's code plus n: the register n of its class, or of a run.
std::uint8_t code(const Entry& e, std::uint32_t n) { return static_cast<std::uint8_t>(e.code + n); }

// Stores the entry at out[n] onwards; returns the new count.
int store(const Entry& e, std::uint32_t word, std::uint8_t* out, int n) {
  const std::uint32_t f = (word >> e.shift) & e.mask;
  switch (e.op) {
    case Op::kCode:
      out[n] = e.code;
      break;
    case Op::kField:
      out[n] = code(e, f);
      break;
    case Op::kFieldNext:
      out[n] = code(e, (f + 1) & 31);
      break;
    case Op::kVsx:
      out[n] = code(e, f | ((word >> e.extra) & 1) << 5);
      break;
    case Op::kRegsFrom:
      for (std::uint32_t r = f; r < 32; ++r) out[n++] = code(e, r);
      return n;
    case Op::kRegsAfter:
      for (std::uint32_t r = f + 1; r < 32; ++r)
        if (r != field(word, kRaShift)) out[n++] = code(e, r);
      return n;
    case Op::kString:
      for (std::uint32_t k = 0; k < string_registers(word); ++k) out[n++] = code(e, (f + k) & 31);
      return n;
    case Op::kStringAfter:
      for (std::uint32_t k = 1; k < string_registers(word); ++k)
        if (f + k != field(word, kRaShift)) out[n++] = code(e, (f + k) & 31);
      return n;
    case Op::kAllBut: {
      const std::uint32_t ra = field(word, kRaShift), rb = field(word, kRbShift);
      for (std::uint32_t r = 0; r < 32; ++r)
        if (r != f && r != rb && (r != ra || ra == 0)) out[n++] = code(e, r);
      return n;
    }
    case Op::kCrFields:
      for (std::uint32_t cr = 8; cr-- > 0;)
        if (f & (0x80u >> cr)) out[n++] = code(e, cr);
      return n;
    case Op::kSpr: {
      const std::uint32_t spr = spr_number(word);
      if (spr == kXerSpr) {
        for (int i = 0; i < list_tables::xer_field_count; ++i) out[n++] = list_tables::xer_field_codes[i];
        return n;
      }
      const std::int32_t table_code = opc_spr_resource_codes[spr];
      out[n] = static_cast<std::uint8_t>(table_code);
      return n + (table_code != 0);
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
