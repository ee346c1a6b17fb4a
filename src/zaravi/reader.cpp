/*
 * Reads a trace record by record from a slot's stream into the caller's ZARAVI_RECORD.
 * ZARAVI_FnextRecord takes the instruction word and the flag words, then the optional fields in
 * file order, checking them on the way. File headers branch off to read_file_header, which updates
 * the slot's version, address and persistent data; instruction records end in follow_path, which
 * fills in the record's own address and moves the slot's path on. The slot carries this state
 * between calls, so a stream's records have to be read in order.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "src/zaravi/slots.hpp"
#include "src/zaravi/stream_io.hpp"
#include "src/zaravi/uncompress.hpp"
#include "src/zaravi/zaravi.hpp"

namespace {

constexpr int kRead = 0;
// Stands for the clean end of the trace and also for a read that failed part-way.
constexpr int kEnd = 1;
constexpr int kFormatError = -1;

// A record that breaks the format: the rule it breaks, unless a decompressor
// that failed is the cause (then the trace is named as damaged instead).
[[gnu::format(printf, 1, 2)]] int format_error(const char* format, ...) {
  if (namedFailedDecompressor()) return kFormatError;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  return kFormatError;
}

// Reads a field; on failure prints the read-failure message.
#define ZARAVI_READ(buffer, count)                           \
  do {                                                       \
    if (READ_STREAM_WORK((buffer), (count), slot) != 0) {    \
      _ZARAVI_ReadError(__LINE__, slot);                     \
      return kEnd;                                           \
    }                                                        \
  } while (0)
// Leaves the calling function with kEnd on failure and needs a variable named slot in scope. The
// value's type sets how many bytes are taken.
#define ZARAVI_READ_VALUE(value) ZARAVI_READ(&(value), sizeof(value))

// The register lists a version's count block holds: 0 below major version 4,
// 1 for major version 4, 2 from major version 5.
int format_level(std::uint32_t version) {
  // The whole word is compared, so 0x04ffffff still gives 1 and 0x05000000 gives 2.
  if (version < 0x04000000) return 0;
  if (version < 0x05000000) return 1;
  return 2;
}

int read_entry(ZARAVI_REG& entry, int number_bytes, ZARAVI_FDESCR slot) {
  // A one-byte number goes through a local, because reading straight into entry.number would take
  // as many bytes as that member has.
  if (number_bytes == 1) {
    std::uint8_t number;
    ZARAVI_READ_VALUE(number);
    entry.number = number;
  } else {
    ZARAVI_READ_VALUE(entry.number);
  }
  ZARAVI_READ_VALUE(entry.value);
  return kRead;
}

int read_entry(ZARAVI_VREG& entry, int, ZARAVI_FDESCR slot) {
  ZARAVI_READ_VALUE(entry.number);
  ZARAVI_READ_VALUE(entry.low);
  ZARAVI_READ_VALUE(entry.high);
  return kRead;
}

// Appends the FPR and VR entries to the VSR list and the VSR entries of the
// file to the FPR or VR list, each list holding at most 3 entries.
void complete_register_views(std::uint8_t& num_fprs, ZARAVI_REG* fprs, std::uint8_t& num_vrs, ZARAVI_VREG* vrs,
                             std::uint8_t& num_vsrs, ZARAVI_VREG* vsrs) {
  constexpr unsigned kViewCapacity = 3;
  // The counts are taken before anything is appended, so entries added below are not converted
  // back and doubled. With FPR 1 and VSR 34 in the file, the VSR list ends as 34, 1, the FPR list
  // stays at 1, and the VR list gains 2.
  const unsigned file_vsrs = num_vsrs;
  const unsigned file_fprs = num_fprs;
  const unsigned file_vrs = num_vrs;
  // Entries that find the list full are dropped. An FPR fills the high half of its VSR, and the
  // low half is set to 0.
  for (unsigned i = 0; i < file_fprs && num_vsrs < kViewCapacity; ++i)
    vsrs[num_vsrs++] = ZARAVI_VREG{fprs[i].number, 0, fprs[i].value};
  for (unsigned i = 0; i < file_vrs && num_vsrs < kViewCapacity; ++i)
    vsrs[num_vsrs++] = ZARAVI_VREG{static_cast<std::uint16_t>(vrs[i].number + 32), vrs[i].low, vrs[i].high};
  for (unsigned i = 0; i < file_vsrs; ++i) {
    const ZARAVI_VREG& vsr = vsrs[i];
    if (vsr.number <= 31) {
      if (num_fprs < kViewCapacity) fprs[num_fprs++] = ZARAVI_REG{vsr.number, vsr.high};
    } else if (num_vrs < kViewCapacity) {
      vrs[num_vrs++] = ZARAVI_VREG{static_cast<std::uint16_t>(vsr.number - 32), vsr.low, vsr.high};
    }
  }
}

// Reads the register lists in two passes: first the block of counts, then the entries of each list
// in the same order. A list newer than the trace's version has no count in the file, so its count
// stays 0 and no entry is read for it.
int read_register_trace(ZARAVI_FDESCR slot, ZARAVI_RECORD* rec) {
  const int level = format_level(zaravi_slot(slot).version);
#define ZARAVI_READ_COUNT(list, entry, capacity, number_bytes, list_level)                                  \
  rec->num_##list = 0;                                                                                      \
  if (list_level <= level) ZARAVI_READ_VALUE(rec->num_##list);                                              \
  if (rec->num_##list > capacity)                                                                           \
    return format_error("ZARAVI FATAL ERROR: %u " #list " entries exceed the capacity of %d\n",             \
                        static_cast<unsigned>(rec->num_##list), capacity);
  ZARAVI_REGISTER_LISTS(ZARAVI_READ_COUNT)
#undef ZARAVI_READ_COUNT
#define ZARAVI_READ_ENTRIES(list, entry, capacity, number_bytes, list_level) \
  for (unsigned i = 0; i < rec->num_##list; ++i)                            \
    if (int result = read_entry(rec->list[i], number_bytes, slot); result != kRead) return result;
  ZARAVI_REGISTER_LISTS(ZARAVI_READ_ENTRIES)
#undef ZARAVI_READ_ENTRIES
  complete_register_views(rec->num_fprs_read, rec->fprs_read, rec->num_vrs_read, rec->vrs_read,
                          rec->num_vsrs_read, rec->vsrs_read);
  complete_register_views(rec->num_fprs_written, rec->fprs_written, rec->num_vrs_written, rec->vrs_written,
                          rec->num_vsrs_written, rec->vsrs_written);
  return kRead;
}

// Reads count bytes into a shared buffer, growing it only as the bytes arrive,
// so that a damaged length cannot claim memory the file does not back.
int read_block(std::vector<std::uint8_t>& buffer, std::size_t count, std::size_t reserve, ZARAVI_FDESCR slot) {
  // One step covers at most 65536 bytes: a count of 150000 is read as 65536, 65536 and 18928.
  constexpr std::size_t kChunk = 1 << 16;
  if (count == 2 || count == 4 || count == 8) {
    if (buffer.size() < count + reserve) buffer.resize(count + reserve);
    ZARAVI_READ(buffer.data(), count);
    return kRead;
  }
  for (std::size_t done = 0; done < count;) {
    std::size_t step = std::min(kChunk, count - done);
    if (buffer.size() < done + step + reserve) buffer.resize(done + step + reserve);
    ZARAVI_READ(buffer.data() + done, step);
    done += step;
  }
  // For a count of 0 the loop does not run, and this line alone provides the reserved bytes. The
  // buffer is never shrunk, so its size does not tell the current length.
  if (buffer.size() < count + reserve) buffer.resize(count + reserve);
  return kRead;
}

// `record` counts from 1, `offset` is where the record began. A header after
// the first record with a version above the reader's is most likely a
// damaged record, and is named so, with its place.
void check_version(std::uint32_t version, std::uint64_t record, std::uint64_t offset) {
  // Only the top byte, the major version, is compared, so a newer minor version passes.
  if ((version >> 24) <= ZARAVI_MAX_MAJOR_VERSION) return;
  bool go_on = std::getenv("ZARAVI_NO_ABORT_ON_VERSION") != nullptr;
  if (!go_on && namedFailedDecompressor()) std::exit(1);
  if (record > 1)
    std::fprintf(stderr,
                 "ZARAVI READER %s: damaged trace: record %llu at byte offset %llu reads as a file header of "
                 "version %x, above this reader's\n",
                 go_on ? "WARNING" : "FATAL ERROR", static_cast<unsigned long long>(record),
                 static_cast<unsigned long long>(offset), version);
  else
    std::fprintf(stderr, "ZARAVI READER %s: Reader is too old to read this trace.  Please upgrade\n",
                 go_on ? "WARNING" : "FATAL ERROR");
  std::fprintf(stderr, "Trace version is %x\n", version);
  std::fprintf(stderr, "Reader version is %x\n", ZARAVI_VERSION);
  if (!go_on) std::exit(kZaraviFatalStatus);
}

// Copies what later records depend on into the slot. The header struct and the text buffers are
// shared by all slots, so what rec points to holds good only until another header is read from any
// of them.
int read_file_header(ZARAVI_FDESCR slot, ZARAVI_RECORD* rec) {
  ZaraviSlot& s = zaravi_slot(slot);
  ZaraviSharedBuffers& shared = zaravi_shared();
  ZARAVI_FILE_HDR& hdr = shared.header;
  rec->file_header = &hdr;
  std::uint16_t word;
  if (READ_STREAM_CTRL_WORK(&word, slot) != 0) {
    _ZARAVI_ReadError(__LINE__, slot);
    return kEnd;
  }
  zaravi_flags::unpack_header(hdr.control, word);
  if (hdr.control.aux_word_is_present) ZARAVI_READ_VALUE(hdr.aux_word);
  if (hdr.control.version_is_present) {
    ZARAVI_READ_VALUE(hdr.version);
    // Kept in the slot because read_register_trace picks the register lists by it. A header
    // without a version leaves the earlier one in force.
    s.version = hdr.version;
    check_version(hdr.version, s.records, rec->file_offset);
  }
  if (hdr.control.iar_is_present) {
    ZARAVI_READ_VALUE(hdr.iar);
    s.current.address = hdr.iar;
  }
  if (hdr.control.iar_vsid_is_present) {
    ZARAVI_READ_VALUE(hdr.iar_vsid);
    std::memcpy(s.current.vsid, hdr.iar_vsid, sizeof hdr.iar_vsid);
    s.current.vsid_valid = true;
  }
  if (hdr.control.iar_rpn_is_present) {
    ZARAVI_READ_VALUE(hdr.iar_rpn);
    s.current.rpn = hdr.iar_rpn;
    s.current.rpn_valid = true;
  }
  if (hdr.control.aux_value1_is_present) ZARAVI_READ_VALUE(hdr.aux_value1);
  if (hdr.control.aux_value2_is_present) ZARAVI_READ_VALUE(hdr.aux_value2);
  // With a persistent index, a comment is that entry's tag and application data its description;
  // only a header with neither carries a value.
  const bool has_text = hdr.control.comment_is_present || hdr.control.app_spec_data_is_present;
  if (hdr.control.persistent_data_is_present) {
    ZARAVI_READ_VALUE(hdr.persistent_index);
    ZARAVI_READ_VALUE(hdr.persistent_size);
    if (!has_text) ZARAVI_READ_VALUE(hdr.persistent_value);
    // A value header may name the index that invalidates every value.
    const bool invalidates_all = !has_text && hdr.persistent_index == PD_INVALIDATE_ALL;
    if (hdr.persistent_index >= PD_COUNT && !invalidates_all)
      return format_error(
          "ZARAVI FATAL ERROR: damaged trace: record %llu at byte offset %llu names persistent-data index %u; the "
          "largest is %u\n",
          static_cast<unsigned long long>(s.records), static_cast<unsigned long long>(rec->file_offset),
          static_cast<unsigned>(hdr.persistent_index), PD_COUNT - 1);
  }
  if (hdr.control.comment_is_present) {
    ZARAVI_READ_VALUE(hdr.comment_length);
    if (hdr.comment_length == 0) return format_error("ZARAVI FATAL ERROR: file header comment length is 0\n");
    if (int result = read_block(shared.comment, hdr.comment_length, 1, slot); result != kRead) return result;
    hdr.comment = shared.comment.data();
    // Text without a closing zero gets one in the reserved byte, and the length then counts it:
    // the 3 bytes abc become length 4. At 65535 the length stays, since one more would not fit in
    // 16 bits, but the zero is still written.
    if (hdr.comment[hdr.comment_length - 1] != 0) {
      hdr.comment[hdr.comment_length] = 0;
      if (hdr.comment_length < UINT16_MAX) ++hdr.comment_length;
    }
  }
  if (hdr.control.app_spec_data_is_present) {
    ZARAVI_READ_VALUE(hdr.app_spec_data_length);
    if (int result = read_block(shared.app_spec_data, hdr.app_spec_data_length, 0, slot); result != kRead)
      return result;
    hdr.app_spec_data = shared.app_spec_data.data();
  }
  // The table is updated last, when the texts have been read in full, so a header cut short
  // changes no entry.
  if (hdr.control.persistent_data_is_present) {
    if (hdr.control.comment_is_present) s.persistent.update_tag(hdr.persistent_index, hdr.comment_length, hdr.comment);
    if (hdr.control.app_spec_data_is_present)
      s.persistent.update_descr(hdr.persistent_index, static_cast<std::uint16_t>(hdr.app_spec_data_length),
                                hdr.app_spec_data);
    if (!has_text) s.persistent.update_value(hdr.persistent_index, hdr.persistent_value);
  }
  rec->is_speculative = false;
  rec->iar_valid = false;
  rec->iar_vsid_valid = false;
  rec->iar_rpn_valid = false;
  if (s.speculative) return format_error("ZARAVI FATAL ERROR: found file header on a speculative path\n");
  return kRead;
}

// A page size is a power of two given by its exponent.
int check_page_size(bool present, std::uint8_t exponent) {
  // The largest exponent whose size still fits in 64 bits; 12, for instance, means 4096 bytes.
  constexpr unsigned kLargestExponent = 63;
  if (!present || exponent <= kLargestExponent) return kRead;
  return format_error("ZARAVI FATAL ERROR: page size 2^%u is out of range (max 2^%u)\n",
                      static_cast<unsigned>(exponent), kLargestExponent);
}

int check_node(std::uint8_t node) {
  // follow_path indexes the slot's nodes with this number, so it must stay below ZARAVI_MAX_NODES.
  if (node < ZARAVI_MAX_NODES) return kRead;
  return format_error("ZARAVI FATAL ERROR: node %u is out of range (max %d)\n", static_cast<unsigned>(node),
                      ZARAVI_MAX_NODES - 1);
}

// Copies the branch target into a path state. The fields are copied whether present or not, and an
// absent one may hold a leftover value, so the valid marks tell which can be used.
void save_next_instruction(ZaraviPathState& state, const ZARAVI_RECORD* rec) {
  const ZARAVI_CONTROL& c = rec->header.control;
  state.address = rec->next_instruction_EA;
  std::memcpy(state.vsid, rec->next_instruction_VSID, sizeof state.vsid);
  state.rpn = rec->next_instruction_RPN;
  state.page_size = rec->next_instruction_page_size;
  state.attribute = rec->next_instruction_attribute;
  state.vsid_valid = c.next_instruction_VSID_present;
  state.rpn_valid = c.next_instruction_RPN_present;
  state.page_size_valid = c.next_instruction_page_size_present;
  state.attribute_valid = c.next_instruction_attribute_present;
}

// Moves the slot's path past the record: branch points save or take the
// branch target, terminations resume a saved path.
void follow_path(ZaraviSlot& s, ZARAVI_RECORD* rec) {
  const ZARAVI_CONTROL& c = rec->header.control;
  // cur refers to s.current itself, so the record's own address has to be copied out before the
  // code below moves the path.
  const ZaraviPathState& cur = s.current;
  rec->iar = cur.address;
  std::memcpy(rec->iar_vsid, cur.vsid, sizeof rec->iar_vsid);
  rec->iar_rpn = cur.rpn;
  rec->iar_page_size = static_cast<std::uint8_t>(cur.page_size);
  rec->iar_attribute = static_cast<std::uint8_t>(cur.attribute);
  rec->iar_valid = true;
  rec->iar_vsid_valid = cur.vsid_valid;
  rec->iar_rpn_valid = cur.rpn_valid;
  rec->iar_page_size_valid = cur.page_size_valid;
  rec->iar_attribute_valid = cur.attribute_valid;

  // The not-taken page data is put in place before the fall-through state is saved or continued,
  // so both kinds of branch point see it.
  if (c.not_taken_RPN_present) {
    s.current.rpn = rec->not_taken_RPN;
    s.current.rpn_valid = true;
  }
  if (c.not_taken_page_size_present) {
    s.current.page_size = rec->not_taken_page_size;
    s.current.page_size_valid = true;
  }
  // A taken branch point keeps its target in the node while the trace goes on down the
  // fall-through path: at 0x1000 with target 0x2000, the node gets 0x2000 and the path goes to
  // 0x1004.
  if (c.node_present && c.iar_change_present) {
    save_next_instruction(s.nodes[rec->node], rec);
    s.current.address += 4;
  } else if (c.node_present) {
    // A not-taken one does the reverse: the node keeps 0x1004 and the path goes to the target, if
    // the record gives one.
    s.current.address += 4;
    s.nodes[rec->node] = s.current;
    if (c.next_instruction_EA_present) save_next_instruction(s.current, rec);
  } else {
    s.current.address += 4;
  }

  // Set before the slot's mark changes below, so a branch point on the correct path counts as
  // correct itself and speculation starts with the next record.
  rec->is_speculative = s.speculative;
  if (!s.speculative) rec->correct_path_number = ++s.correct_path;
  if (c.node_present) s.speculative = true;
  if (c.termination_present) {
    // The saved path resumes with the next record. Node 0 returns to the correct path, while
    // another node leaves the speculative mark as it is.
    s.current = s.nodes[rec->termination_node];
    if (rec->termination_node == 0) s.speculative = false;
  }
}

}  // namespace

// Returns 0 for an instruction record or a file header, 1 at the end or on a failed read, and -1
// for a broken format. Optional fields not in the record keep what rec held before, so look at the
// control flags first.
int ZARAVI_FnextRecord(ZARAVI_FDESCR slot, ZARAVI_RECORD* rec) {
  if (!zaravi_slot_in_range(slot) || zaravi_slot(slot).stream == nullptr) {
    std::fprintf(stderr, "ERROR: zaravi descriptor %d is not open\n", slot);
    return kEnd;
  }
  ZaraviSlot& s = zaravi_slot(slot);
  ZARAVI_CONTROL& c = rec->header.control;
  // Cleared first because not every record has an extender word, and its flags must read as 0 when
  // it is missing.
  c = ZARAVI_CONTROL{};
  rec->file_offset = s.offset;
  rec->record_number = ++s.records;
  rec->instruction_number = s.instructions;
  rec->correct_path_number = s.correct_path;
  rec->persistent_data = &s.persistent;

  if (!zaravi_take_head_word(s, rec->header.instruction)) [[unlikely]] {
    const int first = zaravi_next_byte(s);  // end of file here: the trace's clean end
    if (first == EOF) {
      if (std::ferror(s.stream)) _ZARAVI_ReadError(__LINE__, slot);
      return kEnd;
    }
    std::uint8_t rest[3];
    ZARAVI_READ(rest, sizeof rest);
    // The word is stored most significant byte first: 7c 08 02 a6 gives 0x7c0802a6.
    rec->header.instruction = static_cast<std::uint32_t>(first) << 24 | rest[0] << 16 | rest[1] << 8 | rest[2];
    s.offset += 1;
  }
  std::uint16_t word;
  if (READ_STREAM_CTRL_WORK(&word, slot) != 0) {
    _ZARAVI_ReadError(__LINE__, slot);
    return kEnd;
  }
  zaravi_flags::unpack_control(c, word);
  if (c._extender_present) {
    if (READ_STREAM_CTRL_WORK(&word, slot) != 0) {
      _ZARAVI_ReadError(__LINE__, slot);
      return kEnd;
    }
    zaravi_flags::unpack_extender(c, word);
    if (c.secondary_extender_present)
      return format_error("ZARAVI FATAL ERROR: a secondary extender word is not supported\n");
    // Returns before the instruction count is raised, so headers count as records but not as
    // instructions.
    if (c.file_header_present) return read_file_header(slot, rec);
  }
  rec->instruction_number = ++s.instructions;

  if (c._reserved_13) return format_error("ZARAVI FATAL ERROR: Reserved bit 13 in control is not zero\n");
  if (c._reserved_14) return format_error("ZARAVI FATAL ERROR: Reserved bit 14 in contorl is not zero\n");
  if (c.node_present) {
    ZARAVI_READ_VALUE(rec->node);
    if (check_node(rec->node) != kRead) return kFormatError;
  }
  if (c.termination_present) {
    ZARAVI_READ_VALUE(rec->termination_node);
    ZARAVI_READ_VALUE(rec->termination_code);
    if (check_node(rec->termination_node) != kRead) return kFormatError;
  }
  // A record without this byte inherits the last one read on the slot, and the flag is set so that
  // a caller finds it present in either case.
  if (c.carried_byte_present) {
    ZARAVI_READ_VALUE(rec->carried_byte);
    s.carried_byte = rec->carried_byte;
  } else {
    c.carried_byte_present = 1;
    rec->carried_byte = s.carried_byte;
  }
  if (c.data_address_present) ZARAVI_READ_VALUE(rec->data_address);
  if (c.data_VSID_present) ZARAVI_READ_VALUE(rec->data_VSID);
  if (c.data_RPN_present) ZARAVI_READ_VALUE(rec->data_RPN);
  if (c.length_present) {
    std::uint8_t low;
    ZARAVI_READ_VALUE(low);
    // length_msb from the extender word is the ninth bit: a low byte of 4 with it gives 260, and 0
    // with it gives 256. A plain 0 drops both the length and the data flag.
    rec->length = static_cast<std::uint16_t>(low + (c.length_msb ? 256 : 0));
    if (rec->length == 0) {
      c.length_present = 0;
      c.data_present = 0;
    }
  }
  if (c.data_present) {
    if (!c.length_present)
      return format_error("ZARAVI FATAL ERROR: data_present is true, but length_present is false\n");
    if (rec->length > ZARAVI_DATA_BUFFER)
      return format_error("ZARAVI FATAL ERROR: not enough buffer space for data %d > %d\n", rec->length,
                          ZARAVI_DATA_BUFFER);
    // The bytes live in the slot's buffer, so rec->data holds good only until a later record with
    // data is read from the same slot.
    ZARAVI_READ(s.data, rec->length);
    rec->data = s.data;
  }
  if (c.next_instruction_EA_present) ZARAVI_READ_VALUE(rec->next_instruction_EA);
  if (c.next_instruction_VSID_present) ZARAVI_READ_VALUE(rec->next_instruction_VSID);
  if (c.next_instruction_RPN_present) ZARAVI_READ_VALUE(rec->next_instruction_RPN);
  if (c.regtrace_present) {
    if (int result = read_register_trace(slot, rec); result != kRead) return result;
  }
  if (c._extender_present) {
#define ZARAVI_READ_EXTENDER_FIELD(bit, field) \
  if (c.bit) ZARAVI_READ_VALUE(rec->field);
    ZARAVI_EXTENDER_FIELDS(ZARAVI_READ_EXTENDER_FIELD)
#undef ZARAVI_READ_EXTENDER_FIELD
    if (c._reserved_12_13) return format_error("ZARAVI FATAL ERROR: Reserved bits 12-13 are not zero\n");
    if (check_page_size(c.next_instruction_page_size_present, rec->next_instruction_page_size) != kRead ||
        check_page_size(c.data_page_size_present, rec->data_page_size) != kRead ||
        check_page_size(c.not_taken_page_size_present, rec->not_taken_page_size) != kRead)
      return kFormatError;
  }
  // follow_path saves next_instruction_EA as the target without looking at its flag, so a leftover
  // value must be kept out here.
  if (c.node_present && c.iar_change_present && !c.next_instruction_EA_present)
    return format_error("ZARAVI FATAL ERROR: taken branch point without next instruction address\n");
  // Reached only after the checks above have passed, so a rejected record does not move the path.
  follow_path(s, rec);
  return kRead;
}

// ZARAVI_FnextRecord gives the same result for the end of the trace and for a failed read; this
// mark is for telling them apart. A slot out of range gives 0.
int ZARAVI_FreadFailed(ZARAVI_FDESCR slot) {
  return zaravi_slot_in_range(slot) && zaravi_slot(slot).read_failed ? 1 : 0;
}

// Skips file headers, which still take effect on the slot as they pass. The first instruction
// record, end or error stops the loop.
int ZARAVI_FnextInstructionRecord(ZARAVI_FDESCR slot, ZARAVI_RECORD* rec) {
  int result;
  do {
    result = ZARAVI_FnextRecord(slot, rec);
  } while (result == kRead && rec->header.control.file_header_present);
  return result;
}

int ZARAVI_NextInstructionRecord(ZARAVI_RECORD* rec) { return ZARAVI_FnextInstructionRecord(0, rec); }

int ZARAVI_NextRecord(ZARAVI_RECORD* rec) { return ZARAVI_FnextRecord(0, rec); }

// Replaces only the address of slot 0's path; the VSID, the RPN and their valid marks stay as they
// were. The pointer must not be null.
void ZARAVI_SetIAR(const std::uint64_t* iar) { zaravi_slot(0).current.address = *iar; }
