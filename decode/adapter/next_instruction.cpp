/*
 * Delivers one filled record per call, taken either from the trace or from an instruction that was
 * split up earlier. A trace read decodes the word, then adds data, register, page and branch
 * details in a fixed order, because later steps use what earlier ones left in the record. The
 * pieces of a split instruction wait in the expansion buffer and go out one per call before the
 * trace moves on, as long as the caller keeps asking for expansion. The place in that buffer and
 * the settings are not tied to a handle, and the tables are loaded on the first call.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "decode/adapter/adapter.hpp"
#include "decode/adapter/decode.hpp"
#include "decode/adapter/expansion.hpp"
#include "decode/adapter/fixups.hpp"
#include "decode/opcode/opcode.hpp"
#include "decode/settings/loud_print.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"
#include "decode/tables/record_copy.hpp"
#include "decode/usage/usage.hpp"
#include "src/zaravi/uncompress.hpp"

namespace {

// Place in the expansion buffer of the iop to hand out next; 0 means that none is waiting. Entry 0
// carries the count and is not handed out, so with three iops the index runs 1, 2, 3 and back to
// 0. There is one index for all handles: reading another handle in the middle of an expansion
// would deliver the waiting iop, so drain the expansion first.
int g_issue_index = 0;

// The printf formats here use %llX and %llu, while std::uint64_t may be unsigned long on the
// platform; the cast makes the argument match.
unsigned long long ull(std::uint64_t v) { return static_cast<unsigned long long>(v); }

// The record lines of a debug print: indented by eight on leaving a call, else
// the first line flush and the others by six.
void print_record_lines(const instr_struct_type* rec, bool leaving) {
  const char* first = leaving ? "        " : "";
  const char* rest = leaving ? "        " : "      ";
  std::fprintf(stderr, "%s%2d/%2d Iaddress = %016llX  VSID = %016llX \n", first, rec->sequence, rec->count,
               ull(rec->iaddr), ull(rec->iaddr_vsid));
  std::fprintf(stderr, "%sIword = %08X Major = %2d minor = %3d\n", rest, rec->iword, rec->op_code, rec->ext_op);
  std::fprintf(stderr, "%sFlags = %08X Class = %08X \n", rest, rec->flags, rec->iclass);
}

// Leaves the register arrays, their traced values, the opcodes and the mnemonic as they came in.
// With both counts at 0 the old lists are empty, but at the end of the trace the record can still
// carry an earlier mnemonic.
void clear_scalars(instr_struct_type* rec) {
  rec->flags = 0;
  rec->num_sources = rec->num_dests = 0;
  rec->iword = 0;
  rec->access = rec->dlen = 0;
  rec->iclass = 0;
  rec->sequence = rec->count = rec->expansion_mark = 0;
  rec->iaddr = rec->iaddr_vsid = rec->daddr = rec->daddr_vsid = rec->target_addr = rec->target_vsid = rec->dval = 0;
  rec->iaddr_rpn = rec->daddr_rpn = rec->target_rpn = 0;
  rec->iaddr_page_size = rec->daddr_page_size = rec->target_page_size = 0;
}

// The number in parentheses after a value is its validity, so a value followed by (0) is not to be
// relied on.
void print_trace_record(zaravi_workload_handle_type* h) {
  std::fputs("process instruction\n", stderr);
  std::fprintf(stderr, "Iaddress = %016llX (%d) VSID = %016llX (%d) RPN = %08llX (%d)\n", ull(zaravi_get_iaddr(h)),
               zaravi_is_iaddr_valid(h), ull(zaravi_get_iaddr_vsid(h)), zaravi_is_iaddr_vsid_valid(h),
               ull(zaravi_get_iaddr_rpn(h)), zaravi_is_iaddr_rpn_valid(h));
  const std::uint32_t iw = zaravi_get_iword(h);
  // The major opcode is the top six bits of the word: 0x7C642A14 >> 26 is 31.
  std::fprintf(stderr, "         Iword = %08X (%d) Major = %2d minor = %3d\n", iw, zaravi_is_iword_valid(h), iw >> 26,
               get_extended(iw));
  std::fprintf(stderr,
               "         Dlen=%8d (%d) Daddress = %016llX (%d) VSID = %016llX (%d) RPN = %08llX (%d)\n",
               zaravi_get_dlen(h), zaravi_is_dlen_valid(h), ull(zaravi_get_daddr(h)), zaravi_is_daddr_valid(h),
               ull(zaravi_get_daddr_vsid(h)), zaravi_is_daddr_vsid_valid(h), ull(zaravi_get_daddr_rpn(h)),
               zaravi_is_daddr_rpn_valid(h));
  std::fprintf(stderr, "         Next Iaddress = %016llX (%d) VSID = %016llX (%d) RPN = %08llX (%d)\n",
               ull(zaravi_get_next_iaddr(h)), zaravi_is_next_iaddr_valid(h), ull(zaravi_get_next_iaddr_vsid(h)),
               zaravi_is_next_iaddr_vsid_valid(h), ull(zaravi_get_next_iaddr_rpn(h)), zaravi_is_next_iaddr_rpn_valid(h));
  if (zaravi_is_branch_instruction(h)) {
    std::fprintf(stderr, "         Branch taken=%d absolute=%d link=%d\n", zaravi_is_branch_taken(h),
                 zaravi_is_branch_absolute(h), zaravi_is_branch_link(h));
    std::fprintf(stderr, "         BR Taken Addr = %016llX (%lld) VSID = %016llX (%lld) RPN = %08llX (%lld)\n",
                 ull(zaravi_get_br_taken_iaddr(h)), static_cast<long long>(zaravi_is_br_taken_iaddr_valid(h)),
                 ull(zaravi_get_br_taken_iaddr_vsid(h)), static_cast<long long>(zaravi_is_br_taken_iaddr_vsid_valid(h)),
                 ull(zaravi_get_br_taken_iaddr_rpn(h)), static_cast<long long>(zaravi_is_br_taken_iaddr_rpn_valid(h)));
    std::fprintf(stderr, "         BR Not Taken Addr = %016llX (%lld) VSID = %016llX (%lld) RPN = %08llX (%lld)\n",
                 ull(zaravi_get_br_not_taken_iaddr(h)), static_cast<long long>(zaravi_is_br_not_taken_iaddr_valid(h)),
                 ull(zaravi_get_br_not_taken_iaddr_vsid(h)),
                 static_cast<long long>(zaravi_is_br_not_taken_iaddr_vsid_valid(h)),
                 ull(zaravi_get_br_not_taken_iaddr_rpn(h)),
                 static_cast<long long>(zaravi_is_br_not_taken_iaddr_rpn_valid(h)));
  }
  // This still shows the VSID of an earlier instruction, because fill_instruction_page() runs
  // after this print.
  std::fprintf(stderr, "         last_valid_vsid = %016llX (%d)\n", ull(last_valid_vsid().value),
               last_valid_vsid().valid);
}

// The errors and the steps that run once are out of line ([[gnu::cold]]):
// the code of a read's usual way then spans fewer lines.
[[gnu::cold, gnu::noinline]] void report_count_mismatch(const instr_struct_type& head, const instr_struct_type* rec,
                                                        int i) {
  // Logs and goes on; hand_out() still delivers the record. The head's count is the one that ends
  // the expansion, so an iop that disagrees with it does not change how many are handed out.
  decode::Settings& s = decode::settings();
  std::snprintf(s.message, sizeof s.message,
                "[quillon] - ERROR: expansion mismatch! Instruction %d index=%d should be %d, is %d : %08llX %d/%d - "
                "%s image %08x\n",
                s.instruction_count, i, head.count, rec->count, ull(head.iaddr), rec->op_code, rec->ext_op,
                rec->mnemonic ? rec->mnemonic : "", rec->iword);
  log_error_msg(s.message);
}

[[gnu::cold, gnu::noinline]] void report_sequence_mismatch(const instr_struct_type& head, instr_struct_type* rec,
                                                           int i) {
  decode::Settings& s = decode::settings();
  std::snprintf(s.message, sizeof s.message,
                "[quillon] - ERROR: expansion sequence mismatch! Instruction %d index=%d should be %d : %08llX "
                "%d/%d - %s image %08x\n",
                s.instruction_count, rec->sequence, i, ull(head.iaddr), rec->op_code, rec->ext_op,
                rec->mnemonic ? rec->mnemonic : "", rec->iword);
  log_error_msg(s.message);
  // The mark travels with the record, so the caller can see a wrong sequence; a wrong count is
  // just logged.
  rec->flags |= rec_flag::kSequenceMismatch;
}

// Hands out the next iop of the expansion buffer.
int hand_out(instr_struct_type* rec) {
  // Expects g_issue_index to be at least 1 and the buffer to hold the expansion for which the
  // index was set.
  decode::Settings& s = decode::settings();
  const instr_struct_type* buffer = expansion_buffer();
  const int i = g_issue_index;
  // The copy comes before the checks because a sequence mismatch is flagged in the caller's
  // record; the buffer is not changed here.
  copy_record(*rec, buffer[i]);
  const instr_struct_type& head = buffer[0];
  if (head.count != rec->count) report_count_mismatch(head, rec, i);
  if (rec->sequence != i) report_sequence_mismatch(head, rec, i);
  // The >= also ends the expansion if the index were ever beyond the count, where a test for
  // equality would walk on through the buffer.
  g_issue_index = i >= head.count ? 0 : i + 1;
  // An iop counts as an instruction of its own, so an expansion into three adds 3.
  ++s.instruction_count;
  if (s.debug) print_record_lines(rec, false);
  return 0;
}

[[gnu::cold, gnu::noinline]] bool first_call(zaravi_workload_handle_type* handle, int flags, int* rc) {
  // On false, read_next() returns *rc at once and leaves the record untouched. The tables flag
  // then stays false, so the next call tries to read the tables again.
  decode::Settings& s = decode::settings();
  if (s.debug) {
    std::fputs("Hollet initialization\n", stderr);
    std::fprintf(stderr, "    Workload %s\n", zaravi_get_workload_name(handle));
    std::fprintf(stderr, "    Format %s\n", zaravi_get_workload_format_name(handle));
    std::fprintf(stderr, "    vector registers start at %d\n", 152);
  }
  *rc = read_arch_file(flags);
  debug_print("read_arch_file rc=%d\n", *rc);
  if (*rc != 0) {
    std::snprintf(s.message, sizeof s.message, "[quillon] - ERROR: Architecture Tables Not Initialized!\n");
    log_error_msg(s.message);
    return false;
  }
  s.tables_initialized = true;
  // The first record must be read with no iop waiting and no VSID remembered.
  g_issue_index = 0;
  last_valid_vsid() = {};
  vosk_initmap();
  return true;
}

template <bool Loud>
void print_page(const char* side, std::uint64_t size, std::uint64_t rpn) {
  // A 64-bit value is printed as two 32-bit halves: a size of 0x1000 shows as 00000000:00001000.
  loud_print("page_size:rpn %s %08X:%08X %08X:%08X\n", side, static_cast<unsigned>(size >> 32),
              static_cast<unsigned>(size), static_cast<unsigned>(rpn >> 32), static_cast<unsigned>(rpn));
}

// An instruction of a fixed data length moves no more bytes than that: a
// longer length in the record (a damaged length byte) would cross lines the
// instruction's own pieces never cover, and its load would wait for ever.
[[gnu::cold, gnu::noinline, noreturn]] void refuse_length(const zaravi_workload_handle_type* h,
                                                         const instr_struct_type* rec, std::int32_t own) {
  // If namedFailedDecompressor() returns true, the run ends with the same exit code but without
  // the message about a damaged trace.
  if (namedFailedDecompressor()) std::exit(1);
  std::fprintf(stderr,
               "ERROR: trace %s record %llu at byte offset %llu: %s (image %08X) moves %d data bytes, the record "
               "gives %d; the trace is damaged\n",
               h->name.c_str(), ull(h->r->record_number), ull(h->r->file_offset), rec->mnemonic, rec->iword, own,
               rec->dlen);
  std::exit(1);
}

void refuse_longer_than_its_instruction(const zaravi_workload_handle_type* h, const instr_struct_type* rec) {
  // A looked-up length of 0 or less sets no limit, so such a record goes unchecked. With an own
  // length of 4, a record length of 2 or 4 passes and 8 ends the run.
  const std::int32_t own = opc_iword_dlength(rec->iword);
  if (own > 0 && rec->dlen > own) refuse_length(h, rec, own);
}

// Must run after decode_this(), since it reads the record's ext_op and mnemonic, which read_next()
// does not set itself. Apart from the length, which is looked up from the word when the trace has
// none, a field without valid trace data keeps the 0 from clear_scalars().
template <bool Loud>
void fill_data(zaravi_workload_handle_type* h, instr_struct_type* rec) {
  const int itype = zaravi_get_itype<Loud>(h);
  // The lower group of bits wins: a type of 0x110 gives access 1 and 0x100 gives 2. With neither
  // group set, access stays 0.
  if (itype & 0xF0)
    rec->access = 1;
  else if (itype & 0xF00)
    rec->access = 2;
  if (zaravi_is_daddr_valid<Loud>(h)) {
    rec->daddr = zaravi_get_daddr<Loud>(h);
    if (zaravi_is_daddr_vsid_valid<Loud>(h)) rec->daddr_vsid = zaravi_get_daddr_vsid<Loud>(h);
  } else if ((itype & 0x1FF0) || itype == 0x1000) {
    // The type calls for a data address but the trace has none. daddr stays 0, and the flag is
    // what tells this from a real address of 0.
    rec->flags |= rec_flag::kDataNotAvail;
    loud_print("set INSTR_DATA_NOT_AVAIL mem=%d cache=%d\n", (itype & 0x1FF0) ? 1 : 0, itype == 0x1000 ? 1 : 0);
  }
  if (zaravi_is_dlen_valid<Loud>(h)) {
    rec->dlen = zaravi_get_dlen<Loud>(h);
    loud_print("Mnemonic = %s, from trace bytes = %d\n", rec->mnemonic, rec->dlen);
    // Lengths from the trace are the ones to check; the other branch takes its length from the
    // same lookup that sets the limit.
    refuse_longer_than_its_instruction(h, rec);
  } else {
    rec->dlen = opc_iword_dlength(rec->iword);
    // A negative lookup result becomes 0 before the next test, so that it can still be replaced by
    // 12 there.
    if (rec->dlen < 0) {
      rec->dlen = 0;
      loud_print("2 saw bytes of %d for %s\n", rec->dlen, rec->mnemonic);
    }
    // Four extended opcodes of major 31 get a length of 12 in place of 0: 31/533 with a lookup of
    // 0 or -1 ends at 12, while other instructions keep the 0.
    if (rec->dlen == 0 && rec->op_code == 31 &&
        (rec->ext_op == 533 || rec->ext_op == 565 || rec->ext_op == 661 || rec->ext_op == 693))
      rec->dlen = 12;
    loud_print("Mnemonic = %s, from opc   bytes = %d\n", rec->mnemonic, rec->dlen);
  }
  if (zaravi_is_dval_valid<Loud>(h)) {
    std::uint64_t v = 0;
    const std::uint8_t* bytes = zaravi_get_dval(h);
    // The loop starts at byte 7, which makes the last byte the most significant one. Eight bytes
    // are read whatever the data length is.
    for (int i = 7; i >= 0; --i) v = v << 8 | bytes[i];
    const std::uint64_t low = v & 0xFFFFFFFFu;
    // With another length, such as 1 or 12, the traced value is dropped: dval stays 0 and
    // kDvalValid stays clear.
    if (rec->dlen == 4 || rec->dlen == 8 || rec->dlen == 2) {
      rec->flags |= rec_flag::kDvalValid;
      // The bytes 11 22 33 44 55 66 77 88 make v = 0x8877665544332211. Length 8 keeps all of it,
      // length 4 gives 0x44332211, and length 2 gives 0x4433, the upper half of the low word.
      rec->dval = rec->dlen == 8 ? v : rec->dlen == 4 ? low : low >> 16;
    }
  }
  // Page size and page number count as a pair, so one without the other is treated as invalid.
  // Both getters run even then, because they are plain arguments of the call.
  if (take_page(zaravi_is_daddr_page_size_valid<Loud>(h) && zaravi_is_daddr_rpn_valid<Loud>(h),
                zaravi_get_daddr_page_size<Loud>(h), zaravi_get_daddr_rpn<Loud>(h), rec, &rec->daddr_page_size,
                &rec->daddr_rpn, rec_flag::kDaddrPageValid))
    print_page<Loud>("d", rec->daddr_page_size, rec->daddr_rpn);
  else
    loud_print("page_size d INVALID\n");
}

template <bool Loud>
void fill_instruction_page(zaravi_workload_handle_type* h, instr_struct_type* rec) {
  rec->iaddr = zaravi_get_iaddr<Loud>(h);
  // Without a valid VSID the field stays 0, to be derived from the address in read_next(), and
  // last_valid_vsid() keeps the value of an earlier instruction.
  if (zaravi_is_iaddr_vsid_valid<Loud>(h)) {
    rec->iaddr_vsid = zaravi_get_iaddr_vsid<Loud>(h);
    last_valid_vsid() = {rec->iaddr_vsid, 1};
  }
  if (take_instruction_page<Loud>(h, rec))
    print_page<Loud>("i", rec->iaddr_page_size, rec->iaddr_rpn);
  else
    loud_print("page_size 1 INVALID\n");
}

// The XER record flags of an instruction word, from its usage vectors. They
// depend on the word alone, so the words a trace repeats are looked up in a
// small table rather than computed again.
std::uint32_t xer_flags_of(std::uint32_t iword) {
  // Entry: the word in the low half, its flags (with a mark that the entry is
  // used) in the high half.
  constexpr std::uint64_t kUsed = 1;
  // Static storage starts as zeros. Without the mark an untouched entry would look like a stored
  // answer for the word 0.
  static std::uint64_t known[1024];
  // The product wraps at 32 bits and the shift keeps its top ten, which gives an index from 0 to
  // 1023; the word 0x60000000 lands in entry 384. Two words that share an entry overwrite each
  // other, which costs time but not correctness, since the full word is compared.
  std::uint64_t& k = known[(iword * 2654435761u) >> 22];
  // The mark sits in bit 0 of the flags half and is removed here, so none of the three XER flags
  // may be bit 0 of the record flags.
  if ((k >> 32 & kUsed) && static_cast<std::uint32_t>(k) == iword) return static_cast<std::uint32_t>(k >> 32) & ~kUsed;
  std::uint32_t use[7], set[7];
  opc_usevecs(iword, use);
  opc_setvecs(iword, set);
  std::uint32_t flags = 0;
  // Word 4 of the two vectors decides. Bit 0x8 means carry written in the set vector and carry
  // read in the use vector, so a word with both gets both flags.
  if (set[4] & 0x6) flags |= rec_flag::kXerSoOvWritten;
  if (set[4] & 0x8) flags |= rec_flag::kXerCaWritten;
  if (use[4] & 0x8) flags |= rec_flag::kXerCaRead;
  k = static_cast<std::uint64_t>(flags | kUsed) << 32 | iword;
  return flags;
}

template <bool Loud>
void xer_flags(instr_struct_type* rec) {
  // ORed in, so the flags from decoding and from fill_data() survive.
  rec->flags |= xer_flags_of(rec->iword);
  loud_print("     Num Source = %d\n", rec->num_sources);
  loud_print("     Num Dest   = %d\n", rec->num_dests);
}

// An illegal instruction, handed out as a no-op.
template <bool Loud>
[[gnu::cold, gnu::noinline]] void replace_illegal(instr_struct_type* rec) {
  // Clears the flag, so the caller cannot tell from it that the traced word was illegal. op_code,
  // ext_op and the mnemonic are not changed here.
  decode::Settings& s = decode::settings();
  rec->flags &= ~rec_flag::kIllegal;
  // This is the Power no-op, ori 0,0,0. Register 0 is listed below as its one source and one
  // destination to match.
  rec->iword = 0x60000000;
  rec->iclass = cls::kFxu;
  rec->sources[0] = rec->dests[0] = 0;
  rec->num_sources = rec->num_dests = 1;
  if (Loud && s.debug) {
    std::snprintf(s.message, sizeof s.message, "        ILLEGAL Instruction detected!\n");
    log_error_msg(s.message);
  }
}

// The record of a traced instruction, handed out as it is.
// A no-op form keeps the name "nop_ori" that the fix-up gave it.
template <bool Loud>
int hand_out_whole(zaravi_workload_handle_type* handle, instr_struct_type* rec, const DecodeEntry& e, bool noop,
                   int rc) {
  // Reached when the caller did not ask for expansion, when the instruction is neither microcoded
  // nor cracked, or when its expansion came out empty.
  decode::Settings& s = decode::settings();
  if (zaravi_is_regtrace_present<Loud>(handle)) assign_reg_values(handle, rec);
  // The record borrows the entry's string and does not own it, so the name is good only while the
  // decode entry lives unchanged.
  if (!noop) rec->mnemonic = e.arch_name.c_str();
  // For a microcoded instruction the iop name wins, even over the name of a no-op form.
  if (rec->flags & rec_flag::kMicrocoded) {
    rec->mnemonic = e.iop_name.c_str();
  } else if (!(rec->flags & rec_flag::kCracked)) {
    // Narrows a mixed class to one for the load/store side: kFxu with kLsu becomes kLsu, and kFpu
    // with kLsu becomes kFpu with kLoad. Microcoded and cracked instructions keep their class as
    // decoded.
    if ((rec->iclass & cls::kFxu) && (rec->iclass & cls::kLsu)) rec->iclass &= ~cls::kFxu;
    if ((rec->iclass & cls::kFpu) && (rec->iclass & cls::kLsu)) rec->iclass = (rec->iclass & ~cls::kLsu) | cls::kLoad;
  }
  ++s.instruction_count;
  if (rec->flags & rec_flag::kIllegal) replace_illegal<Loud>(rec);
  return rc;
}

// An instruction address off a word boundary: named, and moved down to the
// word if the settings ask.
[[gnu::cold, gnu::noinline]] void fix_odd_address(instr_struct_type* rec, int result) {
  // Reports in quiet reads too. With fix_odd_addr set, 0x10000006 becomes 0x10000004; without it
  // the address goes out as it came.
  decode::Settings& s = decode::settings();
  std::fprintf(stderr, "odd instruction address %016llX at %d\n", ull(rec->iaddr), s.instruction_count);
  std::fprintf(stderr, "Leaving QUILLON RCC= %d instruction=%d\n", result, s.instruction_count);
  print_record_lines(rec, true);
  if (rec->mnemonic) std::fprintf(stderr, "        mnemonic = %s\n", rec->mnemonic);
  std::snprintf(s.message, sizeof s.message, "Fixed addr\n");
  log_error_msg(s.message);
  if (s.fix_odd_addr) rec->iaddr &= ~std::uint64_t{3};
}

template <bool Loud>
int finish(instr_struct_type* rec, int result) {
  // Returns the result unchanged. The first iop of an expansion passes here twice, in the nested
  // next_instruction() and again in the outer read, so with debug on its leaving lines appear
  // twice.
  decode::Settings& s = decode::settings();
  if (rec->iaddr & 3) [[unlikely]]
    fix_odd_address(rec, result);
  if (Loud && s.debug) {
    std::fprintf(stderr, "Leaving QUILLON RCC= %d instruction=%d\n", result, s.instruction_count);
    print_record_lines(rec, true);
    if (rec->mnemonic) std::fprintf(stderr, "        mnemonic = %s\n", rec->mnemonic);
  }
  return result;
}

[[gnu::cold, gnu::noinline, noreturn]] void stop_on_format_error(const zaravi_workload_handle_type* handle, int rc) {
  // Called for a read result other than 0 or 1. As it does not return, the rest of read_next() can
  // count on rc being 0.
  std::fprintf(stderr, "[quillon] - ERROR: trace format error in %s (result %d), stopping the run.\n",
               handle->name.c_str(), rc);
  std::exit(1);
}

// A call's read; quiet (Loud false) when both debug switches are off, which
// no step of a read changes: its debug tests are left out.
template <bool Loud>
int read_next(zaravi_workload_handle_type* handle, instr_struct_type* rec, int flags, int trace) {
  decode::Settings& s = decode::settings();
  // Loud alone is not enough for these prints, since the zaravi debug switch also selects the loud
  // read while s.debug is off.
  if (Loud && s.debug) {
    std::fprintf(stderr, "Hollet entered with flags=%X\n", static_cast<unsigned>(flags));
    std::fprintf(stderr, "Table initialized flag=%d\n", s.tables_initialized ? 1 : 0);
    std::fprintf(stderr, "Issue Index=%d orvo_mode %d\n", g_issue_index, s.orvo_mode ? 1 : 0);
    std::fprintf(stderr, "    Workload %s\n", zaravi_get_workload_name(handle));
    std::fprintf(stderr, "    Format %s\n", zaravi_get_workload_format_name(handle));
  }
  if (!s.tables_initialized) {
    int rc = 0;
    if (!first_call(handle, flags, &rc)) return rc;
  }
  // Passing the flag turns tags on, but leaving it out does not turn them off; in this function
  // only the orvo branch below can clear tag_active.
  if (flags & adapter_flag::kTagsActive) s.tag_active = true;
  // Waiting iops go out before the trace is touched, so the handle stays on the instruction they
  // came from. A call without kExpand passes this by and reads the trace.
  if ((flags & adapter_flag::kExpand) && g_issue_index > 0) return finish<Loud>(rec, hand_out(rec));

  clear_scalars(rec);
  loud_print("Calling zaravi_get_next_instruction()\n");
  const int rc = zaravi_get_next_instruction(handle);
  // The range check needs the address of the instruction just read, so it cannot come before the
  // read. The flags it returns replace the caller's for decoding and expansion, and tag_active
  // follows them in both directions.
  if (s.orvo_mode) {
    flags = static_cast<int>(check_orvo_range(zaravi_get_iaddr<Loud>(handle), static_cast<std::uint32_t>(flags)));
    s.tag_active = flags & adapter_flag::kTagsActive;
  }
  loud_print("zaravi_get_next_instruction() rc=%d TA %d\n", rc, s.tag_active ? 1 : 0);
  // The end of the trace is not counted as an instruction. The record goes out with its scalars
  // cleared and this one flag set.
  if (rc == 1) {
    rec->flags |= rec_flag::kEndOfTrace;
    loud_print("[QUILLON] End of Trace!\n");
    return finish<Loud>(rec, 1);
  }
  if (rc != 0) stop_on_format_error(handle, rc);
  if (Loud && s.debug) print_trace_record(handle);

  // The word and its major opcode must be in the record before decode_this() is called on it.
  rec->iword = zaravi_get_iword<Loud>(handle);
  rec->op_code = static_cast<std::int32_t>(rec->iword >> 26);
  const DecodeEntry& e = *decode_this(rec, flags);
  fill_data<Loud>(handle, rec);
  // For these entries the register lists and their counts are asked from the trace reader.
  if (e.flags & form::kTraceRegs) {
    zaravi_get_instruction_uses(handle, &rec->num_sources, rec->sources);
    zaravi_get_instruction_sets(handle, &rec->num_dests, rec->dests);
  }
  xer_flags<Loud>(rec);
  fill_instruction_page<Loud>(handle, rec);
  fix_branch<Loud>(handle, rec);
  fix_special_opcodes<Loud>(handle, rec, e);
  // A VSID of 0 counts as unknown and is replaced by the number of the 256 MB segment: address
  // 0x30001000 gives 3. This follows the branch and special-opcode fix-ups, to work on the
  // addresses they leave, and precedes the expansion, which is given this record.
  if (rec->iaddr_vsid == 0) rec->iaddr_vsid = rec->iaddr >> 28;
  if (rec->daddr_vsid == 0) rec->daddr_vsid = rec->daddr >> 28;
  if (rec->target_vsid == 0) rec->target_vsid = rec->target_addr >> 28;
  loud_print("fixing vsids for zaravi\n");
  loud_print("     Num Source = %d\n", rec->num_sources);
  loud_print("     Num Dest   = %d\n", rec->num_dests);
  loud_print("      Flags = %08X Class = %08X \n", rec->flags, rec->iclass);
  fix_by_name(rec, e);
  // Kept for hand_out_whole(), which would otherwise overwrite the name of a no-op form.
  const bool noop = fix_noop_forms<Loud>(handle, rec);

  if ((flags & adapter_flag::kExpand) && (rec->flags & (rec_flag::kMicrocoded | rec_flag::kCracked))) {
    instr_struct_type* buffer = expansion_buffer();
    // If both flags are set, the instruction is treated as microcoded.
    if (rec->flags & rec_flag::kMicrocoded) {
      rec->mnemonic = e.iop_name.c_str();
      loud_print("     Expanding to Microcode\n");
      loud_print("Milli %d/%d = %s ", rec->op_code, rec->ext_op, rec->mnemonic);
      old_millicode(buffer, rec, s.tag_active);
    } else {
      loud_print("     Expanding to Crack\n");
      old_crack(buffer, rec, s.tag_active);
    }
    if (buffer[0].count > 0) {
      // Covers entries 1 to count, the last included. The values have to be attached now, because
      // later calls just copy the entries and do not look at the trace again.
      if (zaravi_is_regtrace_present<Loud>(handle))
        for (int k = 1; k <= buffer[0].count; ++k) assign_reg_values(handle, &buffer[k]);
      // With the index at 1, the nested call takes the hand-out path near the top of read_next()
      // and delivers the first iop. It can do so because the flags passed on are the ones just
      // tested for kExpand.
      g_issue_index = 1;
      return finish<Loud>(rec, next_instruction(handle, rec, flags, trace));
    }
    // An expansion without iops (no list, as of a string load whose first
    // load would take its base register) hands out the instruction as it is,
    // as the one iop of its instruction: numbered 0 of 0 it opened no
    // instruction and closed the one before a second time.
    rec->sequence = rec->count = 1;
  }
  return finish<Loud>(rec, hand_out_whole<Loud>(handle, rec, e, noop, rc));
}

// A read with the debug prints, apart from the quiet read's code.
[[gnu::cold, gnu::noinline]] int read_loudly(zaravi_workload_handle_type* handle, instr_struct_type* rec, int flags,
                                             int trace) {
  return read_next<true>(handle, rec, flags, trace);
}

}  // namespace

int next_instruction(zaravi_workload_handle_type* handle, instr_struct_type* rec, int flags, int trace) {
  decode::Settings& s = decode::settings();
  // The switch is on for this call only; an expansion's call runs inside
  // another and gives it back.
  const bool outer = s.debug;
  // The sign bit of the flags is the debug switch: a value whose bit pattern is 0x80000001 is
  // negative and asks for the prints.
  s.debug = flags < 0;
  // The zaravi switch selects the loud code as well, but leaves s.debug off.
  const int rc = s.debug || zaravi_switches().debug ? read_loudly(handle, rec, flags, trace)
                                                    : read_next<false>(handle, rec, flags, trace);
  s.debug = outer;
  return rc;
}

// Needs the record's register lists and counts to be filled and the handle to be still on the
// traced instruction. A value at index j belongs to the register at index j of the list, and its
// valid mark stays 0 when the trace has no value for it.
void assign_reg_values(zaravi_workload_handle_type* handle, instr_struct_type* rec) {
  note_traced_values();
  // clear_scalars() does not touch these arrays, so a reused record would otherwise keep values of
  // an earlier instruction.
  std::memset(rec->source_values, 0, sizeof rec->source_values);
  std::memset(rec->source_valid, 0, sizeof rec->source_valid);
  std::memset(rec->dest_values, 0, sizeof rec->dest_values);
  std::memset(rec->dest_valid, 0, sizeof rec->dest_valid);
  // The trace's value of each general register in the list (the last match wins).
  auto attach = [handle](const std::int32_t* regs, int n, int traced, int (*number)(zaravi_workload_handle_type*, int),
                         std::uint64_t (*value)(zaravi_workload_handle_type*, int), std::int32_t* valid,
                         std::uint64_t* values) {
    for (int j = 0; j < n; ++j) {
      // Numbers from 100 up stand for registers other than the general ones, as build_lists()
      // numbers them. In a source list of 3 and 103, only the 3 can get a value.
      if (regs[j] >= 100) continue;
      for (int k = 0; k < traced; ++k)
        if (number(handle, k) == regs[j]) {
          valid[j] = 1;
          values[j] = value(handle, k);
        }
    }
  };
  attach(rec->sources, rec->num_sources, zaravi_get_num_gprs_read(handle), zaravi_get_gpr_read_num,
         zaravi_get_gpr_read_value, rec->source_valid, rec->source_values);
  attach(rec->dests, rec->num_dests, zaravi_get_num_gprs_written(handle), zaravi_get_gpr_written_num,
         zaravi_get_gpr_written_value, rec->dest_valid, rec->dest_values);

}
