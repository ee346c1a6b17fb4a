/*
 * Turns one instruction word into its decode map entry and fills the record from that entry.
 * decode_image clears the record's decoded fields and hands over to decode_this, which first tries
 * the table of recent decodes. On a miss find_entry looks the word up, rewriting it where needed,
 * then the RT/RB test and the tag test move along the entry's chain, and the register lists are
 * built from the entry chosen last. The undefined-instruction counter in the shared settings tells
 * decode_this whether find_entry fell back to the no-op, in which case the result is not kept.
 */
#include <cstdio>
#include <cstdlib>

#include "decode/adapter/decode.hpp"
#include "decode/adapter/entry_class.hpp"
#include "decode/adapter/kept_lists.hpp"
#include "decode/adapter/operands.hpp"
#include "decode/settings/settings.hpp"
#include "src/zaravi/uncompress.hpp"

namespace {

constexpr std::uint32_t kNoopImage = 0x60000000;  // ori 0,0,0

// The error limit's stop names a damaged trace instead of its bytes' errors.
const bool error_limit_check = (set_error_limit_damage_check(&namedFailedDecompressor), true);

void say_both(const char* text) {
  std::fputs(text, stderr);
  std::fputs(text, stdout);
}

// The no-op entry for an instruction that no entry describes, or the end of the run.
DecodeEntry* undefined(instr_struct_type* rec) {
  decode::Settings& s = decode::settings();
  char line[160];
  // Damaged compressed bytes are no instruction.
  if (!s.undefined_ops_to_noops && namedFailedDecompressor()) std::exit(1);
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
  // Counted even while messages are off, since decode_this compares the counter before and after
  // the lookup to learn that the word was undefined.
  ++s.undefined_op_count;
  // With a limit of 2, the third undefined word still prints its own message, then this notice,
  // and later ones are silent.
  if (s.undefined_op_count > s.undefined_op_message_limit && !s.undefined_op_messages_off) {
    s.undefined_op_messages_off = true;
    std::snprintf(line, sizeof line, "[quillon] - Saw %d undefined ops errors so suppressing error messages.\n",
                  s.undefined_op_count);
    say_both(line);
  }
  // The record itself becomes ori 0,0,0, so registers read later from iword fit the returned
  // entry; 0x60000000 >> 26 is the 24 set here.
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

// Each attempt works on the record as the one before left it, rewriting iword and ext_op in place.
// The result is never null, because undefined() returns the no-op entry or ends the run.
DecodeEntry* find_entry(instr_struct_type* rec, int flags) {
  if ((flags & adapter_flag::kOneFieldMtcrf) && rec->op_code == 31 && rec->ext_op == 144) {
    const std::uint32_t fxm = (rec->iword >> 12) & 0xFF;
    // Clearing the lowest set bit leaves 0 only for a one-field mask: 0x80 & 0x7F is 0, but 0xC0 &
    // 0xBF is 0x80. An empty mask would pass that test too, hence the separate check for 0.
    if (fxm != 0 && (fxm & (fxm - 1)) == 0) rec->iword |= 0x100000;
  }
  if (rec->op_code == 31 && rec->ext_op == 371) {
    // The extended opcode starts at bit 1 of the word, so the step of 32 from 371 to 339 is 0x40
    // in iword. Both are changed to keep them in agreement.
    rec->iword &= ~0x40u;
    rec->ext_op = 339;
  }
  DecodeEntry* e = locate_op(rec->op_code, rec->ext_op, rec->iword);
  if (!e && rec->op_code == 31 && (rec->ext_op == 467 || rec->ext_op == 339)) {
    // A special-register move without an entry is retried as a move of SPR 26. The mask keeps only
    // the RT field, so the SPR number of the traced word is gone from iword afterwards.
    rec->iword = (rec->iword & 0x03E00000) | (rec->ext_op == 467 ? 0x7C1A03A6 : 0x7C1A02A6);
    e = locate_op(rec->op_code, rec->ext_op, rec->iword);
  }
  if (!e) {
    const std::int32_t ext = get_extended(rec->iword);
    e = locate_op(rec->op_code, ext, rec->iword);
    // Set on a hit only; after a miss undefined() reports the extended opcode of the earlier
    // lookup.
    if (e) rec->ext_op = ext;
  }
  return e ? e : undefined(rec);
}

DecodeEntry* choose_tag_variant(DecodeEntry* e, bool tags_active) {
  if (!(e->flags & (form::kSplit | form::kUcode)) && !tags_active && (e->flags & form::kTagsActive)) {
    // The step to the tags-inactive variant must stay within the same architected instruction, so
    // a chain that ends or changes arch_name here ends the run.
    if (!e->next || e->next->arch_name != e->arch_name) {
      std::fprintf(stderr, "[quillon] Error invaild instruction for tag setting (%d) %s, %s\n", 0,
                   e->arch_name.c_str(), e->iop_name.c_str());
      std::exit(1);
    }
    e = e->next;
  }
  if (e->flags & (form::kTagsActive | form::kTagsNotActive)) {
    // Entries marked for the opposite tag state are passed over; next_variant ends the run if the
    // chain holds no other.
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

namespace {

// What decoding gives for one instruction word: the entry, the word as the
// entry reads it, the name, the bits added to the flags and class words and
// the register lists. Decoding depends on the word, the mtcrf and tag bits of
// the adapter flags and the tables alone, so the words a trace repeats are
// kept in a table of recent decodes. Decodes that print (debug, undefined
// instructions, a bad CR-A selector) or whose lists are long are not kept.
constexpr std::uint32_t kDecodeFlags = adapter_flag::kOneFieldMtcrf | adapter_flag::kTagsActive;

struct Decoded {
  // Slots are compared on the word as it came in, while `iword` below holds the word after
  // find_entry's rewrites.
  std::uint32_t key_word = 0, key_flags = 0, generation = 0;
  bool valid = false;
  DecodeEntry* entry = nullptr;
  std::uint32_t iword = 0;
  std::int32_t op_code = 0, ext_op = 0, multi = 0;
  const char* mnemonic = nullptr;
  // Only the bits that decoding adds, not the record's whole words, because take() ORs them into
  // whatever the caller has set.
  std::uint32_t flags = 0, iclass = 0;
  KeptLists lists;
};

constexpr int kDecodedBits = 11;
Decoded g_decoded[1 << kDecodedBits];

// Different words can share one of the 2048 slots, so a hit needs the full key compared, and a
// later keep() replaces the earlier decode.
Decoded& slot_of(std::uint32_t iword, std::uint32_t key_flags) { return g_decoded[kept_slot(iword ^ key_flags, kDecodedBits)]; }

void keep(Decoded& d, std::uint32_t key_word, std::uint32_t key_flags, DecodeEntry* e, const instr_struct_type* rec,
          std::uint32_t flags, std::uint32_t iclass) {
  d.key_word = key_word;
  d.key_flags = key_flags;
  d.generation = decode_tables_generation();
  d.valid = true;
  d.entry = e;
  d.iword = rec->iword;
  d.op_code = rec->op_code;
  d.ext_op = rec->ext_op;
  d.multi = rec->multi;
  d.mnemonic = rec->mnemonic;
  d.flags = flags;
  d.iclass = iclass;
  d.lists.keep(*rec);
}

DecodeEntry* take(const Decoded& d, instr_struct_type* rec) {
  rec->iword = d.iword;
  rec->op_code = d.op_code;
  rec->ext_op = d.ext_op;
  rec->mnemonic = d.mnemonic;
  rec->flags |= d.flags;
  rec->iclass |= d.iclass;
  rec->multi = d.multi;
  d.lists.give(*rec);
  return d.entry;
}

}  // namespace

// The caller must have set op_code to the top six bits of iword: the lookup uses it, yet it is not
// part of the key of a kept decode.
DecodeEntry* decode_this(instr_struct_type* rec, int flags) {
  decode::Settings& s = decode::settings();
  // Read before find_entry can rewrite iword; otherwise a rewritten word would be kept under a key
  // that the trace's own word never matches.
  const std::uint32_t key_word = rec->iword;
  const std::uint32_t key_flags = static_cast<std::uint32_t>(flags) & kDecodeFlags;
  Decoded& kept = slot_of(key_word, key_flags);
  if (!s.debug && kept.valid && kept.key_word == key_word && kept.key_flags == key_flags &&
      kept.generation == decode_tables_generation())
    return take(kept, rec);

  rec->ext_op = get_extended(rec->iword);
  const int undefined_before = s.undefined_op_count;
  DecodeEntry* e = find_entry(rec, flags);
  const bool defined = s.undefined_op_count == undefined_before;
  debug_print("Looking up map struct ...\n");
  const std::uint32_t T = (rec->iword >> 21) & 31, B = (rec->iword >> 11) & 31;
  // The entry's first form holds only where RT and RB name the same register; with RT 3 and RB 5
  // the next entry applies.
  if ((e->flags & form::kRtEqRb) && T != B) e = next_variant(e);
  debug_print("Found op %s, %s ...\n", e->arch_name.c_str(), e->iop_name.c_str());
  e = choose_tag_variant(e, flags & adapter_flag::kTagsActive);
  debug_print("Matched on  op %s, %s ...\n", e->arch_name.c_str(), e->iop_name.c_str());
  debug_print("Copying mnemoinc over ...\n");
  debug_print("Copying mnemoinc over ...\n");
  debug_print("Copying info form map structs ...\n");

  // Points into the entry's own string, so the name is valid only as long as the entry is.
  rec->mnemonic = e->iop_name.c_str();
  std::uint32_t added_flags = entry_class::record_flags(*e);
  if (e->flags & form::kSplit) added_flags |= rec_flag::kCracked;
  if (e->flags & form::kUcode) added_flags |= rec_flag::kMicrocoded;
  std::uint32_t added_class = e->unit_class | entry_class::type_bits(*e);
  if (e->name_class & entry_name::kContextSync) added_class |= cls::kContext;
  if (e->name_class & entry_name::kStorageSync) added_class |= cls::kExecute;
  rec->flags |= added_flags;
  rec->iclass |= added_class;
  rec->multi = e->multi;

  const operands::Selected v = operands::select(operands::kDecodeSelectors, *e, rec->iword, 0);
  operands::build_lists(*rec, *e, v, rec->iword);
  const bool quiet = defined && e->mux_cr_a >= 0 && e->mux_cr_a <= 3;
  // Comes after build_lists, since keep() copies the finished lists out of the record.
  if (!s.debug && quiet && KeptLists::fits(*rec)) keep(kept, key_word, key_flags, e, rec, added_flags, added_class);
  return e;
}

DecodeEntry* decode_image(std::uint32_t iword, instr_struct_type* rec, int flags) {
  // Flags and class must start at 0 because decode_this only ORs bits into them; a reused record
  // would otherwise carry over those of its last instruction.
  rec->flags = 0;
  rec->num_sources = rec->num_dests = 0;
  rec->target_addr = rec->daddr = rec->dval = 0;
  rec->access = rec->dlen = 0;
  rec->iclass = 0;
  rec->sequence = rec->count = rec->expansion_mark = 0;
  rec->iaddr_vsid = rec->daddr_vsid = rec->target_vsid = 0;
  rec->iword = iword;
  rec->op_code = static_cast<std::int32_t>(iword >> 26);
  return decode_this(rec, flags);
}
