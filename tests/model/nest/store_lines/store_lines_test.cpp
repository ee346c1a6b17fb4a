// Store lines through the L1.5: the store read's dispatch with its sector
// masks and lookup, the doubleword statistics, the store-read finish and the
// store write, and the sync finish with its queue.
#include <array>

#include "model/nest/store_queue/store_queue.hpp"
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

using model::l15::kFourThreads;
using model::store_queue::kBlockBytes;

// Follows a store line through its dispatch steps in the L1.5: the store read gathers the line's
// queue entries into four sector masks, looks the line up and takes an array slot, and the read
// finish and the store write later take slots of their own. A test fills the store queue with
// entry, the dispatch record with dispatch, and runs the method in its cycle with run_at. The
// masks in store_sector have one bit per byte and are the input of the statistics as well.
// Deletion, queue shift and queue print are replaced by recorders, so only their calls and
// arguments are checked.
constexpr auto kStoreRead = m::L1_5_dispatch_store_read_gpsctrlx;
constexpr auto kReadFinish = m::L1_5_dispatch_store_read_finish_gpsctrlx;
constexpr auto kStoreWrite = m::L1_5_dispatch_store_write_gpsctrlx;
constexpr auto kStats = m::update_16b_stats_gpsctrlx;
constexpr auto kDelete = m::delete_req_j_from_q_i_gpsctrlx;
constexpr auto kShift = m::shift_rc_queue_down_gpsctrlx;
constexpr auto kPrint = m::look_at_store_q_gpsctrlx;

const bool replaced = stand_ins_for<kDelete, kShift, kPrint>();

class StoreLines : public DriverStepTest {
 protected:
  // A store-queue entry of line `id` at `addr` whose map marks `bytes` bytes
  // from the block's start.
  Request_tag& entry(int e, std::int64_t id, std::int64_t addr, int bytes) {
    // The whole map of the entry is rewritten, so an entry that is used again keeps no marks from
    // an earlier case.
    Request_tag& r = g->L1_5_store_q[e];
    r = request(4, id, addr);
    r.Haddr = 1;
    for (int b = 0; b < kBlockBytes; ++b) g->L1_5_store_q_map[e][b].byte = b < bytes ? 1 : 0;
    return r;
  }
  // The store read of line `id` at `addr` in the dispatch record.
  void dispatch(std::int64_t cmd, std::int64_t id, std::int64_t addr, std::int64_t op_count = 1) {
    Request_tag& r = g->dispatch_L1_5[0];
    r = request(cmd, id, addr, 1);
    r.Haddr = 1;
    r.op_count = op_count;
    // The interleave is derived from the address, because the methods use it to find their array
    // slot: 0x1000 gives 0 and 0x1080 gives 1.
    g->dispatch_L1_5_interleave = model::l15::interleave(addr);
  }
  std::array<std::int64_t, 4> masks() const {
    return {g->store_sector[0].ok, g->store_sector[1].ok, g->store_sector[2].ok, g->store_sector[3].ok};
  }
};

// Entries times kBlockBytes make the 128 bytes of a line, which is four masks of 32 bits.
constexpr int kEntriesPerLine = kFourThreads ? 4 : 2;

