// The deletes of the nest's queues: a core-queue entry (by the nest's words or
// an instruction's), an entry of the L1.5 request queue, and the stops of a
// delete of an entry the queue does not hold, which the return path's queues
// share.
#include <cstring>
#include <iterator>
#include <vector>

#include "model/nest/return_path/return_path.hpp"
#include "tests/model/nest/l15/record_caller.hpp"

namespace nest_test {
namespace {

using model::Request_tag;

constexpr int kQueue = 9;

// Entry e of a filled queue holds id e + 1, so the ids left after a delete show which records
// moved and in what order.
class QueueRemoval : public RecordCallTest {
 protected:
  // Fills the queue with requests 1 .. n, each record distinct in every word
  // group, and keeps a copy.
  template <std::size_t N>
  void fill(Request_tag (&queue)[N], std::int64_t& count, int n) {
    for (int e = 0; e < n; ++e) queue[e] = entry(e + 1);
    count = n;
    // Copies the whole array, not just the n entries in use, as the reference for whole-record
    // comparisons.
    before.assign(std::begin(queue), std::end(queue));
  }
  static Request_tag entry(std::int64_t id) {
    Request_tag r{};
    r.cmd = 3;
    r.request_id = id;
    r.addr = 0x1000 * id;
    r.state = 10;
    r.sector_count = 2;
    // These words lie apart from the ones above and differ for each id, so a move that copied only
    // part of a record would be noticed.
    r.mw_conf = id;
    r.sectors[3].wr = id;
    return r;
  }
  // Compares the bytes of the whole record, so a field added to it later is covered too.
  static bool same(const Request_tag& a, const Request_tag& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  std::vector<Request_tag> before;
};

TEST_F(QueueRemoval, ACoreQueueDeleteMovesTheLaterEntriesDownWholeAndFreesTheLastSlot) {
  // Removal of the first, last, middle and only entry, then the same delete driven by an
  // instruction. With 4 entries and entry 1 removed, ids 1, 3, 4 remain.
  const struct {
    int entries, removed;
    std::vector<int> left;  // ids in order
    bool by_instruction;
  } cases[] = {{3, 0, {2, 3}, false}, {3, 2, {1, 2}, false}, {4, 1, {1, 3, 4}, false},
               {1, 0, {}, false},     {3, 1, {1, 3}, true}};
  std::int64_t t = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entries << " entries, entry " << c.removed << " removed");
    model::Core_queue_tag& q = g->core_queue[kQueue];
    fill(q.request, q.request_num, c.entries);
    if (c.by_instruction) {
      auto* op = kept_record<model::inst>();
      // The instruction's variant takes the queue from a and the entry from x, where the nest's
      // variant takes i and j.
      op->a = kQueue;
      op->x = c.removed;
      call_with(++t, m::delete_req_x_from_q_a_inst, op);
    } else {
      call_at(++t, m::delete_req_j_from_q_i_gpsctrlx, [&](model::gpsctrlx& d) {
        d.i = kQueue;
        d.j = c.removed;
      });
    }
    ASSERT_EQ(q.request_num, c.entries - 1);
    // Ids start at 1, so id 3 is compared with before[2].
    for (std::size_t e = 0; e < c.left.size(); ++e)
      EXPECT_TRUE(same(q.request[e], before[static_cast<std::size_t>(c.left[e] - 1)])) << "slot " << e;
    EXPECT_EQ(q.request[c.entries - 1].cmd, 0);
    // The last record is copied down but not overwritten, so its slot still shows its own id; the
    // cleared command alone marks it free.
    EXPECT_EQ(q.request[c.entries - 1].request_id, c.entries) << "only the command is cleared";
  }
}

TEST_F(QueueRemoval, ARequestQueueDeleteAlsoClearsTheStateAndSectorCountOfTheFreedSlot) {
  // Removing entry 0 of ids 1, 2, 3 leaves 2, 3, so every later entry moves. Removing entry 2
  // leaves 1, 2 and moves nothing, yet the freed slot must be cleared just the same.
  for (const int removed : {0, 2}) {
    fill(g->rc_queue, g->rc_request_num, 3);
    call_at(10 + removed, m::shift_rc_queue_down_gpsctrlx, [&](model::gpsctrlx& d) { d.i = removed; });
    ASSERT_EQ(g->rc_request_num, 2);
    EXPECT_EQ(g->rc_queue[0].request_id, removed == 0 ? 2 : 1);
    EXPECT_TRUE(same(g->rc_queue[1], before[removed == 0 ? 2 : 1]));
    const Request_tag& freed = g->rc_queue[2];
    EXPECT_EQ(freed.cmd, 0);
    EXPECT_EQ(freed.state, 0);
    EXPECT_EQ(freed.sector_count, 0);
    // The third record's own value: words other than the command, state and sector count survive
    // in the freed slot.
    EXPECT_EQ(freed.mw_conf, 3);
  }
}

// A valid entry lies from 0 to the count less one. The cases try the count itself, an empty queue
// and, for the core queue, a negative index.
TEST_F(QueueRemoval, ADeleteOfAnEntryTheQueueDoesNotHoldStopsTheRun) {
  const struct {
    bool core_queue;
    int entries, removed;
    const char* message;
  } cases[] = {
      {true, 0, 0, " removing entry 0 of core queue 9 with 0 entries t 10.000000 \n"},
      {true, 2, 2, " removing entry 2 of core queue 9 with 2 entries t 10.000000 \n"},
      {true, 2, -1, " removing entry -1 of core queue 9 with 2 entries t 10.000000 \n"},
      {false, 0, 0, " removing entry 0 of rc_queue with 0 entries t 10.000000 \n"},
      {false, 3, 3, " removing entry 3 of rc_queue with 3 entries t 10.000000 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    if (c.core_queue) {
      fill(g->core_queue[kQueue].request, g->core_queue[kQueue].request_num, c.entries);
      EXPECT_EXIT(call_at(10, m::delete_req_j_from_q_i_gpsctrlx,
                          [&](model::gpsctrlx& d) {
                            d.i = kQueue;
                            d.j = c.removed;
                          }),
                  testing::ExitedWithCode(1), c.message);
    } else {
      fill(g->rc_queue, g->rc_request_num, c.entries);
      EXPECT_EXIT(call_at(10, m::shift_rc_queue_down_gpsctrlx, [&](model::gpsctrlx& d) { d.i = c.removed; }),
                  testing::ExitedWithCode(1), c.message);
    }
  }
}

TEST_F(QueueRemoval, TheReturnPathsQueuesStopTheSameWay) {
  g->retry_request_num = 1;
  // Called directly, without a method of the model around it. The count is lowered through the
  // reference, so the second identical call finds an empty queue and stops.
  model::return_path::remove_entry(g->retry_queue, g->retry_request_num, 0, "retry_queue");
  EXPECT_EQ(g->retry_request_num, 0);
  EXPECT_EXIT(model::return_path::remove_entry(g->retry_queue, g->retry_request_num, 0, "retry_queue"),
              testing::ExitedWithCode(1), " removing entry 0 of retry_queue with 0 entries t ");
}

TEST_F(QueueRemoval, ACoreQueueNumberOutsideTheNineteenIsRuntimeError15) {
  // Queues are numbered from 0, so 19 is the first number out of range. The outer parentheses make
  // one statement of the redirect and the call, and the redirect has to come first for the message
  // to be matched.
  EXPECT_EXIT((stdout_to_stderr(), call_at(10, m::delete_req_j_from_q_i_gpsctrlx, [](model::gpsctrlx& d) { d.i = 19; })),
              testing::ExitedWithCode(1), "code 15");
}

}  // namespace
}  // namespace nest_test
