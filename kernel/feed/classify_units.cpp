// Load-store index class, expansion position, no-op, and the fixed-point and
// vector sub-unit kinds of a ring record.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "kernel/feed/feed_state.hpp"
#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/front/decode/decode_rules.hpp"

namespace feed {
namespace {

using Keys = std::initializer_list<int>;

bool is_load(const model::Inst_tag& I) { return I.access == 1; }
bool has_stagen(const model::Inst_tag& I) { return I.etype & cls::kStagen; }

std::int64_t load_store_index(const model::Inst_tag& I) {
  const std::int64_t op = I.opcode, ext = I.opcode_ext;
  if (op == 31 && listed({533, 565}, ext)) return 1;
  if (has_stagen(I)) return 5;
  if ((op == 31 && listed({661, 693, 725, 757}, ext)) || (op == 47 && ext == 0) || (op == 62 && ext == 3)) return 5;
  if (op == 50 || op == 51) return 2;
  if (is_load(I) && op == 31) return listed({780, 812, 844, 876}, ext) ? 4 : 3;
  if (is_load(I) && op != 32 && op != 40) return 3;
  return 0;
}

// The rare steps of the classification are out of line, so that a record's
// usual way spans fewer lines of code.
[[gnu::cold, gnu::noinline]] void report_bad_sequence(const instr_struct_type& rec, const FeedState& s) {
  std::fprintf(stderr, " bad seq inst %d foundseq %d op %d extop %d type %d seg %d max %d \n",
               static_cast<int>(s.instructions_read), rec.sequence, rec.op_code, rec.ext_op, 2,
               static_cast<int>(s.expansion_position), rec.count);
}

// A cracked instruction decoded as microcoded: the long ones that
// four_way_cracked_milli names, and any with more operations than a dispatch
// group of the build has non-branch slots. Its cracked expansion puts every
// operation into the group it opens, and the fit test keeps it out of a group
// already started, so it would always open a group too small for it; the
// microcoded expansion spreads its operations over as many groups as needed.
bool decodes_as_microcoded(std::int64_t expand_max) {
  const std::int64_t milli = kernel::run_parameters.four_way_cracked_milli;
  return (milli == 1 && expand_max > 3) || (milli == 2 && expand_max > 2) ||
         expand_max > model::decode::kRules.nonbranch_slots;
}

void expansion_position(Translation& t) {
  model::Inst_tag& I = t.inst;
  const instr_struct_type& rec = t.rec;
  FeedState& s = feed_state();
  if (rec.flags & rec_flag::kMicrocoded) {
    I.expand_type = 1;
    I.expand_seq = rec.sequence;
    I.expand_max = rec.count;
    s.expansion_position = 0;
  } else if (rec.flags & rec_flag::kCracked) {
    I.expand_type = 2;
    s.expansion_position += 1;
    I.expand_seq = s.expansion_position;
    I.expand_max = rec.count;
    if (s.expansion_position != rec.sequence) report_bad_sequence(rec, s);
    if (s.expansion_position == I.expand_max) s.expansion_position = 0;
    if (decodes_as_microcoded(I.expand_max)) I.expand_type = 1;
  } else {
    I.expand_type = 0;
    I.expand_seq = 1;
    I.expand_max = 1;
    s.expansion_position = 0;
  }
}

// Fixed-point back-to-back groups.
enum class FxGroup : std::uint8_t { Simple, Multiply, Rotate, Compute122, Divide, Mtspr, Other };

struct FxForm {
  FxGroup group;
  int op_code;
  Keys ext_ops;  // empty: any extended opcode
};

constexpr FxForm kFxForms[] = {
    {FxGroup::Simple, 14, {0}},
    {FxGroup::Simple, 15, {0}},
    {FxGroup::Simple, 12, {}},
    {FxGroup::Simple, 2, {0}},
    {FxGroup::Simple, 3, {0}},
    {FxGroup::Simple, 8, {0}},
    {FxGroup::Simple, 10, {0}},
    {FxGroup::Simple, 11, {0}},
    {FxGroup::Simple, 24, {0}},
    {FxGroup::Simple, 25, {0}},
    {FxGroup::Simple, 26, {0}},
    {FxGroup::Simple, 27, {0}},
    {FxGroup::Simple, 28, {0}},
    {FxGroup::Simple, 29, {0}},
    {FxGroup::Simple, 31, {0,   4,   8,   10,  28,  32,  36,  40,  60,  64,  68,  104, 124,
                           136, 138, 200, 202, 232, 234, 266, 284, 316, 412, 444, 476}},
    {FxGroup::Multiply, 7, {0}},
    {FxGroup::Multiply, 31, {9, 11, 73, 75, 233, 235}},
    {FxGroup::Rotate, 20, {0}},
    {FxGroup::Rotate, 21, {0}},
    {FxGroup::Rotate, 23, {0}},
    {FxGroup::Rotate, 30, {0, 1, 2, 3, 8, 9, 12, 13, 14, 15}},
    {FxGroup::Rotate, 31, {24, 27, 61, 144, 413, 536, 539, 792, 794, 824, 922, 954, 986}},
    {FxGroup::Compute122, 31, {122}},
    {FxGroup::Divide, 31, {457, 459, 489, 491}},
    {FxGroup::Mtspr, 31, {467}},
};

// The group of every primary and extended opcode, made once from kFxForms
// with the first matching form winning. The forms list extended opcodes in
// 0 to kListedExt - 1 only, so one outside matches a form for any extended
// opcode alone.
inline constexpr int kPrimaryOps = 64;
inline constexpr int kListedExt = 1024;

struct FxTable {
  FxGroup by_ext[kPrimaryOps][kListedExt];
  FxGroup any_ext[kPrimaryOps];
};

constexpr FxTable make_fx_table() {
  FxTable table{};
  for (auto& row : table.by_ext)
    for (FxGroup& g : row) g = FxGroup::Other;
  for (FxGroup& g : table.any_ext) g = FxGroup::Other;
  for (auto it = std::rbegin(kFxForms); it != std::rend(kFxForms); ++it) {
    const FxForm& f = *it;
    if (f.op_code < 0 || f.op_code >= kPrimaryOps) throw "a primary opcode outside the table";
    if (f.ext_ops.size() == 0) {
      table.any_ext[f.op_code] = f.group;
      for (FxGroup& g : table.by_ext[f.op_code]) g = f.group;
    }
    for (int ext : f.ext_ops) {
      if (ext < 0 || ext >= kListedExt) throw "a listed extended opcode outside the table";
      table.by_ext[f.op_code][ext] = f.group;
    }
  }
  return table;
}

constexpr FxTable kFxTable = make_fx_table();

FxGroup fx_group(const model::Inst_tag& I) {
  if (I.opcode < 0 || I.opcode >= kPrimaryOps) return FxGroup::Other;
  if (I.opcode_ext < 0 || I.opcode_ext >= kListedExt) return kFxTable.any_ext[I.opcode];
  return kFxTable.by_ext[I.opcode][I.opcode_ext];
}

// The name rule: the two iop names that keep the simple class inside an
// expansion. Out of line: the kinds' rules call it from six places.
[[gnu::noinline]] std::int64_t by_name(const model::Inst_tag& I) {
  const char* name = reinterpret_cast<const char*>(I.i_name);
  if (name && (std::strcmp(name, "addi") == 0 || std::strcmp(name, "cmpxi") == 0)) return 1;
  return I.fxu_type;
}

std::int64_t fx_kind(const model::Inst_tag& I) {
  const std::int64_t type = I.expand_type, seq = I.expand_seq, max = I.expand_max;
  switch (fx_group(I)) {
    case FxGroup::Simple:
      if (type == 0) return 1;
      if (type == 2 && seq == 1) return 1;
      if (type == 1 && ((max == 4 && seq <= 3) || (max == 3 && seq <= 2))) return 1;
      return by_name(I);
    case FxGroup::Multiply:
      return (type == 0 || (type == 2 && seq == 1)) ? 3 : by_name(I);
    case FxGroup::Rotate: {
      if (type == 0) return 2;
      const bool second_first = I.opcode == 30 && (I.opcode_ext == 12 || I.opcode_ext == 13);
      if (type == 2 && seq == (second_first ? 2 : 1)) return 2;
      if (type == 1 && ((I.opcode == 20 && seq <= 2) || (I.opcode != 20 && seq == 2))) return 2;
      return by_name(I);
    }
    case FxGroup::Compute122:
      return type == 0 ? 6 : by_name(I);
    case FxGroup::Divide:
      return (type == 0 || seq == 2) ? 4 : by_name(I);
    case FxGroup::Mtspr:
      return 5;
    case FxGroup::Other:
      return type != 0 ? by_name(I) : I.fxu_type;
  }
  return I.fxu_type;
}

void fixed_point_kind(model::Inst_tag& I) {
  I.fxu_type = 0;
  if (I.etype & cls::kFxu) {
    I.fxu_type = fx_kind(I);
    if (I.access == 2)
      I.fxu_type = 8;
    else if (I.fxu_type == 0)
      I.fxu_type = 9;
  }
  if (has_stagen(I) || is_load(I)) I.fxu_type = 7;
}

struct VmxKind {
  int sub_type;
  Keys ext_ops;
};

const VmxKind kVmxKinds[] = {
    {1, {0,   2,   6,   64,  66,  70,  128, 130, 134, 258, 322, 384,  386,  512,  514,  518,
         576, 578, 582, 640, 642, 646, 768, 770, 774, 832, 834, 838,  896,  898,  902,  1024,
         1026, 1088, 1090, 1152, 1154, 1282, 1346, 1408, 1410, 1536, 1600, 1664, 1792, 1856, 1920}},
    {2, {458}},
    {3, {10, 46, 47, 74, 522, 586, 650, 714, 778, 842, 906, 970}},
    {5, {12,  14,  42,  43,  44,  76,  78,  140, 142, 206, 268, 270, 332, 334, 396, 398, 452,
         462, 524, 526, 588, 590, 652, 654, 718, 780, 782, 844, 846, 908, 974, 1036, 1100}},
    {6, {394}},
    {7, {1028, 1034, 1092, 1098, 1156, 1220, 1284}},
    {8, {8, 32, 33, 34, 72, 264, 328, 520, 776}},
    {9, {36, 37, 38, 39, 40, 41, 584, 840, 1544, 1608, 1800}},
    {10, {266, 330}},
    {11, {4, 68, 132, 260, 324, 388, 516, 580, 644, 772, 836, 900}},
    {12, {1672}},
    {13, {1928}},
};
// Forms whose sub-unit depends on image bit 0x400: 14 when set, 7 when clear.
const Keys kVmxSplitForms = {198, 454, 710, 966};
const Keys kVmxStores = {135, 167, 199, 231, 487};

// The sub-unit of a vector instruction (primary opcode 4).
[[gnu::noinline]] std::int64_t vmx_kind(const model::Inst_tag& I) {
  if (listed(kVmxSplitForms, I.opcode_ext)) return (I.image & 0x400) ? 14 : 7;
  for (const VmxKind& k : kVmxKinds)
    if (listed(k.ext_ops, I.opcode_ext)) return k.sub_type;
  return 0;
}

std::int64_t vector_kind(const model::Inst_tag& I) {
  if (I.opcode == 31) return listed(kVmxStores, I.opcode_ext) ? 4 : 0;
  return I.opcode == 4 ? vmx_kind(I) : 0;
}

}  // namespace

void classify_units(Translation& t) {
  model::Inst_tag& I = t.inst;
  I.val1 = I.val2 = I.expand_moi = 0;
  I.lsdx = load_store_index(I);
  expansion_position(t);
  I.noop = (t.rec.flags & rec_flag::kNop) ? 1 : 0;
  if (kernel::run_parameters.track_fxu_b2b != 0) fixed_point_kind(I);
  I.vmx_sub_type = vector_kind(I);
}

}  // namespace feed
