// Expansion of a cracked or microcoded record into a list kept until the next call.
#include <cstdio>

#include "decode/adapter/expansion.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/pools.hpp"

// The new list is built before the previous one goes back to the pool, so a caller must be done
// with a list before the next successful call. A record that is neither microcoded nor cracked
// gives null and leaves the previous list in place.
instr_struct_type* expand(instr_struct_type* rec, int tags_active) {
  static instr_struct_type* kept = nullptr;
  decode::Settings& s = decode::settings();
  debug_print("Now in expand(), expanding %d/%d - %s\n", rec->op_code, rec->ext_op, rec->mnemonic ? rec->mnemonic : "");
  instr_struct_type* list = nullptr;
  if (rec->flags & rec_flag::kMicrocoded) {
    list = millicode(rec, tags_active);
  } else if (rec->flags & rec_flag::kCracked) {
    list = crack(rec, tags_active);
  } else {
    std::snprintf(s.message, sizeof s.message, "Unknown tpye to expand!\n");
    log_error_msg(s.message);
    return nullptr;
  }
  if (list) s.instruction_count += list->count;
  if (kept) add_to_free_list(kept);
  kept = list;
  return list;
}
