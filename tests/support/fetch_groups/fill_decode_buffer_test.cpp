// The correct-path fill of a fetch-group half and the path check at the head.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/driver/run_state.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "kernel/pipeview/stream_state.hpp"

#include "support/fetch_groups/fetch_groups.hpp"
#include "support/scroll_area/scroll_area.hpp"
#include "tests/support/wrong_path/reader_fixture.hpp"

namespace wrong_path_test {
namespace {

class FillDecodeBufferTest : public ReaderTest {
 protected:
  // Single instructions with running counts from..to at consecutive words
  // from `addr`.
  void straight(std::int64_t from, std::int64_t to, std::int64_t addr) {
    for (std::int64_t n = from; n <= to; ++n) put(0, n, addr + 4 * (n - from));
  }

  int fill(int h = 0) {
    return fill_decode_buffer(&reader().I[reader().head_count % kRingSize], &reader(), h, 3.0);
  }
};

TEST_F(FillDecodeBufferTest, FillsFromTheWordPositionToTheEndOfTheHalf) {
  straight(1, 10, 0x1014);  // word 5 of its block
  EXPECT_EQ(fill(), 0);
  for (int i = 5; i < 8; ++i) EXPECT_EQ(group().inst[i].id, i - 4);
  EXPECT_EQ(group().inst[4].id, 0);
  EXPECT_EQ(reader().head_count, 4);
  EXPECT_EQ(reader().wg_index, 4);
  EXPECT_EQ(last_fetched_id, 3u);
  EXPECT_EQ(reader().pdb, reinterpret_cast<std::int64_t>(&group()));
  EXPECT_EQ(group().branch_id, 0);
}

TEST_F(FillDecodeBufferTest, TakenBranchEndsTheHalf) {
  struct Case {
    int branch_slot;
    int result;
  };
  for (const Case c : {Case{3, 4}, Case{7, 0}}) {
    SetUp();
    straight(1, 12, 0x1000);
    make_branch(reader().I[1 + c.branch_slot], true);
    make_branch(reader().I[2], false);
    EXPECT_EQ(fill(), c.result) << c.branch_slot;
    EXPECT_EQ(group().branch_id, 1 + c.branch_slot);
    EXPECT_EQ(reader().head_count, 2 + c.branch_slot);
  }
}

TEST_F(FillDecodeBufferTest, ExpansionTakesOneSlotAndTheHeadPassesAllMembers) {
  put(0, 1, 0x1000);
  put(0, 2, 0x1004, 1, 3);
  put(0, 3, 0x1004, 2, 3);
  put(0, 4, 0x1004, 3, 3);
  straight(5, 12, 0x1008);
  EXPECT_EQ(fill(), 0);
  EXPECT_EQ(group().inst[1].id, 2);
  EXPECT_EQ(group().inst[2].id, 5);
  EXPECT_EQ(group().inst[7].id, 10);
  EXPECT_EQ(reader().head_count, 11);
}

TEST_F(FillDecodeBufferTest, SecondHalfOfADoubleFetchEndsAtItsShape) {
  group().duble = 2;
  group().fetch_addr = 0x100C;  // the second half ends before word 3
  straight(1, 12, 0x1020);
  EXPECT_EQ(fill(8), 0);
  EXPECT_EQ(group().inst[8].id, 1);
  EXPECT_EQ(group().inst[10].id, 3);
  EXPECT_EQ(group().inst[11].id, 0);
  EXPECT_EQ(reader().head_count, 4);
}

TEST_F(FillDecodeBufferTest, OpensScrollEntriesForMovedRecordsAndSkippedMembers) {
  kernel::run_parameters.scroll_pipe = 1;
  kernel::run_parameters.num_insts = 300;
  kernel::run_parameters.num_cycles = 80;
  std::memset(&scroll_area(), 0, sizeof(ScrollArea));
  put(0, 1, 0x101C, 1, 2);
  put(0, 2, 0x101C, 2, 2);
  EXPECT_EQ(fill(), 0);
  EXPECT_EQ(scroll_area().inst_records[0][1].state, kScrollOpen);
  EXPECT_EQ(scroll_area().inst_records[0][2].state, kScrollOpen);
  EXPECT_EQ(scroll_area().inst_grid[0][2][2], kScrollFetchCode);  // time 3.0: cycle index 2
  EXPECT_EQ(scroll_area().inst_records[0][3].state, kScrollFree);
}

TEST_F(FillDecodeBufferTest, WritesViewerMilestonesInTheRearrangeModeOnly) {
  kernel::run_parameters.tolvane = 1;
  put(0, 1, 0x1018, 1, 2).id = 5;
  put(0, 2, 0x1018, 2, 2).id = 6;  // a member behind a numbered record
  put(0, 3, 0x101C, 1, 2).id = 0;
  put(0, 4, 0x101C, 2, 2).id = 9;  // a member behind a record without id
  for (std::int32_t mode : {0, 1}) {
    pipeview::state() = pipeview::StreamState{};
    init_expipe_24_32();
    driver::rearrange_mode = mode;
    reader().head_count = 1;
    fill();
    write_t_buff();
    const pipeview::StreamState& s = pipeview::state();
    const std::vector<unsigned char> written(s.buffer, s.buffer + s.buffer_length);
    const std::vector<unsigned char> milestones = {
        0x06, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x05, 0x41, 0x00, 0x00, 0x01,  // milestone 1 of id 5
        0x06, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x06, 0x40, 0x00, 0x00, 0x01,  // and of its member
    };
    EXPECT_EQ(written, mode == 0 ? std::vector<unsigned char>{} : milestones) << mode;
  }
  driver::rearrange_mode = 0;
}

TEST_F(FillDecodeBufferTest, WritesViewerRecordsOfNewInstructionsWhileTheWindowIsOpen) {
  kernel::run_parameters.tolvane = 0;
  put(0, 1, 0x1018, 1, 2).id = 5;
  put(0, 2, 0x1018, 2, 2).id = 6;
  put(0, 3, 0x101C, 1, 2).id = 0;  // no viewer records of its own
  put(0, 4, 0x101C, 2, 2).id = 9;  // a member: written whatever the id before it
  for (int n = 1; n <= 4; ++n) {
    model::Inst_tag& r = reader().I[n];
    for (std::int64_t* reg : {&r.reg_read_A, &r.reg_read_B, &r.reg_read_C, &r.reg_write_A, &r.reg_write_B})
      *reg = kNoRegister;
  }
  pipeview::state() = pipeview::StreamState{};
  init_expipe_24_32();
  driver::rearrange_mode = 1;
  driver::scroll_window = 1;
  fill();
  write_t_buff();
  driver::rearrange_mode = 0;
  driver::scroll_window = 0;

  // The instruction ids of the creation records in the stream.
  std::vector<std::int64_t> created;
  const pipeview::StreamState& s = pipeview::state();
  for (int at = 0; at < s.buffer_length; at += pipeview::record_length(s.buffer[at])) {
    if ((s.buffer[at] & 0xFE) != 0x16) continue;
    created.push_back((s.buffer[at + 4] << 24) | (s.buffer[at + 5] << 16) | (s.buffer[at + 6] << 8) | s.buffer[at + 7]);
  }
  EXPECT_EQ(created, (std::vector<std::int64_t>{5, 6, 9}));
}

class CheckInstTest : public FillDecodeBufferTest {};

TEST_F(CheckInstTest, AddressAndPreviousGroupDecideThePath) {
  straight(1, 20, 0x1000);
  group().fetch_addr = 0x1000;
  EXPECT_EQ(check_inst(&reader().I[1], &reader()), 0);  // no previous group
  group().fetch_addr = 0x1004;
  EXPECT_EQ(check_inst(&reader().I[1], &reader()), 1);

  struct Case {
    bool taken, predicted;
    int result;
  };
  const Case cases[] = {{false, true, 1}, {true, true, 0}, {true, false, 1}, {false, false, 0}};
  model::Decode_buf_save0_tag previous{};
  previous.fetch_addr = 0x0FE8;  // word 2
  for (const Case& c : cases) {
    for (int i = 2; i < 8; ++i) previous.inst[i] = reader().I[1 + i];
    make_branch(previous.inst[4], c.taken);
    previous.guess_taken = c.predicted ? 1 : 0;
    previous.br_addr = previous.inst[4].iaddr;
    reader().pdb = reinterpret_cast<std::int64_t>(&previous);
    group().fetch_addr = 0x1000;
    EXPECT_EQ(check_inst(&reader().I[1], &reader()), c.result) << c.taken << c.predicted;
  }

  // The scan stops at an empty slot.
  previous.inst[3].id = 0;
  make_branch(previous.inst[4], true);
  previous.guess_taken = 0;
  EXPECT_EQ(check_inst(&reader().I[1], &reader()), 0);
}

// Fetch and decode take blocks of eight: a smaller group leaves slots empty
// that decode takes, a larger one lies outside the decode buffer.
TEST_F(FillDecodeBufferTest, GroupSizesOtherThanTheFetchBlockAreRefusedAtStart) {
  kernel::run_parameters.insts_per_fetch_group = 8;
  check_fetch_group_parameters();  // returns
  for (std::int32_t g : {0, 1, 4, 7, 9, 16, -1}) {
    kernel::run_parameters.insts_per_fetch_group = g;
    EXPECT_EXIT(check_fetch_group_parameters(), ::testing::ExitedWithCode(1),
                " insts_per_fetch_group = " + std::to_string(g) +
                    " \\?\\?\\? a fetch group half holds the 8 instructions of a fetch block");
  }
}

// The read-ahead is measured in fetch groups of the file's size, and a run
// that fetches for no thread has nothing to feed.
TEST_F(FillDecodeBufferTest, ReadAheadsThatCannotFeedFetchAreRefusedAtStart) {
  kernel::RunParameters& p = kernel::run_parameters;
  const kernel::RunParameters saved = p;
  p.insts_per_fetch_group = 8;
  for (std::int32_t adv : {8, 9}) {
    p.correct_path_adv = adv;
    check_fetch_group_parameters();  // returns
  }
  for (std::int32_t adv : {7, 0}) {
    p.correct_path_adv = adv;
    EXPECT_EXIT(check_fetch_group_parameters(), ::testing::ExitedWithCode(1),
                " correct_path_adv = " + std::to_string(adv) +
                    " \\?\\?\\? the ring must be filled at least one fetch group");
  }
  p.correct_path_adv = 8;
  p.number_of_traces = 2;
  p.end_of_trace_option = 1;
  for (std::int32_t enabled : {1, 2}) {
    p.ifetcher_thread_enable = enabled;
    check_fetch_group_parameters();  // returns
  }
  for (std::int32_t enabled : {0, 4}) {  // thread 2 is not one of the run's two
    p.ifetcher_thread_enable = enabled;
    EXPECT_EXIT(check_fetch_group_parameters(), ::testing::ExitedWithCode(1),
                " end_of_trace_option = 1 \\?\\?\\? ifetcher_thread_enable = " + std::to_string(enabled) +
                    " enables none of the 2 threads");
  }
  p.end_of_trace_option = 0;
  check_fetch_group_parameters();  // no thread needed
  p = saved;
}

}  // namespace
}  // namespace wrong_path_test
