/*
 * Runs write_java_fetch on a hand-filled ring of instructions and reads back the ids it sent to
 * the viewer stream. A test places entries with at() and hands the call to milestones_of, which
 * opens the writer, makes the call, closes the writer and scans the binary file.
 */
#include "support/analysis/write_java_fetch.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "tests/temp_path.hpp"

namespace {

// The viewer stream of a call: the context value of every begin record of the
// instructions' context (thread 1, id 101), in stream order.
std::vector<int> milestones_of(void (*call)()) {
  const std::string stream = temp_path("java_fetch.pipe");
  const std::string id = temp_path("java_fetch.id");
  // Leaves an empty id file; the temporary stream closes at the end of this statement, before the
  // writer gets the name.
  std::ofstream(id) << "";
  init_expipe_24_32();
  set_auto_stats(kPipeWrite);
  init_file_writer(stream.c_str(), id.c_str());
  call();
  close_file_writer();
  std::ifstream in(stream, std::ios::binary);
  const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<int> ids;
  for (std::size_t i = 0; i + 8 <= bytes.size(); ++i)
    if ((bytes[i] & 0xFE) == 0x06 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 101 &&
        (bytes[i + 8] & 0xFE) == 0x40)
      ids.push_back(bytes[i + 4] << 24 | bytes[i + 5] << 16 | bytes[i + 6] << 8 | bytes[i + 7]);
  return ids;
}

// Stands outside the fixture because milestones_of takes a plain function pointer, and a lambda
// that captures the fixture does not convert to one.
std::unique_ptr<model::trace_read> reader;

class WriteJavaFetch : public testing::Test {
 protected:
  void SetUp() override {
    kernel::run_parameters.tolvane = 1;
    kernel::run_parameters.insts_per_fetch_group = 8;
    reader = std::make_unique<model::trace_read>();
    for (int i = 0; i < 2000; ++i) reader->I[i].expand_seq = 1;
  }
  void TearDown() override {
    kernel::run_parameters.tolvane = 0;
    reader.reset();
  }
  model::Inst_tag& at(int position, std::int64_t id, std::int64_t iaddr) {
    model::Inst_tag& r = reader->I[position];
    r.id = id;
    r.iaddr = iaddr;
    r.trace = 1;
    return r;
  }
};

TEST_F(WriteJavaFetch, VisitsTheGroupUpToATakenBranch) {
  at(1999, 40, 0x114);                      // place 5 of the group
  at(0, 41, 0x118).expand_seq = 2;          // its internal operation, across the ring's end
  at(1, 42, 0x118);
  model::Inst_tag& branch = at(2, 43, 0x11c);
  branch.br_type = 2;
  branch.actually_taken = 1;
  at(3, 44, 0x120);
  EXPECT_EQ(milestones_of([] { write_java_fetch(reader->I[1999], 1999, *reader); }),
            (std::vector<int>{40, 41, 42, 43}));
}

TEST_F(WriteJavaFetch, StopsAtTheGroupEndSkipsIdZeroAndNeedsTheViewer) {
  // 0x118 / 4 = 70, and 70 modulo the group size of 8 is place 6. Only 0x11c, place 7, is left;
  // 0x120 opens the next group, so id 62 must not appear.
  at(10, 60, 0x118);
  at(11, 0, 0x11c);
  at(12, 62, 0x120);
  EXPECT_EQ(milestones_of([] { write_java_fetch(reader->I[10], 10, *reader); }),
            (std::vector<int>{60}));  // place 6: one more place, id 0 sends nothing
  // The entries stay as they were, so the empty stream comes from this setting alone.
  kernel::run_parameters.tolvane = 0;
  EXPECT_TRUE(milestones_of([] { write_java_fetch(reader->I[10], 10, *reader); }).empty());
}

}  // namespace
