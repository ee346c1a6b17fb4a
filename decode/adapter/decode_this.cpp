#include <cstdio>
#include <cstdlib>

#include "decode/adapter/decode.hpp"
#include "decode/adapter/entry_class.hpp"
#include "decode/adapter/operands.hpp"
#include "decode/settings/settings.hpp"

namespace {

constexpr std::uint32_t kNoopImage = 0x60000000;  // ori 0,0,0

void say_both(const char* text) {
  std::fputs(text, stderr);
  std::fputs(text, stdout);
}

// The no-op entry for an instruction that no entry describes, or the end of the run.
DecodeEntry* undefined(instr_struct_type* rec) {
  decode::Settings& s = decode::settings();
  char line[160];
  if (!s.undefined_op_messages_off) {
    std::snprintf(line, sizeof line,
                  "[locate_op] - Instruction opcode = %4d extended_op = %4d with image %08X not valid for this "
                  "architecture ->",
                  rec->op_code, rec->ext_op, rec->iword);
    say_both(line);
  }
  if (!s.undefined_ops_to_noops) {
    say_both(" exiting.\n");
    std::exit(1);
  }
  if (!s.undefined_op_messages_off) say_both(" turn to nop.\n");
  ++s.undefined_op_count;
  if (s.undefined_op_count > s.undefined_op_message_limit && !s.undefined_op_messages_off) {
    s.undefined_op_messages_off = true;
    std::snprintf(line, sizeof line, "[quillon] - Saw %d undefined ops errors so suppressing error messages.\n",
                  s.undefined_op_count);
    say_both(line);
  }
  rec->op_code = 24;
  rec->ext_op = 0;
  rec->iword = kNoopImage;
  DecodeEntry* noop = locate_op2(24, 0);
  if (!noop) {
    std::fputs("[quillon] - ERROR: decode map has no entry for primary opcode 24 to stand for undefined ops\n", stderr);
    std::exit(1);
  }
  return noop;
}

DecodeEntry* find_entry(instr_struct_type* rec, int flags) {
  if ((flags & adapter_flag::kOneFieldMtcrf) && rec->op_code == 31 && rec->ext_op == 144) {
    const std::uint32_t fxm = (rec->iword >> 12) & 0xFF;
    if (fxm != 0 && (fxm & (fxm - 1)) == 0) rec->iword |= 0x100000;
  }
  if (rec->op_code == 31 && rec->ext_op == 371) {
    rec->iword &= ~0x40u;
    rec->ext_op = 339;
  }
  DecodeEntry* e = locate_op(rec->op_code, rec->ext_op, rec->iword);
  if (!e && rec->op_code == 31 && (rec->ext_op == 467 || rec->ext_op == 339)) {
    rec->iword = (rec->iword & 0x03E00000) | (rec->ext_op == 467 ? 0x7C1A03A6 : 0x7C1A02A6);
    e = locate_op(rec->op_code, rec->ext_op, rec->iword);
  }
  if (!e) {
    const std::int32_t ext = get_extended(rec->iword);
    e = locate_op(rec->op_code, ext, rec->iword);
    if (e) rec->ext_op = ext;
  }
  return e ? e : undefined(rec);
}

DecodeEntry* choose_tag_variant(DecodeEntry* e, bool tags_active) {
  if (!(e->flags & (form::kSplit | form::kUcode)) && !tags_active && (e->flags & form::kTagsActive)) {
    if (!e->next || e->next->arch_name != e->arch_name) {
      std::fprintf(stderr, "[quillon] Error invaild instruction for tag setting (%d) %s, %s\n", 0,
                   e->arch_name.c_str(), e->iop_name.c_str());
      std::exit(1);
    }
    e = e->next;
  }
  if (e->flags & (form::kTagsActive | form::kTagsNotActive)) {
    const std::uint32_t other = tags_active ? form::kTagsNotActive : form::kTagsActive;
    while (e->flags & other) e = next_variant(e);
  }
  return e;
}

}  // namespace

DecodeEntry* next_variant(const DecodeEntry* e) {
  if (e->next) return e->next;
  std::fprintf(stderr, "[quillon] - ERROR: decode map entry %s, %s has no following variant entry\n",
               e->arch_name.c_str(), e->iop_name.c_str());
  std::exit(1);
}

DecodeEntry* decode_this(instr_struct_type* rec, int flags) {
  DecodeEntry* e = find_entry(rec, flags);
  debug_print("Looking up map struct ...\n");
  const std::uint32_t T = (rec->iword >> 21) & 31, B = (rec->iword >> 11) & 31;
  if ((e->flags & form::kRtEqRb) && T != B) e = next_variant(e);
  debug_print("Found op %s, %s ...\n", e->arch_name.c_str(), e->iop_name.c_str());
  e = choose_tag_variant(e, flags & adapter_flag::kTagsActive);
  debug_print("Matched on  op %s, %s ...\n", e->arch_name.c_str(), e->iop_name.c_str());
  debug_print("Copying mnemoinc over ...\n");
  debug_print("Copying mnemoinc over ...\n");
  debug_print("Copying info form map structs ...\n");

  rec->mnemonic = e->iop_name.c_str();
  if (e->flags & form::kSplit) rec->flags |= rec_flag::kCracked;
  if (e->flags & form::kUcode) rec->flags |= rec_flag::kMicrocoded;
  rec->flags |= entry_class::record_flags(*e);
  rec->iclass |= entry_class::unit_bits(*e) | entry_class::type_bits(*e);
  rec->multi = e->multi;
  if (e->iop_name == "isync_lwsync" || e->arch_name == "isync") rec->iclass |= cls::kContext;
  if (entry_class::is_sync_name(e->arch_name)) rec->iclass |= cls::kExecute;

  const operands::Selected v = operands::select(operands::kDecodeSelectors, *e, rec->iword, 0);
  operands::build_lists(*rec, *e, v, rec->iword);
  return e;
}

DecodeEntry* decode_image(std::uint32_t iword, instr_struct_type* rec, int flags) {
  rec->flags = 0;
  rec->num_sources = rec->num_dests = 0;
  rec->target_addr = rec->daddr = rec->dval = 0;
  rec->access = rec->dlen = 0;
  rec->iclass = 0;
  rec->sequence = rec->count = rec->expansion_mark = 0;
  rec->iaddr_vsid = rec->daddr_vsid = rec->target_vsid = 0;
  rec->iword = iword;
  rec->op_code = static_cast<std::int32_t>(iword >> 26);
  rec->ext_op = get_extended(iword);
  return decode_this(rec, flags);
}
