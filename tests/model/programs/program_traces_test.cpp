// The real-program traces the build makes from testdata/programs: each holds
// the instructions its line of traces.txt names, from the first instruction
// address on, and agrees record for record with the ktrace file it came from.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "src/zaravi/zaravi.hpp"
#include "tools/ktrace/ktrace.hpp"

namespace {

struct Trace {
  std::string name;
  std::string ktrace;
  std::size_t instructions;
  std::uint64_t first_address;
};

std::vector<Trace> traces_of_table() {
  std::vector<Trace> traces;
  std::ifstream table(PROGRAM_TRACE_TABLE);
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string s; std::getline(fields, s, '|');) f.push_back(s);
    if (f.size() == 5) traces.push_back({f[0], f[1], std::stoul(f[2]), std::stoull(f[3], nullptr, 16)});
  }
  return traces;
}

using KtraceRecord = std::array<std::uint8_t, KTRACE_RECORD_BYTES>;

std::uint64_t big_endian(const std::uint8_t* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

// The decompressed records of a ktrace file of testdata/programs.
std::vector<KtraceRecord> ktrace_records(const std::string& file) {
  std::vector<KtraceRecord> records;
  const std::string command = std::string(GZIP_PROGRAM) + " -dc '" + KTRACE_FOLDER + "/" + file + "'";
  std::FILE* in = popen(command.c_str(), "r");
  if (in == nullptr) return records;
  for (KtraceRecord r; std::fread(r.data(), 1, r.size(), in) == r.size();) records.push_back(r);
  pclose(in);
  return records;
}

TEST(ProgramTraces, EachHoldsItsInstructionsFromItsFirstAddress) {
  const std::vector<Trace> traces = traces_of_table();
  ASSERT_EQ(traces.size(), 8U);
  for (const Trace& t : traces) {
    SCOPED_TRACE(t.name);
    const std::string path = std::string(CORVANE_PROGRAM_TRACES) + "/" + t.name + ".zt";
    const ZARAVI_FDESCR slot = ZARAVI_Fopen(path.c_str(), ZARAVI_READ);
    ASSERT_GE(slot, 0);
    ZARAVI_RECORD rec{};
    std::size_t n = 0;
    std::uint64_t first = 0;
    while (ZARAVI_FnextInstructionRecord(slot, &rec) == 0)
      if (n++ == 0) first = rec.iar;
    EXPECT_EQ(ZARAVI_FreadFailed(slot), 0);
    ZARAVI_Fclose(slot);
    EXPECT_EQ(n, t.instructions);
    EXPECT_EQ(first, t.first_address);
  }
}

// Every record carries its ktrace record's word, its address in the
// instruction sequence, and the data address, byte count or branch outcome
// the ktrace record holds; no address of the ktrace record is lost.
TEST(ProgramTraces, EachAgreesRecordForRecordWithItsKtrace) {
  for (const Trace& t : traces_of_table()) {
    SCOPED_TRACE(t.name);
    const std::vector<KtraceRecord> k = ktrace_records(t.ktrace);
    ASSERT_GT(k.size(), t.instructions) << "the address record and the instructions";
    ASSERT_EQ(big_endian(k[0].data(), 4), KTRACE_IAR);
    ASSERT_EQ(big_endian(&k[0][4], 4), t.first_address);

    const std::string path = std::string(CORVANE_PROGRAM_TRACES) + "/" + t.name + ".zt";
    const ZARAVI_FDESCR slot = ZARAVI_Fopen(path.c_str(), ZARAVI_READ);
    ASSERT_GE(slot, 0);
    ZARAVI_RECORD rec{};
    std::uint64_t iar = t.first_address;
    std::size_t n = 0, mismatches = 0;
    for (; n < t.instructions && ZARAVI_FnextInstructionRecord(slot, &rec) == 0; ++n) {
      const KtraceRecord& r = k[n + 1];
      const std::uint64_t address = big_endian(&r[6], 8);
      const bool data = rec.header.control.data_address_present;
      const bool taken = rec.header.control.iar_change_present;
      bool same = rec.header.instruction == big_endian(r.data(), 4) && rec.iar == iar;
      if (data) same = same && rec.data_address == address && (rec.header.control.length_present ? rec.length : 0) == r[14];
      if (taken) same = same && r[14] == 1 && rec.next_instruction_EA == address;
      if (!data && !taken) same = same && address == 0;
      if (!same && ++mismatches <= 3) ADD_FAILURE() << "record " << n << " differs from its ktrace record";
      iar = taken ? address : iar + 4;
    }
    ZARAVI_Fclose(slot);
    EXPECT_EQ(n, t.instructions);
    EXPECT_EQ(mismatches, 0U);
  }
}

}  // namespace
