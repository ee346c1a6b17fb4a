/*
 * Corrects a decoded record with what the trace, the instruction word and the entry's name class
 * say. The fix-ups pick their cases by opcode or name bits, leave other records alone, and
 * overwrite the register lists they touch instead of adding to them. fix_noop_forms compares
 * registers in the record's lists, so it has to run after these are filled. Page sizes and RPNs
 * pass through take_page, and fix_branch stores the latest valid VSID in the one object that
 * last_valid_vsid returns.
 */
#include "decode/adapter/fixups.hpp"

#include "decode/settings/loud_print.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"

namespace {

std::int32_t field(std::uint32_t iword, int shift) { return static_cast<std::int32_t>((iword >> shift) & 31); }
// The word holds the two five-bit halves of the SPR number swapped. In 0x7C6C42A6 the field at bit
// 11 is 8 and the one at bit 16 is 12, giving 8 * 32 + 12 = 268.
std::int32_t spr_of(std::uint32_t iword) { return field(iword, 11) * 32 + field(iword, 16); }

// Sets the count as well, so entries left behind the first by decoding no longer belong to the
// list.
void one_source(instr_struct_type* rec, std::int32_t r) {
  rec->sources[0] = r;
  rec->num_sources = 1;
}
void one_dest(instr_struct_type* rec, std::int32_t r) {
  rec->dests[0] = r;
  rec->num_dests = 1;
}

void note_vsid(std::uint64_t vsid) {
  last_valid_vsid() = {vsid, 1};
}

// Size and RPN count only when the trace marks both valid. The getters are called in either case,
// as they are plain arguments, and take_page replaces their results by 0 when the pair is not
// valid.
template <bool Loud>
void take_target_page(zaravi_workload_handle_type* h, instr_struct_type* rec) {
  take_page(zaravi_is_br_taken_iaddr_page_size_valid<Loud>(h) && zaravi_is_br_taken_iaddr_rpn_valid<Loud>(h),
            zaravi_get_br_taken_iaddr_page_size<Loud>(h), zaravi_get_br_taken_iaddr_rpn<Loud>(h), rec,
            &rec->target_page_size, &rec->target_rpn, rec_flag::kTargetPageValid);
}

// String lists: w-byte registers; `indexed` adds RB; `placeholder` appends 600.
void string_lists(instr_struct_type* rec, int w, bool load, bool indexed, bool placeholder) {
  const std::int32_t RT = field(rec->iword, 21), RA = field(rec->iword, 16), RB = field(rec->iword, 11);
  // Rounds the byte length up to whole registers: 13 bytes in 4-byte registers give (13 + 3) / 4 =
  // 4. The length must therefore be in dlen before the call.
  int k = (rec->dlen + w - 1) / w;
  if (k < 1) k = 1;
  if (k > 32) k = 32;  // the run wraps around the 32 registers; longer lengths would overrun the lists
  int ns = 0;
  // Going through the register numbers in order puts the base, the index and the start of the run
  // in ascending order. A store with RT 5, RA 3, RB 7 and two registers lists 3, 5, 6, 7.
  for (int r = 0; r < 32; ++r) {
    // RA 0 is left out because as a base it means the value zero and not register 0.
    if (r == RA && r > 0) rec->sources[ns++] = RA;
    if (indexed && r == RB) rec->sources[ns++] = RB;
    if (r != RT) continue;
    if (load) {
      // A run past register 31 goes on at 0: four registers from RT 30 are 30, 31, 0, 1.
      for (int i = 0; i < k; ++i) rec->dests[i] = (RT + i) % 32;
      rec->num_dests = k;
    } else {
      for (int i = 0; i < k; ++i) rec->sources[ns++] = (RT + i) % 32;
    }
  }
  if (placeholder) rec->sources[ns++] = 600;
  rec->num_sources = ns;
  // A store writes no general registers, so destinations given by decoding are dropped; the load
  // branch has set its own count.
  if (!load) rec->num_dests = 0;
}

void fix_opcode31(instr_struct_type* rec, const DecodeEntry& e) {
  const std::uint32_t iw = rec->iword;
  const std::int32_t RT = field(iw, 21), RA = field(iw, 16), RB = field(iw, 11);
  // A byte count field of 0 stands for 32 bytes in the immediate string forms.
  const std::int32_t NB = RB == 0 ? 32 : RB;
  switch (rec->ext_op) {
    case 6:
    case 38:
      if (e.unit != "VSU") rec->access = 1;
      break;
    case 7: case 39: case 71: case 103: case 135: case 167: case 199: case 231: case 359: case 487:
      // Clears the low address bits to align down to the element: 0x1007 with a length of 4
      // becomes 0x1004. The mask works only for powers of two, and other lengths leave the address
      // as it is.
      if (rec->dlen == 2 || rec->dlen == 4 || rec->dlen == 16) rec->daddr &= ~static_cast<std::uint64_t>(rec->dlen - 1);
      break;
    case 107:
      one_dest(rec, RT);
      rec->dests[1] = 400;
      break;
    case 331:
    case 363:
      rec->sources[0] = RA;
      rec->sources[1] = RB;
      rec->num_sources = 2;
      one_dest(rec, RT);
      break;
    case 339:
      one_source(rec, spr_xlate(spr_of(iw)));
      rec->flags &= ~(rec_flag::kXerSoOvWritten | rec_flag::kXerCaRead | rec_flag::kXerCaWritten);
      break;
    case 371:
      one_source(rec, spr_xlate(spr_of(iw)));
      break;
    case 467:
      // A microcoded move keeps its decoded lists and class.
      if (rec->flags & rec_flag::kMicrocoded) break;
      rec->iclass |= cls::kSprMove;
      one_dest(rec, spr_xlate(spr_of(iw)));
      if (rec->flags & rec_flag::kXerCaWritten) {
        // When the move writes the carry flag, register 400 replaces the translated SPR as
        // destination and the XER flags are cleared.
        rec->dests[0] = 400;
        rec->flags &= ~(rec_flag::kXerSoOvWritten | rec_flag::kXerCaRead | rec_flag::kXerCaWritten);
      }
      break;
    case 595:
      // The field at RA holds the segment register number here, so number 5 gives source 608.
      one_source(rec, 603 + RA);
      break;
    case 597:
    case 725:
      rec->dlen = NB;
      break;
    case 277:
    case 533:
      string_lists(rec, 4, true, true, true);
      break;
    case 565:
      string_lists(rec, 8, true, true, true);
      break;
    case 629:
      // Must precede string_lists, which takes the register count from dlen; a field of 0 gives 32
      // bytes and thus four 8-byte registers.
      rec->dlen = NB;
      string_lists(rec, 8, true, false, false);
      break;
    case 661:
      string_lists(rec, 4, false, true, true);
      break;
    case 693:
      string_lists(rec, 8, false, true, true);
      break;
    case 757:
      rec->dlen = NB;
      string_lists(rec, 8, false, false, false);
      break;
    default:
      break;
  }
}

}  // namespace

