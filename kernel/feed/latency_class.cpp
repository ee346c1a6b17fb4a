// The fixed-point latency class (`complex`) of records whose class word asks for one.
#include <initializer_list>

#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"

namespace feed {
namespace {

// One row: a primary opcode and the extended opcodes (or, with a mask, the
// masked images) that give the class; no keys means every form of the opcode.
struct LatencyRule {
  int op_code;
  std::uint32_t image_mask;  // 0: the keys are extended opcodes
  std::initializer_list<std::uint32_t> keys;
  int latency;
};

// Later rows replace earlier matches.
const LatencyRule kLatencyRules[] = {
    {31, 0, {11, 75, 235}, 2},
    {31, 0, {9, 73, 233}, 3},
    {31, 0, {459, 491}, 4},
    {31, 0, {457, 489}, 5},
    {31, 0, {26, 58, 122, 154, 186, 282, 314}, 6},
    {4, 0, {330}, 18},
    {7, 0, {}, 1},
    {59, 0, {22, 26}, 18},
    {59, 0, {18}, 17},
    {60, 0xFC0007FC, {0xF0000028, 0xF000002C, 0xF00000A8, 0xF0000228, 0xF000022C, 0xF00002A8}, 18},
    {60, 0xFC0007FC, {0xF0000128, 0xF000012C, 0xF00001A8, 0xF0000328, 0xF000032C, 0xF00003A8}, 11},
    {60, 0xFC0007F8, {0xF00001C0, 0xF00001E8, 0xF00003C0, 0xF00003E8}, 10},
    {60, 0xFC0007F8, {0xF00000C0, 0xF00000E8, 0xF00002C0, 0xF00002E8}, 17},
    {63, 0, {18, 128}, 10},
    {63, 0, {22, 26, 160}, 11},
};

inline constexpr int kMfspr = 339;
inline constexpr std::uint32_t kXerSpr = 1;

bool matches(const LatencyRule& r, const model::Inst_tag& I) {
  if (I.opcode != r.op_code) return false;
  if (r.keys.size() == 0) return true;
  const std::uint32_t key = r.image_mask ? static_cast<std::uint32_t>(I.image) & r.image_mask
                                         : static_cast<std::uint32_t>(I.opcode_ext);
  for (std::uint32_t k : r.keys)
    if (k == key) return true;
  return false;
}

bool slow_mfspr(const model::Inst_tag& I) {
  if (I.opcode != 31 || I.opcode_ext != kMfspr) return false;
  const std::uint32_t spr = spr_of(I);
  if (spr == kXerSpr) return I.reg_read_A >= 400 && I.reg_read_A <= 499;
  return listed({272, 273, 274, 275, 304, 305}, spr);
}

}  // namespace

void translate_latency(Translation& t) {
  model::Inst_tag& I = t.inst;
  I.complex = 0;
  I.multi = 0;
  if (!(I.etype & cls::kComplex)) return;
  I.multi = t.rec.multi;
  if (I.etype & cls::kBru) I.complex = 6;
  if (kernel::run_parameters.type_complex_default_2cyc > 0 && (I.etype & cls::kFxu)) I.complex = 6;
  for (const LatencyRule& r : kLatencyRules)
    if (matches(r, I)) I.complex = r.latency;
  if (slow_mfspr(I)) I.complex = 6;
}

}  // namespace feed
