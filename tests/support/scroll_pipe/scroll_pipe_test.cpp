/*
 * Fills the process-wide scroll area by hand, calls write_scroll_pipe at chosen cycles and checks
 * the text that reaches stdout. One test compares the joined output of several calls with a stored
 * picture, one lets a child process print and exit, and one counts the lines of the legend. Run
 * parameters, sources and scroll area outlive a test, so what one test leaves behind can reach the
 * next.
 */
#include "support/scroll_pipe/scroll_pipe.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "kernel/parms/run_parameters.hpp"
#include "support/scroll_pipe/legend.hpp"
#include "tests/temp_path.hpp"

namespace {

using scroll::scroll_pipe_sources;

constexpr std::int64_t kNone = 999999999;

// The path is relative, so the test must run from the directory that holds testdata. A file that
// cannot be opened gives an empty string, and the comparison then fails as a mismatch.
std::string golden(const char* name) {
  std::ifstream in(std::string("testdata/support/scroll_pipe/") + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Blanks fill all 64 bytes and no terminating zero is stored. The length of text alone sets the
// copy size, so it may hold at most 64 characters.
void set_text(model::Inst_tag& inst, const char* text) {
  char padded[64];
  std::memset(padded, ' ', sizeof padded);
  std::memcpy(padded, text, std::strlen(text));
  std::memcpy(inst.ii_name, padded, sizeof padded);
}

// Ids 2000 apart share an entry: 5 and 2005 would overwrite each other. The reference points into
// reader and is valid only while reader lives.
model::Inst_tag& instruction(model::trace_read& reader, std::int64_t id) {
  model::Inst_tag& inst = reader.I[id % 2000];
  inst.id = id;
  inst.expand_seq = 1;
  inst.reg_read_A = inst.reg_read_B = inst.reg_read_C = inst.reg_read_D = kNone;
  inst.reg_write_A = inst.reg_write_B = inst.reg_write_C = kNone;
  set_text(inst, "");
  return inst;
}

void open(int slot, std::int64_t id, std::uint64_t start_cycle) {
  InstScrollRecord& r = scroll_area().inst_records[0][slot];
  r = {start_cycle, 0, kScrollOpen, start_cycle, 0, static_cast<std::uint64_t>(id)};
}

// Writes the listed columns only; the others keep their contents. Id 5 starts at cycle 3, so its
// first code goes in column 3.
void codes(int slot, std::initializer_list<std::pair<int, std::uint64_t>> cells) {
  for (auto [column, code] : cells) scroll_area().inst_grid[0][slot][column] = code;
}

// A small area over three plot intervals of 10 cycles, rings of 4: the legend,
// a finished instruction before the window opens, an interval end with queue
// rows, an open instruction, a prefetch and a nest request, and the open
// instruction finishing in the next interval.
TEST(ScrollPipe, SmallAreaMatchesItsGoldenPicture) {
  kernel::RunParameters& p = kernel::run_parameters;
  p.num_cycles = 10;
  p.num_insts = 4;
  p.number_of_traces = 1;
  p.scroll_pipe = 2;
  p.scroll_gps = 1;
  p.scroll_begin = 5;
  p.scroll_end = 9000;
  p.zor_confidential = 1;
  auto reader = std::make_unique<model::trace_read>();
  // The sources hold a plain pointer, so reader has to outlive the write_scroll_pipe calls below.
  scroll_pipe_sources().readers[0] = reader.get();

  static const char kName[] = "addi.rec";
  model::Inst_tag& a = instruction(*reader, 5);
  a.i_name = reinterpret_cast<std::intptr_t>(kName);
  a.arch_id = 17;
  a.iaddr = 0x9518;
  a.etype = 0x80000000;
  a.access = 1;
  a.addr = 0x30029280;
  a.reg_read_A = 3;
  a.reg_write_A = 4;
  a.serialize = 0x10;
  set_text(a, "   addi    R4,R3,1");
  model::Inst_tag& b = instruction(*reader, 6);
  b.expand_seq = 2;
  b.etype = 0x40000000;
  b.reg_write_A = 5;
  b.reg_write_B = 6;
  b.reg_write_C = 7;

  testing::internal::CaptureStdout();
  write_scroll_pipe(1);  // the legend only
  open(1, 5, 3);
  codes(1, {{3, 1}, {4, 2}, {6, 3}, {7, 4}, {8, 5}});
  open(2, 6, 3);
  codes(2, {{3, 1}, {5, 4}});
  scroll_area().inst_records[0][2].state = 2;
  scroll_area().inst_records[0][2].unit = 1;
  write_scroll_pipe(5);  // id 6 finishes before the window opens: not shown

  // A reference into the area, not a copy, so the last check sees that the cell that held 42 was
  // cleared.
  std::uint64_t(&queue)[kScrollQueueRows][kScrollColumns] = scroll_area().queue_grid[0];
  queue[5][0] = 7, queue[5][1] = 42, queue[5][2] = 0, queue[5][3] = 123;
  queue[34][1] = 1, queue[34][2] = 4;
  queue[39][0] = 1, queue[39][1] = 21, queue[39][2] = 40;
  queue[40][0] = 15, queue[40][1] = 7;
  PrefetchScrollRecord& prefetch = scroll_area().prefetch_records[2];
  prefetch.state = 2, prefetch.load_id = 5, prefetch.stream = 3, prefetch.line_addr = 0x3002ae80, prefetch.lsu = 1;
  prefetch.l2_touch[1] = 0x3002af00;
  scroll_area().prefetch_grid[2][4] = 1, scroll_area().prefetch_grid[2][5] = 70, scroll_area().prefetch_grid[2][6] = 999;
  NestScrollRecord& nest = scroll_area().nest_records[0];
  nest = {kScrollOpen, 12, 0x3002ae80, 0, 3, 5, 0};
  scroll_area().nest_grid[0][2] = 1, scroll_area().nest_grid[0][3] = 57;
  write_scroll_pipe(10);  // interval end: header, id 5 open, prefetch, nest

  codes(1, {{2, 7}, {3, 8}});
  // State 2 marks the record finished. The call at cycle 15 then frees the slot without waiting
  // for the interval end at 20.
  scroll_area().inst_records[0][1].state = 2;
  scroll_area().inst_records[0][1].completion_cycle = 14;
  write_scroll_pipe(15);  // id 5 finishes in the next interval
  const std::string picture = testing::internal::GetCapturedStdout();

  EXPECT_EQ(picture, golden("small_area.txt"));
  EXPECT_EQ(scroll_area().inst_records[0][1].state, kScrollFree);
  EXPECT_EQ(scroll_area().nest_records[0].state, kScrollOpen);  // open: kept, its cells cleared
  EXPECT_EQ(scroll_area().nest_grid[0][2], 0u);
  EXPECT_EQ(queue[5][1], 0u);
}

TEST(ScrollPipeDeathTest, StopFlagPrintsOpenRecordsAndEnds) {
  kernel::RunParameters& p = kernel::run_parameters;
  p.num_cycles = 10;
  p.num_insts = 4;
  p.number_of_traces = 1;
  p.scroll_pipe = 3;  // the window is a range of cycles
  p.scroll_begin = 0;
  p.scroll_end = 100;
  p.tolvane = 0;
  auto reader = std::make_unique<model::trace_read>();
  instruction(*reader, 9);
  scroll_pipe_sources().readers[0] = reader.get();
  auto out = std::make_unique<model::stat_>();
  out->fuck = 1;
  scroll_pipe_sources().out = out.get();
  scroll_area().inst_records[0][1] = {20, 0, kScrollOpen, 20, 0, 9};
  const std::string path = temp_path("scroll_stop.txt");
  // The write runs in a child process, so stdout is redirected there to a file that the parent
  // reads afterwards. A failed redirect aborts, which ends by signal and cannot pass for exit code
  // 1.
  EXPECT_EXIT(
      {
        if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::abort();
        write_scroll_pipe(23);  // not an interval end, but the stop flag handles the open record
      },
      testing::ExitedWithCode(1), "");
  const std::string picture = [&] {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }();
  EXPECT_NE(picture.find("\n60        23       20 ---|"), std::string::npos);
  // No codes were written for id 9, so its row shows ten dots, one for each cycle of the interval.
  EXPECT_NE(picture.find("\n1          9       20    |..........+     NULL r:"), std::string::npos);
  // The child's changes never reach this process, so the record is still open here. GoogleTest
  // runs suites named DeathTest first; without this reset the stop flag and the record would carry
  // over into the picture test.
  scroll_pipe_sources().out = nullptr;
  scroll_area().inst_records[0][1] = {};
}

TEST(ScrollLegend, HasItsLinesWithAndWithoutTheBanner) {
  kernel::RunParameters& p = kernel::run_parameters;
  p.num_cycles = 37;
  for (int banner : {1, 0}) {
    p.zor_confidential = banner;
    testing::internal::CaptureStdout();
    print_legend();
    const std::string legend = testing::internal::GetCapturedStdout();
    std::istringstream lines(legend);
    int count = 0, banners = 0, intervals = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      EXPECT_NE(line.find("SPIPE"), std::string::npos) << line;
      banners += line.rfind("ZOR CONFIDENTIAL", 0) == 0;
      intervals += line.find("37 cycles") != std::string::npos;
    }
    // The banner adds its 4 lines to the 294 others, and they too must contain SPIPE.
    EXPECT_EQ(count, banner ? 298 : 294);
    EXPECT_EQ(banners, banner ? 4 : 0);
    EXPECT_EQ(intervals, 5);
  }
}

}  // namespace