// A line whose bytes are all written needs no old data, which dcbz 2 tells the later stages. One
// unwritten byte is enough to bring the read back.
TEST_F(StoreLines, AFullyWrittenLineNeedsNoReadAndOneByteLessDoes) {
  for (const int missing : {0, 1}) {
    SCOPED_TRACE(missing);
    // The entries are three places apart, so the search has to go through the queue and may not
    // expect the line's entries side by side.
    for (int k = 0; k < kEntriesPerLine; ++k) entry(3 * k, 9, 0x1000 + kBlockBytes * k, kBlockBytes);
    if (missing) g->L1_5_store_q_map[0][7].byte = 0;
    dispatch(4, 9, 0x1000);
    const Cycle t = 10 + 10 * missing;
    run_at(t, {kStoreRead});
    // Byte 7 of the first block is bit 7 of mask 0, so clearing it turns 0xffffffff into
    // 0xffffff7f. The masks are signed 32-bit values widened to 64, hence -1 and the cast.
    const std::int64_t full = -1, one_less = std::int32_t(0xffffff7fu);
    EXPECT_EQ(masks(), (std::array<std::int64_t, 4>{missing ? one_less : full, full, full, full}));
    EXPECT_EQ(words().c, kEntriesPerLine);
    EXPECT_EQ(g->car34[0].dcbz, missing ? 0 : 2);
    const model::L1_5_cache_t_tag& slot = g->L1_5_cache_t[0][0];
    EXPECT_EQ(slot.seq3.dcbz, missing ? 0 : 2);
    EXPECT_EQ(slot.cmdx, 4);
    EXPECT_EQ(slot.seq3.request_id, 9);
    EXPECT_EQ(slot.seq3.op_count, 1);
    EXPECT_EQ(slot.ready_time, static_cast<std::int64_t>(t + 1));
    for (const Request_tag& e : g->L1_5_store_q) EXPECT_EQ(e.dispatched_t, 0) << "the visit marks are cleared";
  }
}

// Offset 0x40 is the start of sector 2, so byte 0 of the block sets bit 0 there. In the two-thread
// build the block is 64 bytes long and reaches into sector 3, where byte 33 is bit 1 and gives 2.
TEST_F(StoreLines, AnEntryFillsTheSectorsOfItsBlock) {
  entry(4, 9, 0x1040, 1);
  if (!kFourThreads) g->L1_5_store_q_map[4][33].byte = 1;
  // A leftover of an earlier line; the dispatch must clear the masks before it fills them.
  g->store_sector[0].ok = 7;
  dispatch(4, 9, 0x1040);
  run_at(10, {kStoreRead});
  EXPECT_EQ(masks(), (std::array<std::int64_t, 4>{0, 0, 1, kFourThreads ? 0 : 2}));
}

// The request is at 0x1010 while the directory holds 0x1000, so the lookup has to compare lines
// and not full addresses. State 3 is a hit, 4 a miss.
TEST_F(StoreLines, TheStoreReadLooksTheLineUpAndLeavesItsCountToTheDirectoryStage) {
  struct Case {
    const char* what;
    std::int64_t inf, way;
    std::int64_t state, y;
  } cases[] = {{"infinite L1.5", 1, -1, 3, 0}, {"the line in way 3", 0, 3, 3, 3}, {"a miss", 0, -1, 4, -1}};
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    out->inf_L1_5 = c.inf;
    for (auto& way : g->L1_5_dir[model::l15::set_of(0x1000)]) way.valid = 0;
    if (c.way >= 0) {
      model::L1_5_dir_tag& w = g->L1_5_dir[model::l15::set_of(0x1000)][c.way];
      w.valid = 1;
      w.addrx = 0x1000;
      w.Haddrx = 1;
    }
    entry(0, 9, 0x1000, 8);
    dispatch(4, 9, 0x1010);
    const std::int64_t all = out->L1_5_PMU[0][2][0].count, own = out->L1_5_PMU[2][2][0].count;
    // The way is preset to -1, so a miss shows that it was not written, and 0 with an infinite
    // L1.5 shows that it was.
    run_at(t, {kStoreRead}, [this] { words().y = -1; });
    EXPECT_EQ(g->car34[0].state, c.state);
    EXPECT_EQ(words().cc, c.state == 3 ? 1 : 0);
    EXPECT_EQ(words().y, c.y);
    EXPECT_EQ(words().a, 0x1010);
    // The directory stage counts the dispatch on the line's arrival.
    EXPECT_EQ(out->L1_5_PMU[0][2][0].count - all, 0);
    EXPECT_EQ(out->L1_5_PMU[2][2][0].count - own, 0) << "thread 1's row";
    t += 2;
  }
  // A store prefetch of the line in core queue 13 is deleted.
  g->core_queue[13].request[4] = request(5, 9, 0x1000);
  g->core_queue[13].request_num = 5;
  run_at(t, {kStoreRead});
  ASSERT_EQ(stand_in(kDelete).calls(), 1);
  EXPECT_EQ(stand_in(kDelete).seen[0].i, 13);
  EXPECT_EQ(stand_in(kDelete).seen[0].j, 4);
}

