// The pipe-viewer stream of a run whose window is still open in the drain
// (the trace feed has read past the window's end, completion has not) ends
// with the run's last cycle as a closed window's does: every clock up to the
// last drain cycle reaches the file, and its last record carries the close
// bit. A run that stops on a runtime error of model code keeps every record
// written before the stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/pipeview/record_kinds.hpp"
#include "tests/fixture/model_run.hpp"

namespace {

struct Stream {
  std::int64_t clocks = 0;
  bool closed = false;
};

// The stream's records after its head, each as its bytes.
std::vector<std::string> records(const std::string& bytes) {
  std::vector<std::string> out;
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
    out.push_back(bytes.substr(at, (end + 3) / 4 * 4));
    at += out.back().size();
  }
  return out;
}

unsigned char opcode(const std::string& record) { return static_cast<unsigned char>(record[0]) & 0xFE; }

// The cycles the stream's clock records count, and whether its last record
// closes it.
Stream read_stream(const std::string& bytes) {
  Stream s;
  for (const std::string& r : records(bytes)) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(r[i]); };
    if (opcode(r) == 0xF0) s.clocks += byte(1) << 16 | byte(2) << 8 | byte(3);
    s.closed = (byte(0) & 1) != 0;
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

// The one-thread file with kill_prefetch_in_L1D 7, a rule the prefetch's L1
// hit has no case for, stops with a runtime error at the first prefetch that
// finds its line in the L1, soon after the window opens at arch instruction
// 5000; the same run with the shipped rule 0 writes that prefetch's kill
// milestone (243) there and goes on alike up to it. So the stopped run's
// stream is the other's up to the milestone's record (and the begin record
// before it, which the milestone's writer wrote), its last record closed: the
// exit writes out what the stream layer held.
TEST(ViewerStreamEnd, ARunStoppedByARuntimeErrorKeepsTheRecordsBeforeTheStop) {
  const auto stream_of = [](const char* kill_rule, int status, const std::string& text) {
    const fixture::ModelDirectory dir;
    fixture::write_parms_with(dir, "run.parms",
                              std::string("begin_type L1DCache L1Dcache\n  set_num kill_prefetch_in_L1D ") +
                                  kill_rule + "\nend_type\n",
                              "model1.parms");
    const fixture::ModelRun r =
        fixture::run_model(fixture::program("corvane.scroll.java"),
                           {{fixture::program_trace("sort-search.zt")}, "run.parms", {"6000", "test"}}, dir);
    EXPECT_EQ(r.status, status) << r.err.substr(0, 2000);
    EXPECT_NE(r.out.find(text), std::string::npos) << r.err.substr(0, 2000);
    return records(fixture::slurp(dir.path("zel.pipe")));
  };
  std::vector<std::string> expected = stream_of("0", 0, " trace ended on max inst 6000 at time ");
  const auto kill = std::find_if(expected.begin(), expected.end(), [](const std::string& r) {
    return opcode(r) == 0x40 && r.substr(1) == std::string("\x00\x00\xF3", 3);
  });
  ASSERT_NE(kill, expected.end());
  expected.erase(kill, expected.end());
  ASSERT_FALSE(expected.empty());
  if (opcode(expected.back()) == 0x06) expected.pop_back();
  expected.back()[0] = static_cast<char>(expected.back()[0] | 1);
  const std::vector<std::string> stopped = stream_of("7", 1, "(RUNTIME_CODE_ERROR) code 15 at line ");
  EXPECT_EQ(stopped, expected);
}

}  // namespace