LastVsid& last_valid_vsid() {
  static LastVsid v;
  return v;
}

// Handles opcodes 16 and 18 by the word alone, and opcode 19 only when the trace calls it a
// branch, since that opcode has other instructions too. The flags are settled first, because the
// choice of target below depends on kTaken.
template <bool Loud>
void fix_branch(zaravi_workload_handle_type* h, instr_struct_type* rec) {
  const int op = rec->op_code;
  if (!(op == 16 || op == 18 || (op == 19 && zaravi_is_branch_instruction<Loud>(h)))) return;
  const std::uint32_t iw = rec->iword;
  std::int64_t disp = 0;
  if (op == 18) {
    disp = iw & 0x03FFFFFC;
    // Sign extension of the 26-bit displacement: 0x4BFFFFFC gives 0x03FFFFFC, and minus 0x04000000
    // that is -4.
    if (iw & 0x02000000) disp -= 0x04000000;
  } else if (op == 16) {
    disp = iw & 0xFFFC;
    if (iw & 0x8000) disp -= 0x10000;
  }
  rec->flags |= rec_flag::kBranch;
  // 0x14 picks the two BO bits that tell the branch to ignore the condition and the count
  // register; with both set it always branches.
  if (zaravi_is_branch_unconditional<Loud>(h) || ((iw >> 21) & 0x14) == 0x14 || op == 18)
    rec->flags |= rec_flag::kUnconditional;
  const bool taken = zaravi_is_branch_taken<Loud>(h);
  rec->flags |= (rec->flags & rec_flag::kUnconditional) || taken ? rec_flag::kTaken : rec_flag::kNotTaken;
  // The trace has the last word: an unconditional branch that it reports as not taken ends with
  // kNotTaken alone.
  if ((rec->flags & rec_flag::kUnconditional) && !taken) {
    rec->flags &= ~rec_flag::kTaken;
    rec->flags |= rec_flag::kNotTaken;
  }
  // In opcode 18 this bit belongs to the displacement, so it is not read as part of BO there.
  if (op != 18 && (iw & 0x200000)) rec->flags |= rec_flag::kBoLowBit;
  if (zaravi_is_branch_link<Loud>(h)) rec->flags |= rec_flag::kLink;
  loud_print("BRANCH_ABS_BIT_FIX=1,zaravi_is_branch_absolute=%u\n", zaravi_is_branch_absolute<Loud>(h));
  if (op != 19) {
    // Unsigned addition wraps, so a negative displacement works: 0x1000 with -4 gives 0xFFC. The
    // computed address is used only for a branch not taken; a taken one gets the trace's target.
    std::uint64_t computed = rec->iaddr + static_cast<std::uint64_t>(disp);
    if (iw & 2) {
      rec->flags |= rec_flag::kAbsolute;
      computed = static_cast<std::uint64_t>(disp);
    }
    loud_print("instruction->op_code=%d\n", op);
    loud_print("Non register branch\n");
    if (rec->flags & rec_flag::kTaken) {
      loud_print("Getting branch target, instruction=%08X\n", iw);
      rec->target_addr = zaravi_get_br_taken_iaddr(h);
      loud_print("Got branch target for instruction=0X%08X (0X%016llX)\n", iw,
                  static_cast<unsigned long long>(rec->target_addr));
      if (zaravi_is_br_taken_iaddr_vsid_valid<Loud>(h)) rec->target_vsid = zaravi_get_br_taken_iaddr_vsid<Loud>(h);
      take_target_page<Loud>(h, rec);
    } else {
      rec->target_addr = computed;
      if (zaravi_is_br_taken_iaddr_vsid_valid<Loud>(h)) rec->target_vsid = zaravi_get_br_taken_iaddr_vsid<Loud>(h);
    }
  }
  loud_print("non-register taken branch, Getting target address, instruction=%08X\n", iw);
  rec->daddr = zaravi_get_br_taken_iaddr(h);
  loud_print("non-register taken branch, Got branch target for instruction=0X%08X (0X%016llX)\n", iw,
              static_cast<unsigned long long>(rec->daddr));
  // Without a taken address in the trace, the address of the next instruction serves as the
  // branch's data address, along with its VSID.
  if (rec->daddr == 0 && zaravi_get_next_iaddr<Loud>(h) != 0) {
    rec->daddr = zaravi_get_next_iaddr<Loud>(h);
    loud_print("non-taken branch, instruction=%08X, target=0X%016llX\n", iw,
                static_cast<unsigned long long>(rec->daddr));
    rec->daddr_vsid = zaravi_get_next_iaddr_vsid<Loud>(h);
    if (zaravi_is_next_iaddr_vsid_valid<Loud>(h)) note_vsid(rec->daddr_vsid);
  } else if (zaravi_is_br_taken_iaddr_vsid_valid<Loud>(h)) {
    rec->daddr_vsid = zaravi_get_br_taken_iaddr_vsid<Loud>(h);
    note_vsid(rec->daddr_vsid);
  }
  // Also reached by register branches and branches not taken, which have not passed the call
  // above.
  take_target_page<Loud>(h, rec);
}

