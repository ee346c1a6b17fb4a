// The expansion buffer and the laying out of an iop list in it.
#include "decode/adapter/layout.hpp"

#include "decode/settings/settings.hpp"
#include "decode/tables/pools.hpp"
#include "decode/tables/record_copy.hpp"

// The array is static, so every call returns the same storage and a new expansion laid out in it
// overwrites the previous one.
instr_struct_type* expansion_buffer() {
  static instr_struct_type buffer[kExpansionSlots];
  return buffer;
}

int lay_out(instr_struct_type* buffer, const instr_struct_type* rec, instr_struct_type* list, bool cracked) {
  copy_record(buffer[0], *rec);
  buffer[0].expansion_mark = 1;
  buffer[0].sequence = 0;
  buffer[0].count = list ? list->count : 0;
  debug_print("op in pos 0: count=%d, sequence=%d\n", buffer[0].count, 0);
  int p = 0;
  for (instr_struct_type* iop = list; iop && p < kMaxIops; iop = iop->next) {
    ++p;
    iop->flags |= rec->flags & rec_flag::kTopBits;
    copy_record(buffer[p], *iop);
    if (cracked) buffer[p].count = list->count;
    debug_print("op in pos %d: count=%d, sequence=%d\n", p, buffer[p].count, buffer[p].sequence);
  }
  // Folds the second iop into the first: slot 1 gains its first source as sources[1] and both
  // counts drop to 1, so slot 2 stays filled but lies outside the count.
  if (cracked && p >= 2 && buffer[2].op_code == 31 && (buffer[2].ext_op == 374 || buffer[2].ext_op == 342)) {
    instr_struct_type& first = buffer[1];
    first.sources[1] = buffer[2].sources[0];
    first.num_sources += 1;
    first.flags &= ~rec_flag::kCracked;
    first.count = 1;
    first.dlen = 4;
    buffer[0].count = 1;
  }
  // Released last, because the loop still reads list->count and the next links.
  if (list) add_to_free_list(list);
  return 0;
}
