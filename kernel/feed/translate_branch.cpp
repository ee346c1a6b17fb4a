// Class word, branch kind, static prediction hints and branch target.
#include "kernel/feed/feed_state.hpp"
#include "kernel/feed/real_address.hpp"
#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"

namespace feed {
namespace {

inline constexpr std::int64_t kLinkRegister = 300;
inline constexpr std::int64_t kBranchLinkNext = 0x429F0005;  // bcl 20,31,$+4: reads its own address
inline constexpr std::int64_t kDroppedLink = 0x1;            // inst_flags: a link-register branch lost its link
inline constexpr std::int64_t kNoLinkPush = 0x8;             // inst_flags: a branch-and-link that does not push

bool writes_link(const instr_struct_type& rec) {
  for (int k = 0; k < rec.num_dests && k < kRegListSize; ++k)
    if (rec.dests[k] == kLinkRegister) return true;
  return false;
}

void branch_kind(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  const instr_struct_type& rec = t.rec;
  I.actually_taken = (rec.flags & rec_flag::kTaken) ? 1 : 0;
  // The kind starts as 2 for unconditional or 3 for conditional; bclr adds 2 and bcctr adds 4. Bit
  // 0 therefore keeps marking a conditional branch: a conditional bcctr gives 7.
  I.br_type = (rec.flags & rec_flag::kUnconditional) ? 2 : 3;
  if (rec.op_code == 19 && rec.ext_op == 16) I.br_type += 2;
  if (rec.op_code == 19 && rec.ext_op == 528) I.br_type += 4;
  I.branch_and_link = writes_link(rec) ? 1 : 0;
  if ((I.br_type == 4 || I.br_type == 5) && I.branch_and_link) {
    // Values 1 and 2 both cancel the link, but only 1 leaves a mark of it in inst_flags; any other
    // value keeps the link.
    if (p.bclrl_is_what == 1) {
      I.branch_and_link = 0;
      I.inst_flags |= kDroppedLink;
    } else if (p.bclrl_is_what == 2) {
      I.branch_and_link = 0;
    }
  }
  if (I.image == kBranchLinkNext && p.no429f0005brlink == 1) {
    I.inst_flags |= kNoLinkPush;
    I.branch_and_link = 0;
  }
  I.update_cnt_cache = I.br_type > 5 ? 1 : 0;
  if (p.use_BH_bits > 0) {
    const std::uint32_t bh = (rec.iword >> 11) & 3;
    if (bh == 2 && I.br_type > 5) I.update_cnt_cache = 0;
    // Worked out before br_type changes below. Hints 1 and 3 both turn kind 4 or 5 into 6 or 7, as
    // for a count-register branch, but hint 1 updates the count cache and hint 3 does not.
    const bool link_kind = I.br_type == 4 || I.br_type == 5;
    if (bh == 3) {
      if (link_kind) I.br_type += 2;
      if (I.br_type >= 4) I.update_cnt_cache = 0;
    }
    if (bh == 1 && link_kind) {
      I.br_type += 2;
      I.update_cnt_cache = 1;
    }
  }
  const std::uint32_t bo = (rec.iword >> 21) & 31;
  // A hint exists only when exactly one of bits 0x10 and 0x04 is set, and that choice decides
  // where its "a" bit lies. BO 15 has 0x04 alone, so bit 1 gives priori 1; BO 25 has 0x10 alone,
  // so bit 3 gives 1; BO 20 has both and gives 0.
  if (((bo & 0x10) != 0) == ((bo & 0x04) != 0))
    I.priori = 0;
  else
    I.priori = (bo & 0x04) ? (bo >> 1) & 1 : (bo >> 3) & 1;
  I.priori_taken = bo & 1;
}

void traced_target(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  const instr_struct_type& rec = t.rec;
  const std::uint32_t next = static_cast<std::uint32_t>(I.iaddr) + 4;
  if (I.actually_taken) {
    I.target_addr = lo(rec.daddr);
    I.target_addr_up = hi(rec.daddr);
  } else {
    I.target_addr = lo(rec.target_addr);
    I.target_addr_up = hi(rec.target_addr);
  }
  // At 0 or 1 the parameter itself becomes the outcome of a conditional branch to the next
  // instruction; from 2 up the traced outcome stays. The target was chosen above from the traced
  // outcome and is not chosen again.
  if ((I.br_type & 1) && p.br_to_next_inst < 2 &&
      ((I.actually_taken && I.target_addr == next) ||
       (I.br_type == 3 && !I.actually_taken && lo(rec.target_addr) == next)))
    I.actually_taken = p.br_to_next_inst;
  if (p.tr1_i_ea_offset > 0)
    I.target_addr = static_cast<std::uint32_t>(I.target_addr) +
                    static_cast<std::uint32_t>(p.tr1_i_ea_offset) * static_cast<std::uint32_t>(t.thread);
}

// The synthetic-address mode: taken branches jump 1024 ahead, everything else
// advances by one instruction at the end of its expansion.
void synthetic_target(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  const instr_struct_type& rec = t.rec;
  FeedState& s = feed_state();
  if (I.actually_taken) {
    I.target_addr = static_cast<std::uint32_t>(I.iaddr) + 1024;
    s.synthetic_address += 1024;
    return;
  }
  const std::uint32_t target = lo(rec.target_addr);
  if (p.hash_addresses_i == 1)
    I.target_addr = fold_vsid(target, lo(rec.target_vsid));
  else if (p.hash_addresses_i == 2)
    I.target_addr = fold_vsid(target, hi(rec.target_addr));
  else
    I.target_addr = target;
  const bool expanded = rec.flags & (rec_flag::kMicrocoded | rec_flag::kCracked);
  // The counter waits for the last iop: with a count of 3, sequences 1 and 2 leave it alone and
  // sequence 3 adds 4.
  if (!expanded || rec.sequence == rec.count) s.synthetic_address += 4;
}

}  // namespace

// Needs I.iaddr set for this record, and an inst_flags already given its starting value, since
// bits are only ORed into it here. The target step runs for non-branches too, so their branch
// fields are zeroed first.
void translate_branch(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  const instr_struct_type& rec = t.rec;
  I.bcp8 = 0;
  I.flags = rec.flags;
  I.etype = rec.iclass;
  I.image = rec.iword;
  I.opcode = rec.op_code;
  I.opcode_ext = rec.ext_op;
  I.access = rec.access;
  if (p.use_lsu_only == 0 && rec.access == 2 && (rec.iclass & cls::kLsu))
    I.etype = (rec.iclass & 0x7FFFFFFF) | cls::kFxu;
  if (rec.flags & rec_flag::kBranch) {
    branch_kind(t);
  } else {
    I.br_type = 0;
    I.actually_taken = 0;
    I.branch_and_link = 0;
  }
  if (p.Quorth_prob > 0)
    synthetic_target(t);
  else
    traced_target(t);
  // Needs the target from the step above. An unconditional relative bc at 0x2000 that goes to
  // 0x2004 just falls through, so it is recorded as not taken, and any link it still had becomes a
  // no-push mark.
  if (p.bcp4_redirect == 0 && I.br_type == 2 && I.opcode == 16 && !(I.image & 2) &&
      I.target_addr == static_cast<std::uint32_t>(static_cast<std::uint32_t>(I.iaddr) + 4)) {
    I.actually_taken = 0;
    if (I.branch_and_link) I.inst_flags |= kNoLinkPush;
    I.branch_and_link = 0;
  }
  I.serialize = (I.etype & (cls::kContext | cls::kExecute | cls::kComplete)) ? 1 : 0;
}

}  // namespace feed
