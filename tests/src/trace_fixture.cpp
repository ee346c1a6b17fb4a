/*
 * Supplies tests with trace bytes, from hex text, from files or from memory, and hands them to the
 * reader as an open stream. Input files are looked up relative to the working directory, and a
 * missing file or section fails the running test but still returns what was read, possibly
 * nothing.
 */
#include "tests/src/trace_fixture.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "src/zaravi/zaravi.hpp"

Bytes hex_section(const std::string& file, const std::string& section) {
  std::ifstream in("testdata/trace/hand/" + file);
  EXPECT_TRUE(in) << "missing fixture " << file;
  Bytes bytes;
  bool inside = false;
  bool found = false;
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and the whole line stays. The cut comes before the header
    // test, so "@ a # note" names the section "a " with its trailing space.
    line = line.substr(0, line.find('#'));
    if (line.rfind("@ ", 0) == 0) {
      // A section name that occurs twice gives the bytes of both parts, one after the other.
      inside = line.substr(2) == section;
      found |= inside;
      continue;
    }
    if (!inside) continue;
    std::istringstream words(line);
    std::string pair;
    while (words >> pair) bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
  }
  EXPECT_TRUE(found) << "missing section " << section << " in " << file;
  return bytes;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "missing file " << path;
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::FILE* stream_of(const Bytes& bytes) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  // After the write the position is at the end; without the rewind the reader would find no bytes.
  std::rewind(stream);
  return stream;
}

void open_slot0(const Bytes& bytes) {
  ASSERT_EQ(_ZARAVI_Open_fp(stream_of(bytes), ZARAVI_READ, 0), 0);
  const std::uint64_t start = 0;
  ZARAVI_SetIAR(&start);
}

std::string scratch_path(const std::string& name) {
  // There is a current test only while one runs, so this cannot be called from static
  // initialisers. The process id keeps test processes running side by side apart, and the slashes
  // of parameterised test names would otherwise read as directories.
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string unique = std::string(test->test_suite_name()) + "_" + test->name() + "_" + std::to_string(getpid());
  for (char& c : unique)
    if (c == '/') c = '_';
  return testing::TempDir() + unique + "_" + name;
}