// With a count of 3 at cycle 10 the four-thread build holds the slot until 13; the two-thread
// build takes it for one operation, until 11.
TEST_F(StoreLines, FourThreadsHoldSlotZeroForTheOperationCountOfALineThatIsRead) {
  entry(0, 9, 0x1000, 8);
  dispatch(4, 9, 0x1000, 3);
  run_at(10, {kStoreRead});
  EXPECT_EQ(g->L1_5_cache_t[0][0].seq3.op_count, kFourThreads ? 3 : 1);
  EXPECT_EQ(g->L1_5_cache_t[0][0].ready_time, kFourThreads ? 13 : 11);
}

// One entry more than a line can have is queued under the same id. Entries are matched by id: in
// the four-thread build the fifth, at 0x1080, lies outside the line and still counts.
TEST_F(StoreLines, TooManyEntriesStopTheRunAndNoneIsPrintedAndPassedOver) {
  for (int k = 0; k <= kEntriesPerLine; ++k) entry(k, 9, 0x1000 + 32 * k, 8);
  dispatch(4, 9, 0x1000);
  EXPECT_EXIT(run_at(10, {kStoreRead}), testing::ExitedWithCode(1),
              " find > store_q_per_line sectors in store_q id 9 t 10.000000 ");
  // The exit check ran in a child process, so the test goes on here with its state unchanged. No
  // entry has id 11, which is printed but does not end the run.
  dispatch(4, 11, 0x1000);
  testing::internal::CaptureStderr();
  run_at(10, {kStoreRead});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " 1cant find store_q id 11 t 10.000000 ");
  EXPECT_EQ(stand_in(kPrint).calls(), 1);
  EXPECT_EQ(masks(), (std::array<std::int64_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(g->car34[0].dcbz, 0);
}

// Doublewords at the same place in the two sectors of a pair are taken together. If both are
// partly written, one 16-byte read is counted; if one is, an 8-byte read. Mask 0x0f beside 0xf0
// gives the first and 0x0f beside 0xff the second. After a hit the writes are counted too, by
// whether both doublewords or only one has written bytes.
TEST_F(StoreLines, DoublewordStatisticsCountPartlyWrittenDoublewordsOfASectorPair) {
  struct Case {
    const char* what;
    std::int64_t status;  // 2 a hit; else the line is present (1) or missing (0)
    std::array<std::int64_t, 4> masks;
    std::int64_t read16_0, read16_1, read8_0, read8_1, writ16, writ8, status_after;
  } cases[] = {
      {"0x0f beside 0xff", 1, {0x0f, 0xff, 0, 0}, 0, 0, 1, 0, 0, 0, 1},
      {"0x0f beside 0xf0", 1, {0x0f, 0xf0, 0, 0}, 1, 0, 0, 0, 0, 0, 1},
      {"0x00 beside 0xff", 1, {0, 0xff, 0, 0}, 0, 0, 0, 0, 0, 0, 1},
      {"0x00 beside 0xff after a hit", 2, {0, 0xff, 0, 0}, 0, 0, 0, 0, 0, 1, 2},
      {"0x0f beside 0xff after a hit", 2, {0x0f, 0xff, 0, 0}, 0, 0, 1, 0, 1, 0, 2},
      {"the second pair", 1, {0, 0, 0x0f00, 0xff00}, 0, 0, 0, 1, 0, 0, 1},
      {"a miss: only the first written sector's pair", 0, {0x0f, 0xf0, 0x0f, 0xf0}, 1, 0, 0, 0, 0, 0, 0},
      {"a miss in the second pair", 0, {0, 0, 0xf0, 0x0f}, 1, 0, 0, 0, 0, 0, 0},
  };
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The infinite L1.5 makes the line present without a directory entry. On a miss the count goes
    // to the first row even for the second pair.
    out->inf_L1_5 = c.status == 0 ? 0 : 1;
    dispatch(4, 9, 0x1000);
    for (int s = 0; s < 4; ++s) g->store_sector[s].ok = c.masks[s];
    const std::array<std::int64_t, 6> before = {out->read16[0][0].count, out->read16[1][0].count,
                                                out->read8[0][0].count,  out->read8[1][0].count,
                                                out->writ16[0].count,    out->writ8[0].count};
    run_at(t++, {kStats}, [this, &c] { g->store_status = c.status == 2 ? 2 : 0; });
    EXPECT_EQ(out->read16[0][0].count - before[0], c.read16_0);
    EXPECT_EQ(out->read16[1][0].count - before[1], c.read16_1);
    EXPECT_EQ(out->read8[0][0].count - before[2], c.read8_0);
    EXPECT_EQ(out->read8[1][0].count - before[3], c.read8_1);
    EXPECT_EQ(out->writ16[0].count - before[4], c.writ16);
    EXPECT_EQ(out->writ8[0].count - before[5], c.writ8);
    EXPECT_EQ(g->store_status, c.status_after);
  }
  // A miss with no written sector leaves no pair to count, and the run ends. The text goes to
  // standard output, so it is sent to standard error for the check.
  out->inf_L1_5 = 0;
  for (auto& sector : g->store_sector) sector.ok = 0;
  EXPECT_EXIT((stdout_to_stderr(), run_at(t, {kStats}, [this] { g->store_status = 0; })), testing::ExitedWithCode(1),
              "code 15");
}

