#include "tests/kernel/feed/trace_builder.hpp"

#include <gtest/gtest.h>

namespace feed_test {

namespace {

// The trace library hands out each descriptor slot once per process; the
// builders share the last one, so that every slot before it is left for the
// traces a test opens.
constexpr ZARAVI_FDESCR kWriterSlot = ZARAVI_MAX_FILES - 1;

}  // namespace

TraceBuilder::TraceBuilder(const std::string& path, std::uint64_t start) : slot_(kWriterSlot) {
  EXPECT_EQ(_ZARAVI_Open(path.c_str(), ZARAVI_WRITE, slot_), 0);
  jump(start);
}

TraceBuilder::~TraceBuilder() { ZARAVI_Fclose(slot_); }

void TraceBuilder::write(ZARAVI_RECORD& rec) { ZARAVI_FwriteRecord(slot_, &rec); }

TraceBuilder& TraceBuilder::plain(std::uint32_t word) {
  ZARAVI_RECORD rec{};
  rec.header.instruction = word;
  write(rec);
  return *this;
}

TraceBuilder& TraceBuilder::access(std::uint32_t word, std::uint64_t address, std::uint16_t length) {
  ZARAVI_RECORD rec{};
  rec.header.instruction = word;
  rec.header.control.data_address_present = 1;
  rec.header.control.length_present = 1;
  rec.data_address = address;
  rec.length = length;
  write(rec);
  return *this;
}

TraceBuilder& TraceBuilder::branch(std::uint32_t word, bool taken, std::uint64_t target) {
  ZARAVI_RECORD rec{};
  rec.header.instruction = word;
  ZARAVI_CONTROL& c = rec.header.control;
  c.iar_change_present = taken;
  c.node_present = c.termination_present = c.next_instruction_EA_present = 1;
  rec.termination_code = 0x80;
  rec.next_instruction_EA = target;
  write(rec);
  return *this;
}

TraceBuilder& TraceBuilder::jump(std::uint64_t address) {
  ZARAVI_FILE_HDR hdr{};
  hdr.control.iar_is_present = 1;
  hdr.iar = address;
  ZARAVI_FwriteFileHeader(slot_, &hdr);
  return *this;
}

}  // namespace feed_test
