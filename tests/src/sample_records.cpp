/*
 * Builds a fixed list of file headers and instruction records that between them use the optional
 * fields of the trace format, and checks a record read back against the one written. Presence bits
 * in each record's control word say which fields count, so the comparison looks at a field only
 * when the written record has its bit set. The entries point into buffers of this file or of the
 * header builders, and the order of the list matters: carried bytes, addresses and tag
 * declarations depend on earlier entries.
 */
#include "tests/src/sample_records.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "src/zaravi_persistent/persistent_data.hpp"

namespace {

// Entries keep only pointers to these arrays, so they have static storage and stay valid after
// sample_entries returns. The comment's length is taken with sizeof and is 12, the terminating
// null included.
std::uint8_t g_comment[] = "mixed trace";
std::uint8_t g_load_data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
std::uint8_t g_store_data[256];

SampleEntry header(const ZARAVI_FILE_HDR& hdr) {
  SampleEntry e{};
  e.header = true;
  e.hdr = hdr;
  return e;
}

// The value-initialised entry has every presence bit clear and header false, so a caller sets just
// the bits and fields its sample is about.
SampleEntry record(std::uint32_t word) {
  SampleEntry e{};
  e.rec.header.instruction = word;
  return e;
}

// The overloads let the register-list macro below compare either entry type with the same call.
void expect_same_entry(const ZARAVI_REG& read, const ZARAVI_REG& written) {
  EXPECT_EQ(read.number, written.number);
  EXPECT_EQ(read.value, written.value);
}

void expect_same_entry(const ZARAVI_VREG& read, const ZARAVI_VREG& written) {
  EXPECT_EQ(read.number, written.number);
  EXPECT_EQ(read.low, written.low);
  EXPECT_EQ(read.high, written.high);
}

}  // namespace

