// Source and target registers of a ring record in the model's numbering.
#include <cstdio>
#include <cstdlib>

#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/rewrite/inline_text.hpp"

namespace feed {
namespace {

inline constexpr int kSources = 5;
inline constexpr int kTargets = 3;
// The number that every XER field takes when the fields are collapsed. It lies inside the 400 to
// 499 range itself, so renumbering it again changes nothing.
inline constexpr std::int64_t kXer = 400;

// The record's source and target fields, and the traced values of the first
// three sources, in list order.
using Field = std::int64_t model::Inst_tag::*;
constexpr Field kSourceFields[kSources] = {&model::Inst_tag::reg_read_A, &model::Inst_tag::reg_read_B,
                                           &model::Inst_tag::reg_read_C, &model::Inst_tag::reg_read_D,
                                           &model::Inst_tag::reg_read_E};
constexpr Field kTargetFields[kTargets] = {&model::Inst_tag::reg_write_A, &model::Inst_tag::reg_write_B,
                                           &model::Inst_tag::reg_write_C};

std::int64_t& source(model::Inst_tag& I, int k) { return I.*kSourceFields[k]; }
std::int64_t& target(model::Inst_tag& I, int k) { return I.*kTargetFields[k]; }

struct TracedValue {
  Field valid, d0, d1;
};
constexpr TracedValue kTracedValues[3] = {
    {&model::Inst_tag::reg_read_A_v, &model::Inst_tag::reg_read_A_d0, &model::Inst_tag::reg_read_A_d1},
    {&model::Inst_tag::reg_read_B_v, &model::Inst_tag::reg_read_B_d0, &model::Inst_tag::reg_read_B_d1},
    {&model::Inst_tag::reg_read_C_v, &model::Inst_tag::reg_read_C_d0, &model::Inst_tag::reg_read_C_d1}};

bool is_special(std::int64_t reg) { return reg >= 600 && reg <= 699; }
bool is_xer_field(std::int64_t reg) { return reg >= 400 && reg <= 499; }

// Looks the register up by its last two digits, so 618 tests entry 18 of both tables. The first
// table wins when both entries are set, and 2 stands for neither.
std::int64_t spr_group_of(std::int64_t reg) {
  const kernel::RunParameters& p = kernel::run_parameters;
  if (p.spr_group0[reg % 100]) return 0;
  if (p.spr_group1[reg % 100]) return 1;
  return 2;
}

bool is_string_register(std::int64_t reg) {
  const kernel::RunParameters& p = kernel::run_parameters;
  return p.xform_string_score_boarding > 0 && reg == p.xform_reg;
}

// The model number of a traced register; `target` selects the target rules.
std::int64_t renumber(model::Inst_tag& I, std::int64_t reg, bool target) {
  const kernel::RunParameters& p = kernel::run_parameters;
  if (p.xer_cracked_to_1 > 0 && is_xer_field(reg)) return kXer;
  if (!is_special(reg)) return reg;
  // Reached only for 600 to 699, so an xform_reg outside that range never matches. A match returns
  // before the spr and serialize fields are touched.
  if (is_string_register(reg)) {
    if (target) I.xform_string_usage = 2;
    return p.xform_reg_to;
  }
  // These fields belong to the record, not to one register, so the last special register
  // renumbered decides them. Targets come after sources, which lets 2 replace 1.
  I.spr_usage = target ? 2 : 1;
  I.spr_group = spr_group_of(reg);
  if (target) I.serialize = (I.opcode == 0 && (I.opcode_ext == 18 || I.opcode_ext == 19)) ? 0 : 1;
  return reg;
}

// With XER fields collapsed, a record that writes XER also reads it.
void add_xer_source(Translation& t) {
  model::Inst_tag& I = t.inst;
  // Compares with the collapsed number, so this must run after the targets have been renumbered.
  const bool writes = I.reg_write_A == kXer || I.reg_write_B == kXer || I.reg_write_C == kXer;
  bool reads = false;
  for (int k = 0; k < 4; ++k) reads = reads || source(I, k) == kXer;
  if (!writes || reads) return;
  if (t.rec.num_sources >= kSources) {
    std::printf(" ?? image %8x name %s name %s number %d \n", static_cast<unsigned>(I.image),
                rewrite::name_text(I), rewrite::inline_text(I).c_str(),
                static_cast<int>(I.expand_max));
    std::exit(1);
  }
  // num_sources is also the index of the first free field, because the list is filled from the
  // front; raising it keeps the count in step with the fields.
  source(I, t.rec.num_sources) = kXer;
  t.rec.num_sources += 1;
}

}  // namespace

void translate_registers(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  const instr_struct_type& rec = t.rec;
  // All fields are reset first because the loops below fill only as many as the record counts; the
  // rest must read as no register.
  for (int k = 0; k < kSources; ++k) source(I, k) = kNoRegister;
  for (int k = 0; k < kTargets; ++k) target(I, k) = kNoRegister;
  I.spr_usage = I.xform_string_usage = I.spr_group = 0;
  for (int k = 0; k < kSources && k < rec.num_sources; ++k) {
    source(I, k) = renumber(I, rec.sources[k], false);
    if (k >= 3) continue;
    const TracedValue& v = kTracedValues[k];
    I.*v.valid = rec.source_valid[k];
    // The low 32 bits go to d0 and the high 32 bits to d1. Without a valid value both keep their
    // previous contents, so the flag must be tested before they are used.
    if (rec.source_valid[k] > 0) {
      I.*v.d0 = lo(rec.source_values[k]);
      I.*v.d1 = hi(rec.source_values[k]);
    } else {
      I.*v.valid = 0;
    }
  }
  for (int k = 0; k < kTargets && k < rec.num_dests; ++k) target(I, k) = renumber(I, rec.dests[k], true);
  if (p.xer_cracked_to_1 > 0) add_xer_source(t);
  // Moves 800 to 899 onto 132 to 231, so 805 becomes 137; other numbers stay as they are.
  if (p.vmx_fpr_rename_share > 0) {
    for (int k = 0; k < kSources; ++k)
      if (source(I, k) >= 800 && source(I, k) <= 899) source(I, k) -= 668;
    for (int k = 0; k < kTargets; ++k)
      if (target(I, k) >= 800 && target(I, k) <= 899) target(I, k) -= 668;
  }
}

}  // namespace feed
