// Cracked instructions merged into one ring record: two-iop fixed-point
// instructions and XER-updating instructions, and the XER moves reduced to
// the one iop that matters.
#include <cstdio>
#include <cstdlib>

#include "kernel/feed/feed_state.hpp"
#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/rewrite/inline_text.hpp"

namespace feed {
namespace {

inline constexpr std::uint32_t kFixedCrackedCandidate = 0x10000;
inline constexpr std::int64_t kXer = 400;

// A register list of fixed room; registers past the room are counted, not kept.
template <int N>
struct RegList {
  std::int64_t regs[N];
  int count = 0;

  bool contains(std::int64_t r) const {
    for (int k = 0; k < count && k < N; ++k)
      if (regs[k] == r) return true;
    return false;
  }
  void add(std::int64_t r) {
    if (count < N) regs[count] = r;
    ++count;
  }
  void add_new(std::int64_t r) {
    if (!contains(r)) add(r);
  }
  // Writes the kept registers into `fields`, the rest of them "no register".
  void place(std::int64_t* const* fields, int n) const {
    for (int k = 0; k < n; ++k) *fields[k] = k < count && k < N ? regs[k] : kNoRegister;
  }
};

struct RegisterFields {
  std::int64_t* sources[5];
  std::int64_t* targets[3];
};
RegisterFields fields_of(model::Inst_tag& I) {
  return {{&I.reg_read_A, &I.reg_read_B, &I.reg_read_C, &I.reg_read_D, &I.reg_read_E},
          {&I.reg_write_A, &I.reg_write_B, &I.reg_write_C}};
}

void make_single(model::Inst_tag& I) {
  I.expand_type = 0;
  I.expand_seq = 1;
  I.expand_max = 1;
  I.noop = 0;
  feed_state().expansion_position = 0;
}

bool condition_register_bits(std::int64_t r) { return r >= 32 && r <= 37; }

// The second iop of a two-iop fixed-point instruction folded into the first.
Reshape merge_two_iops(Translation& t) {
  model::Inst_tag& I = t.inst;
  const RegisterFields f = fields_of(I);
  RegList<4> sources;
  RegList<3> targets;
  RegList<3> first_targets;
  if (!I.noop) {
    for (std::int64_t* r : f.targets)
      if (*r != kNoRegister && !condition_register_bits(*r)) first_targets.add(*r);
    for (std::int64_t* r : f.sources)
      if (*r != kNoRegister) sources.add(*r);
    targets = first_targets;
  }
  const bool first_noop = I.noop;
  if (!read_record(t, t.reader.trace_number)) return Reshape::Ended;
  const instr_struct_type& second = t.rec;
  for (int k = 0; k < second.num_sources && k < kRegListSize; ++k) {
    const std::int64_t r = second.sources[k];
    if (first_noop || (!sources.contains(r) && !condition_register_bits(r) && !first_targets.contains(r)))
      sources.add(r);
  }
  for (int k = 0; k < second.num_dests && k < kRegListSize; ++k) targets.add(second.dests[k]);
  sources.place(f.sources, 5);
  targets.place(f.targets, 3);
  if (sources.count > 4 || targets.count > 3) {
    std::printf(" error : fixed_cracked_to_1 number_of_regs_out  %d \n", targets.count);
    I.cracked_to_1 = 2;
  } else {
    I.cracked_to_1 = 1;
  }
  make_single(I);
  return Reshape::Written;
}

// The merges are out of line, so that a record that takes none runs through a
// few lines of code without a stack frame: fixed-point candidates are rare,
// and the XER merges run only when a parameter asks for them.
[[gnu::cold, gnu::noinline]] Reshape fixed_cracked(Translation& t) {
  const std::int32_t mode = kernel::run_parameters.fixed_cracked_to_1;
  model::Inst_tag& I = t.inst;
  if (mode == 1) {
    I.cracked_to_1 = 1;
    return Reshape::Written;
  }
  if (mode < 2) return Reshape::Written;
  const std::int64_t unit = static_cast<std::uint32_t>(I.etype) >> 28;
  if (I.expand_type != 2 || unit != 4 || I.expand_max != 2) {
    std::printf(" error : fixed_cracked_to_1 type %d max %d unit %d \n", static_cast<int>(I.expand_type),
                static_cast<int>(I.expand_max), static_cast<int>(unit));
    std::exit(1);
  }
  std::fprintf(stderr, "found candidate slot_0_op %d \n", static_cast<int>(I.slot_0_op));
  if (I.slot_0_op != 0) return Reshape::Written;
  return merge_two_iops(t);
}

std::int64_t as_xer(std::int64_t r) { return r >= 400 && r <= 499 ? kXer : r; }

[[noreturn]] void split_error(const model::Inst_tag& I, const char* label, int count, const char* which,
                              std::int64_t reg) {
  std::printf(" SPLIT...image %8x name %s name %s max %d \n", static_cast<unsigned>(I.image),
              rewrite::name_text(I), rewrite::inline_text(I).c_str(),
              static_cast<int>(I.expand_max));
  std::printf(label, count);
  std::printf(which, static_cast<int>(reg));
  std::printf(" \n");
  std::exit(1);
}

// Every iop of an XER-updating instruction folded into one record.
Reshape merge_xer(Translation& t) {
  model::Inst_tag& I = t.inst;
  const RegisterFields f = fields_of(I);
  RegList<6> sources;  // one more than a record holds, to name the first that does not fit
  RegList<4> targets;
  for (int k = 0; k < 3; ++k)
    if (*f.sources[k] < 1000) sources.add(as_xer(*f.sources[k]));
  for (std::int64_t* r : f.targets)
    if (*r < 1000) targets.add(as_xer(*r));
  sources.add_new(kXer);
  const std::int64_t further = I.expand_max - 1;
  for (std::int64_t n = 0; n < further; ++n) {
    if (!read_record(t, t.reader.trace_number)) return Reshape::Ended;
    for (int k = 0; k < t.rec.num_sources && k < kRegListSize; ++k) {
      const std::int64_t r = as_xer(t.rec.sources[k]);
      if (!sources.contains(r) && !targets.contains(r)) sources.add(r);
    }
    for (int k = 0; k < t.rec.num_dests && k < kRegListSize; ++k) targets.add_new(as_xer(t.rec.dests[k]));
  }
  if (sources.count > 5) split_error(I, " sources %d : ", sources.count, " 6 = %d\n", sources.regs[5]);
  if (targets.count > 3) split_error(I, " destina %d : ", targets.count, " 4 = %d ", targets.regs[3]);
  sources.place(f.sources, 5);
  targets.place(f.targets, 3);
  const std::int64_t seq = I.expand_seq;
  make_single(I);
  I.expand_seq = seq;
  return Reshape::Written;
}

[[gnu::noinline]] Reshape xer_merges(Translation& t) {
  model::Inst_tag& I = t.inst;
  if (I.expand_type == 0) return Reshape::Written;
  const std::int64_t op = I.opcode, ext = I.opcode_ext;
  // The merge takes the instruction's iops from its first: a later iop whose
  // own code is listed (the add that ends an update form) would read the next
  // instruction's records into it.
  if (I.expand_seq == 1 &&
      (op == 13 || (op == 31 && listed({8, 10, 40, 104, 136, 138, 200, 202, 232, 234, 266, 413, 792, 794, 824}, ext))))
    return merge_xer(t);
  if (op != 31 || spr_of(I) != 1) return Reshape::Written;
  if (ext == 467) {
    if (I.expand_seq != 4) return Reshape::Restart;
    // The count goes on through the iops dropped after this one.
    I.expand_type = 0;
    I.expand_seq = 1;
    I.expand_max = 1;
    return Reshape::Written;
  }
  if (ext == 339) {
    if (I.expand_seq >= 1 && I.expand_seq <= 6) return Reshape::Restart;
    if (I.expand_seq != 7) return Reshape::Written;
    I.reg_read_A = kXer;
    I.reg_read_B = 699;
    I.spr_usage = 1;
    // The last iop is read here, uncounted: the count starts again.
    make_single(I);
    if (!read_record(t, t.reader.trace_number)) return Reshape::Ended;
  }
  return Reshape::Written;
}

}  // namespace

Reshape merge_iops(Translation& t) {
  model::Inst_tag& I = t.inst;
  I.cracked_to_1 = 0;
  if ((t.rec.flags & kFixedCrackedCandidate) && I.expand_seq == 1) {
    const Reshape r = fixed_cracked(t);
    if (r != Reshape::Written) return r;
  }
  if (kernel::run_parameters.xer_cracked_to_1 > 0) {
    const Reshape r = xer_merges(t);
    if (r != Reshape::Written) return r;
  }
  if (kernel::run_parameters.addc_is_smg == 1 && I.opcode == 31 && (I.opcode_ext == 8 || I.opcode_ext == 10) &&
      I.expand_type == 2)
    I.single_member_grup = 1;
  return Reshape::Written;
}

}  // namespace feed
