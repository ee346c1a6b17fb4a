// Special images, dispatch grouping, serialisation, context-synchronising and
// reservation kinds, and issue hints.
#include "kernel/feed/feed_state.hpp"
#include "kernel/feed/translation.hpp"
#include "kernel/parms/run_parameters.hpp"

namespace feed {
namespace {

inline constexpr std::int64_t kGroupEndImage = 0x60420000;  // ori 2,2,0: ends its group

// The group end goes into the ring record's flags only. The grouping step reads the trace record's
// flags, so it does not count towards single_member_grup.
void special_images(model::Inst_tag& I) {
  if (I.opcode == 24 && I.image == kGroupEndImage) I.flags |= rec_flag::kGroupEnd;
  if (I.opcode == 31 && I.opcode_ext == 15) {
    if (I.expand_seq == 1) {
      I.br_type = 0;
      I.bcp8 = 10;
    }
    if (I.expand_seq == 2) I.bcp8 = 1;
  }
}

void grouping(Translation& t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  model::Inst_tag& I = t.inst;
  const std::uint32_t flags = t.rec.flags;
  const std::uint32_t both = rec_flag::kGroupStart | rec_flag::kGroupEnd;
  I.slot_0_op = (flags & rec_flag::kGroupStart) ? 1 : 0;
  I.single_member_grup = (flags & both) == both ? 1 : 0;
  // Limits above 1 drop the trace's group marks from microcoded operations. Limits 1 and 3 then
  // mark group starts by position, so 1 adds to the trace's marks, 2 only clears them, and 3
  // replaces them for the listed forms.
  if (p.limit_lsu_mult_ucode_grup > 1 && I.expand_type == 1) I.slot_0_op = I.single_member_grup = 0;
  if ((p.limit_lsu_mult_ucode_grup == 1 || p.limit_lsu_mult_ucode_grup == 3) && !I.noop) {
    const std::int64_t op = I.opcode, ext = I.opcode_ext, seq = I.expand_seq;
    const bool pairs = op == 46 || (op == 58 && ext == 3) || (op == 31 && listed({533, 565, 597, 629}, ext));
    const bool quads = op == 47 || (op == 62 && ext == 3) || (op == 31 && listed({661, 693, 725, 757}, ext));
    // Positions count from 1: pairs open a group at 1, 3, 5 and quads at 1, 5, 9. This needs
    // expand_seq, which classify_units sets.
    if ((pairs && seq % 2 == 1) || (quads && seq % 4 == 1)) I.slot_0_op = 1;
  }
  // This form has serialize overwritten either way, while the next test can only turn it on.
  if (I.opcode == 19 && I.opcode_ext == 150) I.serialize = p.serialize_isync == 1 ? 1 : 0;
  if (p.serialize_mtfsf == 1 && I.opcode == 63 && listed({38, 70, 134, 711}, I.opcode_ext)) I.serialize = 1;
}

void context_synchronising(model::Inst_tag& I) {
  I.csi = 0;
  if (I.opcode != 31) return;
  const std::int64_t ext = I.opcode_ext, seq = I.expand_seq;
  if (ext == 146 || ext == 178) I.csi = 1;
  if (ext == 210 || ext == 242) {
    I.csi = ext == 210 ? 3 : 5;
    // Only the fourth operation of the expansion loses its serialize mark; the others keep theirs.
    if (I.serialize == 1 && seq == 4) I.serialize = 0;
  }
  // A sequence of at most 1 selects an instruction that is not expanded, or the first operation of
  // one that is, so an expansion gets the mark once.
  if (listed({274, 306, 402, 434, 498}, ext) && seq <= 1) I.csi = 5;
  if (ext == 598) {
    if ((I.image & 0x400000) && seq <= 1) I.csi = 5;
    // Serialisation is dropped for every operation of this form, whether or not the image bit
    // above gave it a csi kind.
    I.serialize = 0;
  }
  if (ext == 467 && seq <= 1) {
    const std::uint32_t spr = spr_of(I);
    // Moves to the listed registers keep csi at 0; a move to any other register gets 5.
    if (!listed({1, 8, 9, 272, 273, 274, 275, 304, 305, 896}, spr)) I.csi = 5;
  }
  if (ext == 854) {
    // This changes the image kept in the ring record, so later readers of the image see the bit
    // set.
    I.image |= 0x200000;
    I.serialize = 0;
  }
}

// Marks the reserving loads and conditional stores as the two behaviour parameters ask. Both marks
// are cleared first, so a record that matches no case carries nothing over from the ring slot's
// earlier use.
void reservations(model::Inst_tag& I) {
  const kernel::RunParameters& p = kernel::run_parameters;
  I.lwarx = 0;
  if (I.opcode == 31 && (I.opcode_ext == 20 || I.opcode_ext == 84) && p.lwarx_behavior == 1) {
    I.lwarx = 2;
    I.access = 1;
    if (p.serialize_lwarx == 1) I.serialize = 1;
  }
  I.store_agen_for_stwcx = 0;
  if (I.opcode == 31 && (I.opcode_ext == 150 || I.opcode_ext == 214)) {
    if (p.stwcx_behavior == 1) {
      if (I.expand_seq == 1) I.store_agen_for_stwcx = 1;
      if (I.expand_seq == 2) I.lwarx = 5;
      // The expansion type changes after the grouping step has tested it, so that step still saw
      // the earlier type.
      if (p.crack_stwcx_stdcx == 1) I.expand_type = 2;
    } else if (p.stwcx_behavior == 0) {
      I.serialize = 0;
    }
  }
  if (I.opcode == p.xform_op_code && I.opcode_ext == p.xform_ext_op_code) I.xform_string_usage = 1;
}

const std::initializer_list<int> kIntegerStores = {149, 150, 151, 181, 183, 214, 215, 247, 407, 439, 662, 918};
const std::initializer_list<int> kVectorStores = {135, 167, 199, 231, 487, 647, 652, 663, 695,
                                                  727, 759, 903, 908, 935, 940, 972, 983, 1004};

bool vector_target(std::int64_t reg) { return (reg >= 100 && reg <= 199) || (reg >= 800 && reg <= 899); }

// The load-store operation of a floating store leaves its no-slot state in the feed state, and the
// store operation that follows reads it. If the first had no slot, both get 0; if it had one, both
// get 0x40. The pair must therefore arrive in order, with no other such store between them.
std::int64_t floating_store_hint(const model::Inst_tag& I, bool store, bool lsu) {
  FeedState& s = feed_state();
  // With the parameter at 0 the hint is fixed and the remembered state is left untouched.
  if (kernel::run_parameters.fp_store_fx_form_by_noslot == 0) return 0x40;
  const bool noslot = I.flags & rec_flag::kNoSlot;
  if (lsu) {
    s.fp_store_noslot = noslot ? 1 : 0;
    return noslot ? 0 : 0x40;
  }
  return (store && s.fp_store_noslot == 0) ? 0x40 : 0;
}

void issue_hints(model::Inst_tag& I) {
  I.req_cr_from_id = I.gtag = I.btag = I.bht_redirect = I.sub_id = I.issue_flag = 0;
  const std::int64_t op = I.opcode, ext = I.opcode_ext;
  const bool store = I.access == 2;
  const bool lsu = I.etype & cls::kLsu;
  if ((I.etype & cls::kFxu) && ((op == 31 && (ext == 0 || ext == 32)) || ((op == 10 || op == 11) && ext == 0)))
    I.issue_flag |= 0x80;
  if (op == 31 && listed(kIntegerStores, ext) && (store || lsu)) I.issue_flag |= 0x4;
  // The call also updates the remembered state, so it must be made once per record and in trace
  // order.
  if (op == 31 && listed(kVectorStores, ext) && (store || lsu)) I.issue_flag |= floating_store_hint(I, store, lsu);
  if (I.access == 1 && (vector_target(I.reg_write_A) || vector_target(I.reg_write_B) || vector_target(I.reg_write_C)))
    I.issue_flag |= 0x400;
  if ((I.flags & rec_flag::kNoSlot) && !(I.etype & cls::kStagen)) I.issue_flag |= 0x200000;
}

}  // namespace

// The order matters: grouping sets serialize, which the next two steps may then clear or set
// again.
void classify_grouping(Translation& t) {
  model::Inst_tag& I = t.inst;
  special_images(I);
  grouping(t);
  context_synchronising(I);
  reservations(I);
  issue_hints(I);
}

}  // namespace feed
