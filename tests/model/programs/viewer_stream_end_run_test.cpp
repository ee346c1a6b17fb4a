// The pipe-viewer stream of a run whose window is still open in the drain
// (the trace feed has read past the window's end, completion has not) ends
// with the run's last cycle as a closed window's does: every clock up to the
// last drain cycle reaches the file, and its last record carries the close
// bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "kernel/pipeview/record_kinds.hpp"
#include "tests/fixture/model_run.hpp"

namespace {

struct Stream {
  std::int64_t clocks = 0;
  bool closed = false;
};

// The cycles the stream's clock records count, and whether its last record
// closes it.
Stream read_stream(const std::string& bytes) {
  Stream s;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes.at(i)); };
  const std::size_t head = 5 + (std::size_t{byte(1)} << 24 | std::size_t{byte(2)} << 16 | byte(3) << 8 | byte(4));
  for (std::size_t at = head; at < bytes.size();) {
    const pipeview::RecordKind* kind = pipeview::find_kind(byte(at));
    if (kind == nullptr) {
      ADD_FAILURE() << "bad opcode at byte " << at;
      break;
    }
    std::size_t end = 1;
    for (int f = 0; f < kind->field_count; ++f)
      end = std::max<std::size_t>(end, kind->fields[f].offset + kind->fields[f].width);
    if (kind->opcode == 0xF0) s.clocks += byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
    s.closed = (byte(at) & 1) != 0;
    at += (end + 3) / 4 * 4;
  }
  return s;
}

// The shipped one-thread file opens the window at instruction 5000 and
// closes it at 9000; a limit of 8000 ends the run before completion reaches
// 9000 while the feed reads past it, a limit of 6000 before the feed does.
TEST(ViewerStreamEnd, TheRunsLastCycleClosesAWindowTheFeedHasLeft) {
  for (const char* limit : {"8000", "6000"}) {
    SCOPED_TRACE(limit);
    const fixture::ModelDirectory dir;
    const fixture::ModelRun r = fixture::run_model(
        fixture::program("corvane.scroll.java"),
        {{fixture::program_trace("sort-search.zt")}, "model1.parms", {limit, "test"}}, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string on = "Java Scrolling - scroll on arch inst 5000 at time ";
    const auto open = r.err.find(on);
    ASSERT_NE(open, std::string::npos) << r.err;
    const std::int64_t opened = std::stoll(r.err.substr(open + on.size()));
    const std::string ended = " trace ended on max inst " + std::string(limit) + " at time ";
    const auto end = r.out.find(ended);
    ASSERT_NE(end, std::string::npos);
    const std::int64_t last_cycle = std::stoll(r.out.substr(end + ended.size())) + 499;
    const Stream s = read_stream(fixture::slurp(dir.path("zel.pipe")));
    EXPECT_EQ(s.clocks, last_cycle - opened);
    EXPECT_TRUE(s.closed);
  }
}

}  // namespace
