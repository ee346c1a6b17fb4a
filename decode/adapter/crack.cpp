// Cracking: one iop per decode map entry of an instruction's form group.
#include <cstdio>

#include "decode/adapter/decode.hpp"
#include "decode/adapter/entry_class.hpp"
#include "decode/adapter/expansion.hpp"
#include "decode/adapter/kept_lists.hpp"
#include "decode/adapter/layout.hpp"
#include "decode/adapter/operands.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/pools.hpp"
#include "decode/tables/record_copy.hpp"

namespace {

// True when the entry is reserved for the tag mode not in force. An entry with neither flag serves
// both modes.
bool other_tag_mode(const DecodeEntry* e, int tags_active) {
  return e->flags & (tags_active ? form::kTagsNotActive : form::kTagsActive);
}

// Sets the iop's access kind (1 for loads, 2 for stores, 0 otherwise) and narrows its length and
// address. It reads the iop's iclass and ext_op, so both must be final before the call.
void set_access(instr_struct_type* iop, const DecodeEntry& e, const instr_struct_type* rec, int p) {
  const std::string& name = e.iop_name;
  if (!name.empty() && name[0] == 'l' && e.lsu > 0) {
    // An lq_tag entry keeps the access value copied from the traced record.
    if (e.arch_name != "lq_tag") iop->access = 1;
  } else if (name.compare(0, 2, "st") == 0 && !(iop->iclass & cls::kStagen)) {
    iop->access = 2;
  } else if (iop->iclass & cls::kStagen) {
    // Unlike the last case, this one leaves dlen as copied.
    iop->access = 0;
  } else {
    iop->access = 0;
    iop->dlen = 0;
  }
  if (rec->op_code == 56 || rec->op_code == 57) {
    iop->dlen = 8;
    // Each iop starts as a fresh copy of the record, so the offset never accumulates: with daddr
    // 0x1000, an entry marked `second` gets 0x1008 and the others keep 0x1000.
    if (e.second) iop->daddr += 8;
  } else if ((rec->op_code == 61 || rec->op_code == 62) && iop->ext_op == 2) {
    iop->dlen = 8;
    if (p == 3 || p == 4) iop->daddr += 8;
  }
}

// The lists an entry gives a word, kept for the words a trace repeats (the
// cracked forms of a loop): keyed by the entry and the word, renewed with the
// tables. An entry whose CR-A selector is out of range prints; it is not kept.
struct Cracked {
  const DecodeEntry* entry = nullptr;
  std::uint32_t image = 0, generation = 0;
  // The CR-A result is kept too, because a hit bypasses the selection that would produce it for
  // the next iop.
  std::int32_t cra = 0;
  KeptLists lists;
};

constexpr int kCrackedBits = 10;
Cracked g_cracked[1 << kCrackedBits];

// The iop's lists and the CR-A field it passes on.
void select_lists(instr_struct_type* iop, const DecodeEntry& e, std::uint32_t image, std::int32_t& cra) {
  // One word yields several iops, so the entry's address is mixed into the slot number to spread
  // them. Colliding pairs overwrite each other, hence the full comparison of entry and word below.
  Cracked& kept = g_cracked[kept_slot(image ^ static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&e)),
                                      kCrackedBits)];
  const bool quiet = e.mux_cr_a >= 0 && e.mux_cr_a <= 3;
  const bool debug = decode::settings().debug;
  if (!debug && quiet && kept.entry == &e && kept.image == image && kept.generation == decode_tables_generation()) {
    kept.lists.give(*iop);
    cra = kept.cra;
    return;
  }
  const operands::Selected v = operands::select(operands::kCrackSelectors, e, image, cra);
  cra = v.cra;
  operands::build_lists(*iop, e, v, image);
  // Lists too large for the slot are rebuilt each time, and the slot keeps its earlier contents.
  if (debug || !quiet || !KeptLists::fits(*iop)) return;
  kept.entry = &e;
  kept.image = image;
  kept.generation = decode_tables_generation();
  kept.cra = cra;
  kept.lists.keep(*iop);
}

// Fills iop p from entry E; `cra` carries the CR-A field of the previous iop.
void fill(instr_struct_type* iop, const DecodeEntry& e, const instr_struct_type* rec, int p, std::int32_t& cra) {
  debug_print("cracking op in pos %d\n", p);
  const std::uint32_t image = rec->iword;
  iop->iclass = e.unit_class | entry_class::type_bits(e);
  iop->flags = (rec->flags & rec_flag::kTopBits) | rec_flag::kCracked | entry_class::record_flags(e);
  if (e.name_class & entry_name::kContextSync)
    iop->iclass |= cls::kContext;
  else if (e.name_class & entry_name::kStorageSync)
    iop->iclass |= cls::kExecute;
  select_lists(iop, e, image, cra);
  // These come from the traced word first; an entry with a canonical image then replaces them
  // below.
  iop->op_code = static_cast<std::int32_t>(image >> 26);
  iop->ext_op = get_extended(image);
  iop->count = 0;
  iop->sequence = p;
  iop->expansion_mark = 1;
  iop->multi = e.multi;
  // The pointer refers to the entry's own string, so it is valid only as long as that entry is.
  iop->mnemonic = e.iop_name.c_str();
  apply_canonical_image(iop, e.canonical);
  set_access(iop, e, rec, p);
  debug_print("DONE cracking op in pos %d, advance \n", p + 1);
}

