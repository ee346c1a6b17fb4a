// The real-program traces the build makes from testdata/programs: each holds
// the instructions its line of traces.txt names, from the first instruction
// address on, and equals the reference trace of ../shared/traces where that is
// present but for the creation date in its header comment.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "src/zaravi/zaravi.hpp"

namespace {

struct Trace {
  std::string name;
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
    if (f.size() == 5) traces.push_back({f[0], std::stoul(f[2]), std::stoull(f[3], nullptr, 16)});
  }
  return traces;
}

std::string bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ProgramTraces, EachHoldsItsInstructionsFromItsFirstAddress) {
  const std::vector<Trace> traces = traces_of_table();
  ASSERT_EQ(traces.size(), 4U);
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

TEST(ProgramTraces, EachEqualsItsReferenceButForTheCreationDate) {
  for (const Trace& t : traces_of_table()) {
    SCOPED_TRACE(t.name);
    const std::string reference = bytes_of(std::string(REFERENCE_TRACES) + "/" + t.name + ".zt");
    if (reference.empty()) GTEST_SKIP() << "no reference traces beside the project";
    const std::string made = bytes_of(std::string(CORVANE_PROGRAM_TRACES) + "/" + t.name + ".zt");
    ASSERT_EQ(made.size(), reference.size());
    // The date lies in the first header's comment line, "Zaravi created from
    // ktrace on <date>".
    const std::size_t date = reference.find("ktrace on ");
    ASSERT_NE(date, std::string::npos);
    std::size_t differing = 0, outside = 0;
    for (std::size_t i = 0; i < made.size(); ++i)
      if (made[i] != reference[i]) {
        ++differing;
        if (i < date + 10 || i >= date + 10 + 24) ++outside;
      }
    EXPECT_EQ(outside, 0U) << differing << " bytes differ";
  }
}

}  // namespace