TEST_F(StoreLines, TheReadFinishAndTheStoreWriteTakeTheirSlotAndLeaveTheRequestQueue) {
  struct Case {
    model::MethodId method;
    std::int64_t cmd;
    int slot;
  } cases[] = {{kReadFinish, 14, 0}, {kStoreWrite, 10, 1}};
  Cycle t = 10;
  for (const Case& c : cases) {
    reset_stand_ins();
    // Entry 0 has the right id but the other command, entry 1 the right command but another id.
    // Only entry 2 matches both, so the shift must start at 2.
    g->rc_queue[0] = request(c.cmd == 14 ? 10 : 14, 7, 0x1080);
    g->rc_queue[1] = request(c.cmd, 6, 0x1080);
    g->rc_queue[2] = request(c.cmd, 7, 0x1080);
    dispatch(c.cmd, 7, 0x1080, 3);
    run_at(t, {c.method});
    const model::L1_5_cache_t_tag& slot = g->L1_5_cache_t[1][c.slot];
    EXPECT_EQ(slot.cmdx, c.cmd);
    EXPECT_EQ(slot.seq3.request_id, 7);
    // The slot is held for the three operations of the request.
    EXPECT_EQ(slot.ready_time, static_cast<std::int64_t>(t + 3));
    EXPECT_EQ(words().x, 3);
    ASSERT_EQ(stand_in(kShift).calls(), 1) << c.cmd;
    EXPECT_EQ(stand_in(kShift).seen[0].i, 2);
    t += 5;
  }
}

TEST_F(StoreLines, TheReadFinishAndTheStoreWriteStopWithoutTheirQueueEntryOrSectors) {
  dispatch(14, 7, 0x1080, 3);
  EXPECT_EXIT(run_at(10, {kReadFinish}), testing::ExitedWithCode(1), "1 cant find reload id 7 t 10.000000 ");
  dispatch(10, 7, 0x1080, 3);
  EXPECT_EXIT(run_at(10, {kStoreWrite}), testing::ExitedWithCode(1), "2 cant find reload id 7 t 10.000000 ");
  // The request queue is empty here too, so getting this message and not the one about the reload
  // shows that the sector count is checked first.
  dispatch(10, 7, 0x1080, 0);
  EXPECT_EXIT(run_at(10, {kStoreWrite}), testing::ExitedWithCode(1), " store write no sectors id 7 t 10.000000 ");
}

}  // namespace
}  // namespace nest_test