// Takes a record from the free list and passes it to the caller. Clearing `next` makes each new
// copy a proper list end.
instr_struct_type* copy_of(const instr_struct_type* rec) {
  instr_struct_type* iop = get_from_free_list();
  copy_record(*iop, *rec);
  iop->next = nullptr;
  return iop;
}

// The next entry of the group after `e`, or null at the end of the chain.
const DecodeEntry* next_member(const DecodeEntry* e, std::uint32_t image, std::uint32_t key, int tags_active) {
  const bool rc = image & 1;
  // Two three-bit fields, bits 23-25 and 13-15 counted from the low end; the variant flags below
  // are decided by whether they are equal.
  const std::uint32_t F1 = (image >> 23) & 7, F2 = (image >> 13) & 7;
  e = e->next;
  while (e && other_tag_mode(e, tags_active)) {
    debug_print("Skipping over1 %s %s\n", e->arch_name.c_str(), e->iop_name.c_str());
    e = e->next;
  }
  // A member must match the word under its own mask and have the same mask as the group's first
  // entry. Record-form entries also need the word's low bit set.
  while (e && ((image & e->mask) != e->match || ((e->flags & form::kRecordForm) && !rc) || e->mask != key)) {
    debug_print("Skipping over2 %s %s\n", e->arch_name.c_str(), e->iop_name.c_str());
    e = e->next;
  }
  while (e) {
    if ((e->flags & form::kRtEqRb) && F1 != F2) {
      debug_print("Skipping over3 %s %s\n", e->arch_name.c_str(), e->iop_name.c_str());
    } else if ((e->flags & form::kRtNeRb) && F1 == F2) {
      debug_print("Skipping over4 %s %s\n", e->arch_name.c_str(), e->iop_name.c_str());
    } else {
      return e;
    }
    e = e->next;
  }
  return nullptr;
}

}  // namespace

// Returns a linked list of free-list records, or null when no entry is found or the instruction is
// microcoded. The traced record itself is only read.
instr_struct_type* crack(instr_struct_type* rec, int tags_active) {
  debug_print("Now in crack()\n");
  decode::Settings& s = decode::settings();
  const std::uint32_t image = rec->iword;
  const int op = static_cast<int>(image >> 26), ext = get_extended(image);
  const DecodeEntry* e = locate_op(op, ext, image);
  if (!e) return nullptr;
  if ((e->flags & form::kRtEqRb) && ((image >> 23) & 7) != ((image >> 13) & 7)) e = next_variant(e);
  if (e->flags & form::kUcode) {
    std::snprintf(s.message, sizeof s.message,
                  "[voskexpand] - In VOSK_EXPAND_CRACK microcoded op encounterned op = %d, ext = %d\n", op, ext);
    log_error_msg(s.message);
    return nullptr;
  }
  while (e && other_tag_mode(e, tags_active)) e = e->next;
  // No entry applies in this tag mode: the instruction stays whole, as a single copy with count 0.
  if (!e) {
    instr_struct_type* only = copy_of(rec);
    only->count = 0;
    return only;
  }
  debug_print("crack() -> loading instr list\n");
  const std::uint32_t key = e->mask;
  // Starts at 0 for each instruction and is passed from iop to iop, so entries must be filled in
  // chain order.
  std::int32_t cra = 0;
  int p = 1;
  instr_struct_type* first = copy_of(rec);
  fill(first, *e, rec, p, cra);
  instr_struct_type* last = first;
  while ((e = next_member(e, image, key, tags_active))) {
    // Tested only once a further member has been found, so a group of exactly kMaxIops entries
    // passes without a message.
    if (p == kMaxIops) {
      std::snprintf(s.message, sizeof s.message,
                    "[quillon] - ERROR: cracking of %d/%d - %s makes more than %d iops, the rest is dropped\n", op,
                    ext, first->mnemonic, kMaxIops);
      log_error_msg(s.message);
      break;
    }
    ++p;
    last->next = copy_of(rec);
    last = last->next;
    fill(last, *e, rec, p, cra);
  }
  // Only the head carries the total: three members give sequences 1, 2, 3 and counts 3, 0, 0.
  first->count = p;
  last->next = nullptr;
  return first;
}

// Cracks the record and lets lay_out place the list in `buffer`. A null list is passed on as it
// is, so lay_out's result is the answer in that case too.
int old_crack(instr_struct_type* buffer, instr_struct_type* rec, int tags_active) {
  debug_print("Now in old_crack, cracking %d/%d - %s\n", rec->op_code, rec->ext_op, rec->mnemonic);
  instr_struct_type* list = crack(rec, tags_active);
  debug_print("Returned from crack\n");
  return lay_out(buffer, rec, list, true);
}