template <bool Loud>
void fix_special_opcodes(zaravi_workload_handle_type* h, instr_struct_type* rec, const DecodeEntry& e) {
  const std::int32_t RT = field(rec->iword, 21);
  switch (rec->op_code) {
    case 17:
      rec->flags |= rec_flag::kSyscall;
      rec->daddr = zaravi_get_next_iaddr<Loud>(h);
      loud_print("sc, target address=%016llX\n", static_cast<unsigned long long>(rec->daddr));
      rec->daddr_vsid = zaravi_get_next_iaddr_vsid<Loud>(h);
      break;
    case 19:
      if (rec->ext_op == 50) rec->iclass |= cls::kContext;
      break;
    case 46:
    case 47:
      // The multiple forms move registers RT to 31, so RT 29 gives three registers and 12 bytes.
      rec->dlen = (32 - RT) * 4;
      break;
    case 58:
    case 62:
      if (rec->ext_op == 3) rec->dlen = (32 - RT) * 8;
      break;
    case 31:
      fix_opcode31(rec, e);
      break;
    default:
      break;
  }
}

void fix_by_name(instr_struct_type* rec, const DecodeEntry& e) {
  const std::uint32_t names = e.name_class;
  if (names == 0) return;
  // The SPR tests stand apart from the chain below, so one entry can match in both. They overwrite
  // the first register just as fix_opcode31 does, and the later call decides.
  if (names & entry_name::kFromSpr) {
    rec->iclass |= cls::kSprMove;
    one_source(rec, spr_xlate(spr_of(rec->iword)));
  } else if (names & entry_name::kToSpr) {
    rec->iclass |= cls::kSprMove;
    one_dest(rec, spr_xlate(spr_of(rec->iword)));
  }
  if (names & entry_name::kContextSync) {
    rec->iclass |= cls::kContext;
  } else if (names & entry_name::kStorageSync) {
    rec->iclass |= cls::kExecute;
  } else if (names & entry_name::kXerMove) {
    rec->flags &= ~(rec_flag::kGroupStart | rec_flag::kGroupEnd);
  } else if (names & entry_name::kFromMsr) {
    one_source(rec, 619);
  } else if (names & entry_name::kToMsr) {
    one_dest(rec, 619);
  }
}

