#include "decode/lists/gen/vocabulary.hpp"

#include <algorithm>

#include "decode/opcode/fields.hpp"
#include "decode/usage/gen/resources.hpp"

namespace listgen {

namespace {

using list_tables::Cond;
using list_tables::Entry;
using list_tables::Op;

using namespace opc_fields;

struct Named {
  const char* name;
  Op op;
  std::uint8_t shift, mask;
  const char* base;    // the resource whose code the entry stores, or adds f to
  std::uint8_t extra;  // for a VSX register, the word bit of its high bit
  Cond cond;
  int span;
  const char* other = nullptr;  // kTimeBase: the resource of other TBR numbers
};

// A VSX register is followed in a read list by the register it overlays: the
// FPR for 0-31, the VR x - 32 from 32 on, both code fp0 + x.
constexpr Named kNamed[] = {
    {"RT", Op::kField, kBits6, 31, "r0", 0, Cond::kAlways, 1},
    {"RS", Op::kField, kBits6, 31, "r0", 0, Cond::kAlways, 1},
    {"RA", Op::kField, kBits11, 31, "r0", 0, Cond::kAlways, 1},
    {"RB", Op::kField, kBits16, 31, "r0", 0, Cond::kAlways, 1},
    {"RA?", Op::kField, kBits11, 31, "r0", 0, Cond::kFieldNonZero, 1},
    {"FRT", Op::kField, kBits6, 31, "fp0", 0, Cond::kAlways, 1},
    {"FRS", Op::kField, kBits6, 31, "fp0", 0, Cond::kAlways, 1},
    {"FRA", Op::kField, kBits11, 31, "fp0", 0, Cond::kAlways, 1},
    {"FRB", Op::kField, kBits16, 31, "fp0", 0, Cond::kAlways, 1},
    {"FRC", Op::kField, kBits21, 31, "fp0", 0, Cond::kAlways, 1},
    {"FRT+1", Op::kFieldNext, kBits6, 31, "fp0", 0, Cond::kAlways, 1},
    {"FRS+1", Op::kFieldNext, kBits6, 31, "fp0", 0, Cond::kAlways, 1},
    {"code(FRT)+1", Op::kField, kBits6, 31, "fp1", 0, Cond::kAlways, 1},
    {"code(FRA)+1", Op::kField, kBits11, 31, "fp1", 0, Cond::kAlways, 1},
    {"code(FRB)+1", Op::kField, kBits16, 31, "fp1", 0, Cond::kAlways, 1},
    {"VRT", Op::kField, kBits6, 31, "v0", 0, Cond::kAlways, 1},
    {"VRS", Op::kField, kBits6, 31, "v0", 0, Cond::kAlways, 1},
    {"VRA", Op::kField, kBits11, 31, "v0", 0, Cond::kAlways, 1},
    {"VRB", Op::kField, kBits16, 31, "v0", 0, Cond::kAlways, 1},
    {"VRC", Op::kField, kBits21, 31, "v0", 0, Cond::kAlways, 1},
    {"XT", Op::kVsx, kBits6, 31, "vsr0", 0, Cond::kAlways, 1},
    {"XS", Op::kVsx, kBits6, 31, "vsr0", 0, Cond::kAlways, 1},
    {"XA", Op::kVsx, kBits11, 31, "vsr0", 2, Cond::kAlways, 1},
    {"XB", Op::kVsx, kBits16, 31, "vsr0", 1, Cond::kAlways, 1},
    {"XC", Op::kVsx, kBits21, 31, "vsr0", 3, Cond::kAlways, 1},
    {"ov(XS)", Op::kVsx, kBits6, 31, "fp0", 0, Cond::kAlways, 1},
    {"ov(XA)", Op::kVsx, kBits11, 31, "fp0", 2, Cond::kAlways, 1},
    {"ov(XB)", Op::kVsx, kBits16, 31, "fp0", 1, Cond::kAlways, 1},
    {"ov(XC)", Op::kVsx, kBits21, 31, "fp0", 3, Cond::kAlways, 1},
    {"BT.cr", Op::kField, kCrField6, 7, "cr0", 0, Cond::kAlways, 1},
    {"BA.cr", Op::kField, kCrField11, 7, "cr0", 0, Cond::kAlways, 1},
    {"BB.cr", Op::kField, kCrField16, 7, "cr0", 0, Cond::kAlways, 1},
    {"BF", Op::kField, kCrField6, 7, "cr0", 0, Cond::kAlways, 1},
    {"BFA", Op::kField, kCrField11, 7, "cr0", 0, Cond::kAlways, 1},
    {"bc-cr", Op::kField, kCrField11, 7, "cr0", 0, Cond::kBo0Clear, 1},
    {"bclr-cr", Op::kField, kCrField11, 7, "cr0", 0, Cond::kNotBo0AndBo2, 1},
    {"bc-ctr", Op::kCode, 0, 0, "ctr", 0, Cond::kBo2Clear, 1},
    {"SR", Op::kField, kBits11, 15, "sr0", 0, Cond::kAlways, 1},
    {"RT..31", Op::kRegsFrom, kBits6, 31, "r0", 0, Cond::kAlways, 32},
    {"RS+1..31-RA", Op::kRegsAfter, kBits6, 31, "r0", 0, Cond::kAlways, 31},
    {"RT#NB", Op::kString, kBits6, 31, "r0", 0, Cond::kAlways, 8},
    {"RS+1#NB-RA", Op::kStringAfter, kBits6, 31, "r0", 0, Cond::kAlways, 7},
    {"all-RS-RA?-RB", Op::kAllBut, kBits6, 31, "r0", 0, Cond::kAlways, 31},
    {"all-RT-RA?-RB", Op::kAllBut, kBits6, 31, "r0", 0, Cond::kAlways, 31},
    {"fxm", Op::kCrFields, 12, 0xff, "cr0", 0, Cond::kAlways, 8},
    {"xer-bit", Op::kXerBit, 7, 15, nullptr, 0, Cond::kAlways, 1},
    {"tbr", Op::kTimeBase, 0, 0, "tb", 0, Cond::kAlways, 1, "tbu"},
};

constexpr const char* kSpr = "spr";

std::uint8_t code(const char* name) { return name ? static_cast<std::uint8_t>(usagegen::resource_code(name)) : 0; }

}  // namespace

bool entry_of(std::string_view name, const Context& context, Placed& placed) {
  for (const auto& n : kNamed)
    if (name == n.name) {
      placed = {{n.op, n.shift, n.mask, code(n.base), n.other ? code(n.other) : n.extra, n.cond}, n.span};
      return true;
    }
  if (name == kSpr) {
    placed = {{Op::kSpr, 0, 0, 0, 0, Cond::kAlways}, context.xer_field_count};
    return true;
  }
  for (std::size_t t = 0; t < context.tables.size(); ++t) {
    const GroupTable& table = context.tables[t];
    if (name != table.name) continue;
    int span = 0;
    for (const auto& groups : table.values) span = std::max<int>(span, groups.count);
    placed = {{Op::kGroups, table.field.shift, table.field.mask, 0, static_cast<std::uint8_t>(t), Cond::kAlways}, span};
    return true;
  }
  // A resource by its name; the "?<code>" names stand for no resource.
  const int resource = usagegen::resource_code(name);
  if (resource < 0 || name[0] == '?') return false;
  placed = {{Op::kCode, 0, 0, static_cast<std::uint8_t>(resource), 0, Cond::kAlways}, 1};
  return true;
}

}  // namespace listgen
