// The misaligned-access expansion. Each kind is a table of operations; every
// operation names the fields of the record it changes before its spawn, and a
// field it does not name keeps what the previous operation left. Kinds 3, 5
// and 7 are first passes whose second pass (4, 6, 8) runs on the same record
// in the next group.
#include "model/front/decode/misaligned_expansion.hpp"

#include <array>
#include <span>

#include "model/front/decode/expansion.hpp"
#include "model/inventory/steps.hpp"
#include "support/fetch_groups/lookup_writes.hpp"

namespace model::decode {
namespace {

using Field = std::int64_t Inst_tag::*;
using I = Inst_tag;
constexpr std::int64_t kNone = ring::kNoRegister;

// Where an operation's value for a field comes from: a constant, the first or
// second register of the scratch pair, the field's value saved at the start
// of the pass, or 1 where the record is its instruction's first operation
// (saved expand_seq 1) and the constant otherwise.
enum class Src : std::uint8_t { kConst, kS1, kS2, kSaved, kFirstOr };
struct Set {
  Field field = nullptr;
  Src src = Src::kConst;
  std::int64_t value = 0;
};
constexpr Set to(Field f, std::int64_t v) { return {f, Src::kConst, v}; }
constexpr Set s1(Field f) { return {f, Src::kS1, 0}; }
constexpr Set s2(Field f) { return {f, Src::kS2, 0}; }
constexpr Set saved(Field f) { return {f, Src::kSaved, 0}; }
constexpr Set first_or(Field f, std::int64_t later) { return {f, Src::kFirstOr, later}; }

// How an operation moves the access's byte range.
enum class Range : std::uint8_t {
  kKeep,
  kToLineEnd,   // a crossing access ends at the end of its first line
  kNextLine,    // a crossing access starts on its next line and ends where it did
  kNext32Line,  // as kNextLine, on 32-byte lines whatever the split size
  kPartial,     // the word of the address (bit 2 cleared) for two bytes
  kToPageEnd,   // the access ends at the end of its 4 KB page
};

// The completion-trace marks an operation carries. The trace writes an
// instruction's record, and frees its slot, at the operation whose expand_seq
// equals its expand_max, so the operation standing for the instruction's last
// one must still show that after the expansion has renumbered it.
enum class Marks : std::uint8_t {
  kNone,
  kPiece,    // a piece of a split access: 9 of 10
  kLast,     // the split's last operation: 10 of 10 where it is the instruction's last, else 9 of 10
  kPageCut,  // a page-cut access keeps its 4 and, where the record is the instruction's last, is 4 of 4
};

struct Op {
  std::int64_t sub_id;
  bool extra;  // spawned only where the build spawns the extra operations
  Range range;
  Marks marks;
  std::array<Set, 14> sets;
};

constexpr Op kPieces[] = {
    {1, false, Range::kToLineEnd, Marks::kPiece, {s1(&I::reg_write_A)}},
    {2, false, Range::kNextLine, Marks::kNone, {s2(&I::reg_write_A)}},
    {3, true, Range::kKeep, Marks::kNone,
     {to(&I::access, 0), to(&I::etype, 0x40000000), s2(&I::reg_read_A), s2(&I::reg_write_A),
      to(&I::image, 0x7c000430)}},
    {4, false, Range::kKeep, Marks::kLast,
     {to(&I::access, 0), to(&I::etype, 0x40000000), s1(&I::reg_read_A), s2(&I::reg_read_B), saved(&I::reg_write_A),
      saved(&I::reg_write_B), saved(&I::reg_write_C), to(&I::image, 0x7c000378)}},
};

constexpr Op kString[] = {
    {1, false, Range::kToLineEnd, Marks::kNone, {to(&I::reg_write_A, 32)}},
    {2, true, Range::kKeep, Marks::kNone,
     {to(&I::access, 0), to(&I::etype, 0x40000000), to(&I::reg_write_A, 34), to(&I::image, 0x7c000214)}},
    {3, false, Range::kNext32Line, Marks::kNone,
     {saved(&I::image), to(&I::access, 1), saved(&I::etype), to(&I::reg_read_A, 34), to(&I::reg_write_A, 33)}},
    {4, false, Range::kKeep, Marks::kNone,
     {to(&I::access, 0), to(&I::etype, 0x40000000), to(&I::reg_read_A, 33), to(&I::reg_write_A, 33),
      to(&I::image, 0x7c000430)}},
};

// The no-op of a string load's merge pass: every register free.
constexpr Op string_noop(std::int64_t sub_id, bool extra) {
  return {sub_id, extra, Range::kKeep, Marks::kNone,
          {to(&I::noop, 1), to(&I::reg_read_A, kNone), to(&I::reg_read_B, kNone), to(&I::reg_read_C, kNone),
           to(&I::reg_read_D, kNone), to(&I::reg_read_E, kNone), to(&I::reg_write_A, kNone),
           to(&I::reg_write_B, kNone), to(&I::reg_write_C, kNone), to(&I::image, 0x60000000)}};
}

constexpr Op kStringMerge[] = {
    {5, false, Range::kKeep, Marks::kNone,
     {to(&I::access, 0), to(&I::etype, 0x40000000), to(&I::reg_read_A, 32), to(&I::reg_read_B, 33),
      to(&I::reg_write_A, 32), to(&I::image, 0x7c000378)}},
    string_noop(6, true),
    string_noop(7, false),
    {8, false, Range::kKeep, Marks::kLast,
     {to(&I::noop, 0), to(&I::access, 0), to(&I::etype, 0x80001000), to(&I::reg_read_A, 32), saved(&I::reg_write_A),
      saved(&I::reg_write_B), saved(&I::reg_write_C), to(&I::image, 0x7c000430)}},
};

constexpr Op kStringStoreEnd[] = {
    {5, true, Range::kKeep, Marks::kLast,
     {to(&I::access, 0), to(&I::noop, 1), to(&I::etype, 0x40000000), to(&I::reg_read_A, kNone),
      to(&I::reg_read_B, kNone), to(&I::reg_read_C, kNone), to(&I::reg_read_D, kNone), to(&I::reg_write_A, kNone),
      to(&I::reg_write_B, kNone), to(&I::reg_write_C, kNone), to(&I::image, 0x60000000)}},
};

// The no-op of a field move's passes: registers A to D (with `read_e`, A
// to E) and the targets free.
constexpr Op field_noop(std::int64_t sub_id, bool extra, bool read_e = false) {
  return {sub_id, extra, Range::kKeep, Marks::kNone,
          {to(&I::opcode, 24), to(&I::opcode_ext, 0), to(&I::etype, 0x40000000), to(&I::image, 0x60000000),
           to(&I::access, 0), to(&I::noop, 1), to(&I::reg_read_A, kNone), to(&I::reg_read_B, kNone),
           to(&I::reg_read_C, kNone), to(&I::reg_read_D, kNone), to(&I::reg_write_A, kNone),
           to(&I::reg_write_B, kNone), to(&I::reg_write_C, kNone),
           read_e ? to(&I::reg_read_E, kNone) : Set{}}};
}

constexpr Op kFieldAddress[] = {
    {1, false, Range::kKeep, Marks::kNone,
     {to(&I::opcode, 14), to(&I::opcode_ext, 0), to(&I::etype, 0x40000000), to(&I::image, 0x38000000),
      to(&I::access, 0), to(&I::reg_read_B, kNone), to(&I::reg_read_C, kNone), to(&I::reg_read_D, kNone),
      to(&I::reg_write_A, 33), to(&I::reg_write_B, kNone), to(&I::reg_write_C, kNone)}},
    field_noop(2, true),
    field_noop(3, false),
    field_noop(4, false),
};

constexpr Op kFieldLoads[] = {
    {5, false, Range::kPartial, Marks::kNone,
     {to(&I::opcode, 31), to(&I::opcode_ext, 519), to(&I::etype, 0x80000100), to(&I::image, 0x7c00040e),
      to(&I::access, 1), saved(&I::reg_read_A), saved(&I::reg_read_B), to(&I::reg_read_C, kNone),
      to(&I::reg_read_D, kNone), to(&I::reg_write_A, 35), to(&I::reg_write_B, kNone), to(&I::reg_write_C, kNone)}},
    {6, false, Range::kKeep, Marks::kNone,
     {to(&I::opcode_ext, 551), to(&I::image, 0x7c00044e), to(&I::reg_read_B, 36)}},
    field_noop(7, true, true),
    {8, false, Range::kKeep, Marks::kLast,
     {to(&I::etype, 0x1000000), to(&I::access, 0), to(&I::noop, 0), to(&I::reg_read_A, 35), to(&I::reg_read_B, 36),
      to(&I::reg_read_C, kNone), to(&I::reg_read_D, kNone), saved(&I::reg_write_A), to(&I::reg_write_B, kNone),
      to(&I::reg_write_C, kNone)}},
};

// A cut address record opens its instruction (expand_seq 1, which counts an
// architected instruction) only where it is the instruction's first record;
// a later one of a many-record store stays inside it, as a cut store record.
constexpr Op kPageLoad[] = {
    {1, false, Range::kToPageEnd, Marks::kPageCut, {first_or(&I::expand_seq, 2), to(&I::expand_max, 4)}},
};
constexpr Op kPageStore[] = {
    {2, false, Range::kToPageEnd, Marks::kPageCut, {to(&I::expand_seq, 2), to(&I::expand_max, 4)}},
};

// What a pass saves of the record and gives back at its end.
enum class Save : std::uint8_t {
  kAccess,             // registers A and B, targets, range, etype, image, expand_max and expand_seq
  kAccessAndReadsCD,   // as kAccess, with registers C and D
  kRangeOnly,          // the range, expand_max and expand_seq
};

struct Pass {
  std::int64_t kind;
  std::int64_t access;    // the record's access the pass takes
  bool own_group;         // the pass opens a group of its own
  bool stamps_group;      // the pass sets the group's forming cycle
  Save save;
  bool restarts_seq;      // expand_seq restarts at the pass's start
  bool traced;            // the completion-trace marks apply
  bool ends_instruction;  // the last operation is the instruction's last, whichever its record
  bool clears_noop;       // noop := 0 at the end
  bool ends_cracked;      // a traced cracked record leaves the expansion after this pass, so that
                          // its instruction's later records (an update form's address add) spawn
                          // as they are and the last of them writes the instruction's record
  std::span<const Op> ops;
};

// A split load of kind 5 ends with the no-op of its second pass (kind 6),
// which only the builds with the extra operations spawn, one on each of the
// instruction's records. The others spawn no operation of the instruction
// after the first pass: its merge is the instruction's last operation, also
// where a record of a multiple load follows, and carries the marks.
constexpr bool kKind5Last = !kRules.misaligned_extra_ops;

// clang-format off
constexpr Pass kPasses[] = {
    // kind acc  own    stamp  save                     seq    traced      last        noop   ends   ops
    {1,     1,   true,  true,  Save::kAccess,           false, true,       false,      false, false, kPieces},
    {2,     1,   true,  true,  Save::kAccess,           false, true,       false,      false, false, kPieces},
    {3,     1,   false, true,  Save::kAccess,           true,  false,      false,      false, false, kString},
    {4,     1,   false, true,  Save::kAccess,           true,  true,       false,      false, true,  kStringMerge},
    {5,     1,   true,  true,  Save::kAccess,           true,  kKind5Last, kKind5Last, false, false, kPieces},
    {6,     1,   false, true,  Save::kAccessAndReadsCD, true,  true,       false,      true,  true,  kStringStoreEnd},
    {7,     1,   true,  true,  Save::kAccess,           true,  false,      false,      true,  false, kFieldAddress},
    {8,     1,   false, true,  Save::kAccessAndReadsCD, true,  true,       false,      true,  true,  kFieldLoads},
    {9,     0,   true,  true,  Save::kRangeOnly,        false, true,       false,      false, false, kPageLoad},
    {9,     2,   false, false, Save::kRangeOnly,        false, true,       false,      false, false, kPageStore},
};
// clang-format on

const Pass* pass_of(std::int64_t kind, const Inst_tag& r) {
  for (const Pass& p : kPasses)
    if (p.kind == kind && p.access == r.access) return &p;
  return nullptr;
}

// The saved fields live in the decode agent's scratch words, and so reach
// every operation started in the pass; the scratch pair (or, in the passes
// that save them, registers C and D) in the unit's m and n.
std::int64_t* saved_word(ifetch_unit& u, ctrl& d, Field f) {
  if (f == &I::reg_read_A) return &d.x;
  if (f == &I::reg_read_B) return &d.y;
  if (f == &I::reg_write_A) return &d.dummy;
  if (f == &I::reg_write_B) return &d.dummy1;
  if (f == &I::reg_write_C) return &d.dummy2;
  if (f == &I::addr) return &d.dummy3;
  if (f == &I::addr_end) return &d.dummy4;
  if (f == &I::etype) return &d.u;
  if (f == &I::expand_max) return &d.j;
  if (f == &I::image) return &d.ctr;
  if (f == &I::expand_seq) return &u.k;
  if (f == &I::reg_read_C) return &u.m;
  if (f == &I::reg_read_D) return &u.n;
  return nullptr;
}

// Registers C and D stand last: only the passes that save them take the
// whole list.
constexpr Field kAccessSave[] = {&I::reg_read_A, &I::reg_read_B, &I::reg_write_A, &I::reg_write_B, &I::reg_write_C,
                                 &I::addr,       &I::addr_end,   &I::etype,       &I::image,       &I::expand_max,
                                 &I::expand_seq, &I::reg_read_C, &I::reg_read_D};
constexpr Field kRangeSave[] = {&I::addr, &I::addr_end, &I::expand_max, &I::expand_seq};

std::span<const Field> save_set(Save s) {
  switch (s) {
    case Save::kAccess: return std::span(kAccessSave).first(std::size(kAccessSave) - 2);
    case Save::kAccessAndReadsCD: return kAccessSave;
    case Save::kRangeOnly: return kRangeSave;
  }
  return {};
}

// The scratch pair of a split access by its base register: the first two of
// 33, 34 and 35 that are not the base.
void choose_pair(ifetch_unit& u, std::int64_t base) {
  u.m = base == 33 ? 34 : 33;
  u.n = base == 33 || base == 34 ? 35 : 34;
}

constexpr bool sets_field(const Op& op, Field f) {
  for (const Set& s : op.sets)
    if (s.field == f) return true;
  return false;
}

bool uses_pair(std::span<const Op> ops) {
  for (const Op& op : ops)
    for (const Set& s : op.sets)
      if (s.src == Src::kS1 || s.src == Src::kS2) return true;
  return false;
}

constexpr std::int64_t line_of(std::int64_t a, std::int64_t size) { return a & ~(size - 1); }

void move_range(Inst_tag& r, Range range, std::int64_t line, std::int64_t saved_addr, std::int64_t saved_end) {
  switch (range) {
    case Range::kKeep: break;
    case Range::kToLineEnd:
      if (line_of(r.addr, line) != line_of(saved_end, line)) r.addr_end = line_of(r.addr, line) + line - 1;
      break;
    case Range::kNext32Line: line = 32; [[fallthrough]];
    case Range::kNextLine:
      if (line_of(r.addr, line) != line_of(saved_end, line)) {
        r.addr = line_of(r.addr, line) + line;
        r.xaddr_a = line_of(r.xaddr_a, line) + line;
        r.addr_end = saved_end;
      }
      break;
    case Range::kPartial:
      r.addr = saved_addr & 0xFFFFFFFB;
      r.addr_end = r.addr + 1;
      break;
    case Range::kToPageEnd: r.addr_end = line_of(r.addr, 4096) + 4095; break;
  }
}

}  // namespace

bool expand_misaligned(ifetch_unit& u, ctrl& d, Inst_tag& r) {
  const Pass* pass = pass_of(u.expand_misalligned, r);
  if (pass == nullptr) return true;  // no operation for this record
  fetch_group::lookup_inputs_written(u.trace_if);
  if (pass->own_group && u.decodes_this_cycle != 0) return false;
  const stat_& st = *deref<stat_>(u.stat_);
  if (pass->stamps_group) u.formed_grup_this_t = static_cast<std::int64_t>(cycle());
  for (Field f : save_set(pass->save)) *saved_word(u, d, f) = r.*f;
  const std::int64_t saved_seq = u.k, saved_max = d.j, saved_addr = d.dummy3, saved_end = d.dummy4;
  if (uses_pair(pass->ops)) choose_pair(u, d.x);
  if (pass->restarts_seq) r.expand_seq = kRules.misaligned_seq_start;
  const std::int64_t line = st.misallign_load_alg == 2 ? 16 : 32;
  const bool marks = pass->traced && st.write_cmpl_trace_mode != 0;
  // The operation's place in its instruction as it is without the marks,
  // which the group bookkeeping counts its flush points back from.
  std::int64_t place = r.expand_seq;
  for (const Op& op : pass->ops) {
    r.sub_id = op.sub_id;
    move_range(r, op.range, line, saved_addr, saved_end);
    for (const Set& s : op.sets) {
      if (s.field == nullptr) break;
      switch (s.src) {
        case Src::kConst: r.*s.field = s.value; break;
        case Src::kS1: r.*s.field = u.m; break;
        case Src::kS2: r.*s.field = u.n; break;
        case Src::kSaved: r.*s.field = *saved_word(u, d, s.field); break;
        case Src::kFirstOr: r.*s.field = saved_seq == 1 ? 1 : s.value; break;
      }
    }
    if (sets_field(op, &I::expand_seq)) place = r.expand_seq;
    if (marks && op.marks == Marks::kPiece) {
      r.expand_seq = 9;
      r.expand_max = 10;
    } else if (marks && op.marks == Marks::kLast) {
      r.expand_max = 10;
      r.expand_seq = pass->ends_instruction || saved_seq == saved_max ? 10 : 9;
    } else if (marks && op.marks == Marks::kPageCut && saved_seq == saved_max) {
      r.expand_seq = r.expand_max;
    }
    if (!op.extra || kRules.misaligned_extra_ops) spawn_dispatch(u.mapper, r, r.expand_seq - place);
  }
  for (Field f : save_set(pass->save)) r.*f = *saved_word(u, d, f);
  r.sub_id = 0;
  if (pass->save == Save::kRangeOnly) return true;  // kind 9 leaves counting to the group tail
  r.access = 1;
  if (pass->clears_noop) r.noop = 0;
  if (pass->ends_cracked && st.write_cmpl_trace_mode != 0 && r.expand_type == 2) u.expand_misalligned = 0;
  const std::int64_t places = kRules.millicode_group - 1;  // the group tail adds the last place
  u.decodes_this_cycle = places;
  deref<mapper>(u.mapper)->decodes_this_cycle += places;
  return true;
}

}  // namespace model::decode