std::vector<SampleEntry> sample_entries() {
  // The cast keeps the low eight bits, so entry 37 holds 259 - 256 = 3. Since 7 is odd, all 256
  // bytes differ, and data that is shifted or cut shows up in the comparison.
  for (int i = 0; i < 256; ++i) g_store_data[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<SampleEntry> entries;

  ZARAVI_FILE_HDR first{};
  first.control.iar_is_present = 1;
  first.control.iar_vsid_is_present = 1;
  first.control.iar_rpn_is_present = 1;
  first.control.comment_is_present = 1;
  first.iar = 0x10000;
  const std::uint8_t vsid[7] = {0, 0, 0, 0, 0x12, 0x34, 0x56};
  std::memcpy(first.iar_vsid, vsid, 7);
  first.iar_rpn = 0x77;
  first.comment = g_comment;
  first.comment_length = sizeof g_comment;
  entries.push_back(header(first));

  SampleEntry plain = record(0x38600001);
  plain.rec.header.control.carried_byte_present = 1;
  plain.rec.carried_byte = 3;
  entries.push_back(plain);

  SampleEntry load = record(0xE8030008);
  // A reference into the local entry: the bits have to be set before push_back, which copies the
  // entry.
  ZARAVI_CONTROL& lc = load.rec.header.control;
  lc.data_address_present = lc.data_VSID_present = lc.data_RPN_present = 1;
  lc.length_present = lc.data_present = lc.data_page_size_present = 1;
  load.rec.data_address = 0x30001000;
  std::memcpy(load.rec.data_VSID, vsid, 7);
  load.rec.data_RPN = 0x30001;
  load.rec.length = 8;
  load.rec.data = g_load_data;
  load.rec.data_page_size = 12;
  entries.push_back(load);

  SampleEntry store = record(0x7C0005AA);
  ZARAVI_CONTROL& sc = store.rec.header.control;
  sc.data_address_present = sc.length_present = sc.data_present = 1;
  store.rec.data_address = 0x40000000;
  // The smallest length that needs the ninth bit: 256 is 0x100, so its low byte is 0 and
  // length_msb has to carry the rest.
  store.rec.length = 256;
  store.rec.data = g_store_data;
  entries.push_back(store);

  // Leaves the straight path: this record is the fourth instruction, at 0x1000C, and the next one
  // is at 0x20000 instead of 0x10010.
  SampleEntry taken = record(0x48001000);
  ZARAVI_CONTROL& tc = taken.rec.header.control;
  tc.iar_change_present = tc.node_present = tc.termination_present = 1;
  tc.next_instruction_EA_present = tc.next_instruction_VSID_present = tc.next_instruction_RPN_present = 1;
  tc.next_instruction_page_size_present = tc.next_instruction_attribute_present = 1;
  taken.rec.termination_code = 128;
  taken.rec.next_instruction_EA = 0x20000;
  std::memcpy(taken.rec.next_instruction_VSID, vsid, 7);
  taken.rec.next_instruction_RPN = 0x20;
  taken.rec.next_instruction_page_size = 16;
  taken.rec.next_instruction_attribute = 0x5;
  entries.push_back(taken);

  SampleEntry regs = record(0x7C642A14);
  ZARAVI_CONTROL& rc = regs.rec.header.control;
  rc.regtrace_present = 1;
  rc.carried_byte_present = 1;
  regs.rec.carried_byte = 3;  // repeated: not written again
  // Each count says how many entries of its list are valid; lists left at zero are compared by
  // their count alone.
  regs.rec.num_gprs_read = 2;
  regs.rec.gprs_read[0] = {4, 0x1111};
  regs.rec.gprs_read[1] = {5, 0x2222};
  regs.rec.num_sprs_written = 1;
  regs.rec.sprs_written[0] = {1, 0x3333};
  entries.push_back(regs);

  // A branch point predicted to a wrong path, which a later record ends.
  SampleEntry predicted = record(0x41820010);
  // The record after this one is at 0x90000. The path stays there until the record with the
  // termination bit, itself still on the wrong path at 0x90004; the record after that is back
  // behind the branch, at 0x20004 + 4 = 0x20008.
  ZARAVI_CONTROL& pc = predicted.rec.header.control;
  pc.node_present = pc.next_instruction_EA_present = 1;
  predicted.rec.node = 0;
  predicted.rec.next_instruction_EA = 0x90000;
  entries.push_back(predicted);
  entries.push_back(record(0x60000000));
  SampleEntry resume = record(0x60000000);
  resume.rec.header.control.termination_present = 1;
  resume.rec.termination_code = 2;
  entries.push_back(resume);

  SampleEntry extras = record(0x60000000);
  ZARAVI_CONTROL& xc = extras.rec.header.control;
  xc.extra_word_present = xc.not_taken_RPN_present = xc.extra_byte2_present = xc.extra_byte3_present = 1;
  xc.extra_byte4_present = xc.extra_byte9_present = xc.not_taken_page_size_present = xc.extra_byte11_present = 1;
  xc.carried_byte_present = 1;
  // Differs from the 3 carried so far, so here the byte changes, where the register sample repeats
  // it.
  extras.rec.carried_byte = 9;
  extras.rec.extra_word = 0xCAFEF00D;
  extras.rec.not_taken_RPN = 0x21;
  extras.rec.extra_byte2 = 2;
  extras.rec.extra_byte3 = 3;
  extras.rec.extra_byte4 = 4;
  extras.rec.extra_byte9 = 9;
  extras.rec.not_taken_page_size = 12;
  extras.rec.extra_byte11 = 11;
  entries.push_back(extras);

  // The declaration has to come before the write, as annotation_write stops the process for an
  // index that has not been declared.
  entries.push_back(header(annotation_declare("", CACHEWARMING, "warm", 8)));
  entries.push_back(header(annotation_write(CACHEWARMING, 99)));
  entries.push_back(record(0x60000000));
  entries.push_back(header(annotation_invalidate()));
  entries.push_back(record(0x4E800020));
  return entries;
}

void expect_record_read_back(const ZARAVI_RECORD& written, const ZARAVI_RECORD& read) {
  const ZARAVI_CONTROL& w = written.header.control;
  const ZARAVI_CONTROL& r = read.header.control;
  EXPECT_EQ(read.header.instruction, written.header.instruction);
  // The reader always restores the carried byte; the writer derives the
  // length's ninth bit and the extender.
  ZARAVI_CONTROL expected = w;
  expected.carried_byte_present = 1;
  expected.length_msb = w.length_present && written.length >= 256;
  // The low four bits of the packed extender do not call for an extender by themselves: a packed
  // value of 0x0008 gives 0 here, 0x0010 gives 1.
  expected._extender_present = (zaravi_flags::pack_extender(expected) & 0xFFF0) != 0;
  EXPECT_EQ(zaravi_flags::pack_control(r), zaravi_flags::pack_control(expected));
  EXPECT_EQ(zaravi_flags::pack_extender(r), zaravi_flags::pack_extender(expected));
  // Compared only when the writer was given a carried byte; for other records the reader fills in
  // one that the written record does not hold.
  if (w.carried_byte_present) {
    EXPECT_EQ(read.carried_byte, written.carried_byte);
  }
  if (w.node_present) {
    EXPECT_EQ(read.node, written.node);
  }
  if (w.termination_present) {
    EXPECT_EQ(read.termination_node, written.termination_node);
    EXPECT_EQ(read.termination_code, written.termination_code);
  }
  if (w.data_address_present) {
    EXPECT_EQ(read.data_address, written.data_address);
  }
  if (w.data_VSID_present) {
    EXPECT_EQ(std::memcmp(read.data_VSID, written.data_VSID, 7), 0);
  }
  if (w.data_RPN_present) {
    EXPECT_EQ(read.data_RPN, written.data_RPN);
  }
  if (w.length_present) {
    EXPECT_EQ(read.length, written.length);
  }
  if (w.data_present) {
    // The byte count comes from the written record, so a sample that sets data_present must also
    // fill in its length.
    EXPECT_EQ(std::memcmp(read.data, written.data, written.length), 0);
  }
  if (w.next_instruction_EA_present) {
    EXPECT_EQ(read.next_instruction_EA, written.next_instruction_EA);
  }
  if (w.next_instruction_VSID_present) {
    EXPECT_EQ(std::memcmp(read.next_instruction_VSID, written.next_instruction_VSID, 7), 0);
  }
  if (w.next_instruction_RPN_present) {
    EXPECT_EQ(read.next_instruction_RPN, written.next_instruction_RPN);
  }
// Expanded once for each entry of ZARAVI_EXTENDER_FIELDS, so a field added to that list is
// compared without a change here; the field's name is put in the failure message.
#define SAMPLE_EXPECT_EXTENDER_FIELD(bit, field) \
  if (w.bit) {                                   \
    EXPECT_EQ(read.field, written.field) << #field; \
  }
  ZARAVI_EXTENDER_FIELDS(SAMPLE_EXPECT_EXTENDER_FIELD)
#undef SAMPLE_EXPECT_EXTENDER_FIELD
  if (w.regtrace_present) {
// The count is asserted first, so a mismatch leaves the function before the loop indexes entries
// that were not written. The last three parameters are there because the list macro passes five
// arguments.
#define SAMPLE_EXPECT_LIST(list, entry, capacity, number_bytes, level)     \
  ASSERT_EQ(read.num_##list, written.num_##list) << #list;                 \
  for (unsigned i = 0; i < read.num_##list; ++i) expect_same_entry(read.list[i], written.list[i]);
    ZARAVI_REGISTER_LISTS(SAMPLE_EXPECT_LIST)
#undef SAMPLE_EXPECT_LIST
  }
}
