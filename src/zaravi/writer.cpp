/*
 * Turns an in-memory record or file header into trace bytes and sends them to a descriptor slot.
 * ZARAVI_FwriteRecord settles the flags first, because they decide which fields follow, then
 * checks the format's rules and writes the fields in file order; a record that carries a file
 * header goes to ZARAVI_FwriteFileHeader instead. The slot holds what must survive between calls:
 * record count, offset, last carried byte and whether a header was written. Both functions adjust
 * the caller's structure, and a broken rule ends the program rather than giving an error result.
 */
#include <cstdlib>

#include "src/zaravi/slots.hpp"
#include "src/zaravi/stream_io.hpp"
#include "src/zaravi/zaravi.hpp"

namespace {

[[noreturn]] void broken_rule(const char* rule) {
  std::fprintf(stderr, "ZARAVI FATAL ERROR: record to write breaks the format: %s\n", rule);
  std::exit(kZaraviFatalStatus);
}

// The format's rules that a record handed to the writer must keep.
void check_record_rules(const ZARAVI_RECORD& rec) {
  const ZARAVI_CONTROL& c = rec.header.control;
  if (c.secondary_extender_present) broken_rule("a secondary extender word is not supported");
  if (c.iar_change_present && !(c.node_present && c.next_instruction_EA_present))
    broken_rule("a taken branch needs a node and a next instruction address");
  if (c.data_present && !c.length_present) broken_rule("data without a length");
  if (c.termination_present && rec.termination_code == 0) broken_rule("a termination code of 0");
  if (c.node_present && !c.termination_present && !c.next_instruction_EA_present)
    broken_rule("a branch point without termination needs a next instruction address");
  if ((c.data_VSID_present || c.data_RPN_present) && !c.data_address_present)
    broken_rule("a data translation without a data address");
  if ((c.next_instruction_VSID_present || c.next_instruction_RPN_present) && !c.next_instruction_EA_present)
    broken_rule("a next instruction translation without its address");
  if (c.node_present && rec.node >= ZARAVI_MAX_NODES) broken_rule("a node number above 63");
  if (c.termination_present && rec.termination_node >= ZARAVI_MAX_NODES)
    broken_rule("a termination node number above 63");
// write_register_trace loops up to each count with no bound of its own, so this is what keeps it
// inside the arrays: 32 gprs_read entries pass, 33 stop the program.
#define ZARAVI_CHECK_COUNT(list, entry, capacity, number_bytes, level) \
  if (c.regtrace_present && rec.num_##list > capacity) broken_rule("more " #list " entries than the list holds");
  ZARAVI_REGISTER_LISTS(ZARAVI_CHECK_COUNT)
#undef ZARAVI_CHECK_COUNT
}

// A caller that sets _extender_present itself keeps it, even when no extender bit is set. The low
// four bits of the packed word do not count by themselves; the file header and secondary extender
// flags are asked for by name.
bool extender_needed(const ZARAVI_CONTROL& c) {
  return (zaravi_flags::pack_extender(c) & 0xFFF0) != 0 || c.file_header_present || c.secondary_extender_present ||
         c._extender_present;
}

// Lists with one-byte numbers keep only the low byte of the number, so their register numbers must
// stay below 256.
void write_entry(const ZARAVI_REG& entry, int number_bytes, ZARAVI_FDESCR slot) {
  if (number_bytes == 1)
    write_value(static_cast<std::uint8_t>(entry.number), slot);
  else
    write_value(entry.number, slot);
  write_value(entry.value, slot);
}

// The unnamed parameter is there so that one macro can call either overload; a vector register
// number goes out in two bytes in any case.
void write_entry(const ZARAVI_VREG& entry, int, ZARAVI_FDESCR slot) {
  write_value(entry.number, slot);
  write_value(entry.low, slot);
  write_value(entry.high, slot);
}

// Always the ten-count form of major version 5.
void write_register_trace(const ZARAVI_RECORD& rec, ZARAVI_FDESCR slot) {
// All ten counts precede the first entry, and an empty list still writes its 0. With a single
// gprs_read entry the output is the counts 1, 0, 0 and so on, then that entry's number and value.
#define ZARAVI_WRITE_COUNT(list, entry, capacity, number_bytes, level) write_value(rec.num_##list, slot);
  ZARAVI_REGISTER_LISTS(ZARAVI_WRITE_COUNT)
#undef ZARAVI_WRITE_COUNT
#define ZARAVI_WRITE_ENTRIES(list, entry, capacity, number_bytes, level) \
  for (unsigned i = 0; i < rec.num_##list; ++i) write_entry(rec.list[i], number_bytes, slot);
  ZARAVI_REGISTER_LISTS(ZARAVI_WRITE_ENTRIES)
#undef ZARAVI_WRITE_ENTRIES
}

}  // namespace

int ZARAVI_FwriteRecord(ZARAVI_FDESCR slot, ZARAVI_RECORD* rec) {
  ZaraviSlot& s = zaravi_slot(slot);
  ZARAVI_CONTROL& c = rec->header.control;
  // Records are numbered before the header branch below, so a file header passed in as a record is
  // counted too, while a direct call to ZARAVI_FwriteFileHeader leaves the count alone.
  rec->record_number = ++s.records;
  rec->file_offset = s.offset;
  if (c.length_present) {
    if (rec->length > ZARAVI_MAX_WRITE_LENGTH) {
      std::fprintf(stderr, "ERROR: maximum value of length field is %u\n", ZARAVI_MAX_WRITE_LENGTH);
      std::exit(kZaraviFatalStatus);
    }
    // The length field is a single byte, so the ninth bit travels in the flags: 300 becomes
    // length_msb 1 and a byte of 44, and 511 becomes 1 and 255, the largest pair.
    c.length_msb = rec->length >= 256;
    // A length of 0 is written as no length at all. The data flag has to go with it, or the rule
    // that data needs a length would stop the program.
    if (rec->length == 0) {
      c.length_present = 0;
      c.data_present = 0;
    }
  }
  c._extender_present = extender_needed(c);
  // A carried byte equal to the one the slot already holds is left out. The flag must be cleared
  // before the flags are packed, otherwise they would announce a byte that is not written.
  if (c.carried_byte_present && rec->carried_byte == s.carried_byte) c.carried_byte_present = 0;
  // A file header record leaves here without the rule checks, and none of the record's other
  // fields is written.
  if (c._extender_present && c.file_header_present) return ZARAVI_FwriteFileHeader(slot, rec->file_header);
  check_record_rules(*rec);
  c._reserved_13 = 0;
  c._reserved_14 = 0;
  c._reserved_12_13 = 0;

  // From here on the order is the format itself: the fields carry no tags, so a reader finds each
  // one only from the flags and its place.
  write_value(rec->header.instruction, slot);
  WRITE_STREAM_CTRL_WORK(zaravi_flags::pack_control(c), slot);
  if (c._extender_present) WRITE_STREAM_CTRL_WORK(zaravi_flags::pack_extender(c), slot);
  if (c.node_present) write_value(rec->node, slot);
  if (c.termination_present) {
    write_value(rec->termination_node, slot);
    write_value(rec->termination_code, slot);
  }
  if (c.carried_byte_present) {
    write_value(rec->carried_byte, slot);
    s.carried_byte = rec->carried_byte;
  }
  if (c.data_address_present) write_value(rec->data_address, slot);
  if (c.data_VSID_present) write_value(rec->data_VSID, slot);
  if (c.data_RPN_present) write_value(rec->data_RPN, slot);
  if (c.length_present) write_value(static_cast<std::uint8_t>(rec->length), slot);
  // Uses the full length, not the byte just written, so for a length of 300 the data pointer must
  // lead to 300 readable bytes.
  if (c.data_present) WRITE_STREAM(rec->data, rec->length, slot);
  if (c.next_instruction_EA_present) write_value(rec->next_instruction_EA, slot);
  if (c.next_instruction_VSID_present) write_value(rec->next_instruction_VSID, slot);
  if (c.next_instruction_RPN_present) write_value(rec->next_instruction_RPN, slot);
  if (c.regtrace_present) write_register_trace(*rec, slot);
  if (c._extender_present) {
#define ZARAVI_WRITE_EXTENDER_FIELD(bit, field) \
  if (c.bit) write_value(rec->field, slot);
    ZARAVI_EXTENDER_FIELDS(ZARAVI_WRITE_EXTENDER_FIELD)
#undef ZARAVI_WRITE_EXTENDER_FIELD
  }
  return 0;
}

int ZARAVI_WriteRecord(ZARAVI_RECORD* rec) { return ZARAVI_FwriteRecord(0, rec); }

int ZARAVI_FwriteFileHeader(ZARAVI_FDESCR slot, ZARAVI_FILE_HDR* hdr) {
  ZaraviSlot& s = zaravi_slot(slot);
  // These bytes take the place of the opening words that ZARAVI_FwriteRecord writes for other
  // records.
  constexpr std::uint8_t kHeaderRecordStart[] = {0, 0, 0, 0, 0, 1, 0, 2};
  // Eight single bytes: no integer conversion.
  for (std::uint8_t byte : kHeaderRecordStart) WRITE_STREAM(&byte, 1, slot);
  // The first header written to a slot is made to carry the version; later ones carry it only when
  // the caller's flag asks for it.
  if (!s.header_written) {
    s.header_written = true;
    hdr->control.version_is_present = 1;
  }
  ZARAVI_HDR_FLAGS& f = hdr->control;
  // One trailing zero byte is dropped: "abc" with its terminator goes from 4 to 3. A comment that
  // is only a terminator falls to 0 and is refused below.
  if (f.comment_is_present && hdr->comment_length > 0 && hdr->comment[hdr->comment_length - 1] == 0)
    --hdr->comment_length;
  if (f.comment_is_present && hdr->comment_length == 0) {
    std::fprintf(stderr, "ZARAVI FATAL ERROR: file header to write has an empty comment\n");
    std::exit(kZaraviFatalStatus);
  }
  WRITE_STREAM_CTRL_WORK(zaravi_flags::pack_header(f), slot);
  if (f.aux_word_is_present) write_value(hdr->aux_word, slot);
  // The library's own version is written, whatever hdr->version holds.
  if (f.version_is_present) write_value(ZARAVI_VERSION, slot);
  if (f.iar_is_present) write_value(hdr->iar, slot);
  if (f.iar_vsid_is_present) write_value(hdr->iar_vsid, slot);
  if (f.iar_rpn_is_present) write_value(hdr->iar_rpn, slot);
  if (f.aux_value1_is_present) write_value(hdr->aux_value1, slot);
  if (f.aux_value2_is_present) write_value(hdr->aux_value2, slot);
  if (f.persistent_data_is_present) {
    write_value(hdr->persistent_index, slot);
    // The caller's size is overwritten with 8, the width in bytes of persistent_value.
    hdr->persistent_size = 8;
    write_value(hdr->persistent_size, slot);
    if (!f.comment_is_present && !f.app_spec_data_is_present) write_value(hdr->persistent_value, slot);
  }
  if (f.comment_is_present) {
    write_value(hdr->comment_length, slot);
    WRITE_STREAM(hdr->comment, hdr->comment_length, slot);
  }
  if (f.app_spec_data_is_present) {
    write_value(hdr->app_spec_data_length, slot);
    WRITE_STREAM(hdr->app_spec_data, hdr->app_spec_data_length, slot);
  }
  return 0;
}

int ZARAVI_WriteFileHeader(ZARAVI_FILE_HDR* hdr) { return ZARAVI_FwriteFileHeader(0, hdr); }