template <bool Loud>
bool fix_noop_forms(zaravi_workload_handle_type* h, instr_struct_type* rec) {
  const int op = rec->op_code, ext = rec->ext_op;
  // Adding nothing to a register and writing it back to itself changes no state; with another
  // destination the same opcode is a real move and stays.
  const bool ori = op == 24 && rec->dests[0] == rec->sources[0] && (rec->iword & 0xFFFF) == 0;
  const bool reg_move = ((op == 31 && ext == 444) || (op == 19 && ext == 491)) && rec->dests[0] == rec->sources[0] &&
                        rec->sources[0] == rec->sources[1];
  if (!ori && !reg_move) return false;
  // Assigned and not ORed, so class bits from decoding and earlier fix-ups go away.
  rec->iclass = cls::kFxu;
  rec->num_sources = rec->num_dests = 0;
  rec->mnemonic = "nop_ori";
  rec->flags = (rec->flags & rec_flag::kTopBits) | rec_flag::kNop;
  if (op == 31) rec->flags |= rec_flag::kGroupStart | rec_flag::kGroupEnd;
  // Comes after the flags are rebuilt, because it may add kIaddrPageValid to them.
  take_instruction_page<Loud>(h, rec);
  return true;
}

bool take_page(bool valid, std::uint64_t size, std::uint64_t rpn, instr_struct_type* rec, std::uint64_t* size_out,
               std::uint64_t* rpn_out, std::uint32_t flag) {
  *size_out = valid ? size : 0;
  *rpn_out = valid ? rpn : 0;
  if (valid) rec->flags |= flag;
  return valid;
}

template <bool Loud>
bool take_instruction_page(zaravi_workload_handle_type* h, instr_struct_type* rec) {
  return take_page(zaravi_is_iaddr_page_size_valid<Loud>(h) && zaravi_is_iaddr_rpn_valid<Loud>(h),
                   zaravi_get_iaddr_page_size<Loud>(h), zaravi_get_iaddr_rpn<Loud>(h), rec, &rec->iaddr_page_size,
                   &rec->iaddr_rpn, rec_flag::kIaddrPageValid);
}

// The template bodies are in this source file only, so other sources can link just the variants
// instantiated here; a new template declared in the header needs its pair as well.
template void fix_branch<true>(zaravi_workload_handle_type*, instr_struct_type*);
template void fix_branch<false>(zaravi_workload_handle_type*, instr_struct_type*);
template void fix_special_opcodes<true>(zaravi_workload_handle_type*, instr_struct_type*, const DecodeEntry&);
template void fix_special_opcodes<false>(zaravi_workload_handle_type*, instr_struct_type*, const DecodeEntry&);
template bool fix_noop_forms<true>(zaravi_workload_handle_type*, instr_struct_type*);
template bool fix_noop_forms<false>(zaravi_workload_handle_type*, instr_struct_type*);
template bool take_instruction_page<true>(zaravi_workload_handle_type*, instr_struct_type*);
template bool take_instruction_page<false>(zaravi_workload_handle_type*, instr_struct_type*);
