// The cancellation of an instruction fetch's earlier nest requests: the
// search of the fetch, instruction-prefetch and suspend queues, the fetch-tag
// bookkeeping of each removed request and its stops, the intake that starts
// it for every instruction request, and the fetch unit's drop and tag-freeing
// delete.
#include <initializer_list>

#include "tests/model/nest/l15/record_caller.hpp"

namespace nest_test {
namespace {

using model::Request_tag;

// The fetch under test. Requests of other fetches use kPtr + 1 or kPtr + 2, so a search that
// ignored the pointer would remove the wrong entry.
constexpr std::int64_t kPtr = 0x55;

class FetchCancel : public RecordCallTest {
 protected:
  // Appends an instruction request of the fetch `ptr` to core queue q.
  Request_tag& waiting(int q, std::int64_t cmd, std::int64_t ptr, std::int64_t itag, std::int64_t clone,
                       std::int64_t id) {
    model::Core_queue_tag& queue = g->core_queue[q];
    // The new request goes behind the last counted one, and the count grows with it. The slot is
    // cleared next because it may still hold fields of an earlier case.
    Request_tag& r = queue.request[queue.request_num++];
    r = {};
    r.cmd = cmd;
    r.ciu_ptr = ptr;
    r.itag = itag;
    r.clone = clone;
    r.request_id = id;
    return r;
  }
  // The method takes the fetch pointer from its call record, so it is written there before the
  // call.
  std::int64_t cancel(std::int64_t t, std::int64_t ptr = kPtr) {
    return call_at(t, m::squash_gps_req_cosk_gpsctrlx, [ptr](model::gpsctrlx& d) { d.c = ptr; });
  }
  // Returns the ids in queue order, so a comparison shows which request left and also that the
  // rest closed up without changing places.
  std::vector<std::int64_t> ids(int q) {
    std::vector<std::int64_t> out;
    const model::Core_queue_tag& queue = g->core_queue[q];
    for (std::int64_t e = 0; e < queue.request_num; ++e) out.push_back(queue.request[e].request_id);
    return out;
  }
  // The cancel signal shared by all removals of a cycle: itag0_cancel tells that a tag is
  // cancelled and itag0 names it. A test that cancels repeatedly has to clear it in between.
  model::Inst_back_tag& back() { return k->inst_back; }
};

TEST_F(FetchCancel, AFetchRemovesItsFirstRequestOfEachSearchedQueueFetchQueueFirst) {
  waiting(10, 1, kPtr, 3, 1, 21);
  waiting(10, 1, kPtr + 1, 3, 1, 22);
  waiting(10, 1, kPtr, 3, 1, 23);  // a second match stays
  waiting(12, 2, kPtr + 1, 4, 1, 24);
  waiting(7, 3, kPtr, 4, 1, 25);  // a data request in the suspend queue never matches
  waiting(7, 2, kPtr, 4, 1, 26);
  cancel(10);
  EXPECT_EQ(ids(10), (std::vector<std::int64_t>{22, 23}));
  EXPECT_EQ(ids(12), (std::vector<std::int64_t>{24}));
  EXPECT_EQ(ids(7), (std::vector<std::int64_t>{25}));
  // Request 26 is the last one removed, which shows that the suspend queue is searched after the
  // fetch queue.
  EXPECT_EQ(context().o, 26);
  // Both removed requests are clones on tags with no sectors yet, so each adds two sectors and
  // neither raises the cancel signal.
  EXPECT_EQ(g->ifetch_itag[3].sectors, 2);
  EXPECT_EQ(g->ifetch_itag[4].sectors, 2);
  EXPECT_EQ(back().itag0_cancel, 0);

  // Two requests that each cancel their tag: the one of queue 10 goes first,
  // and the second cancel of the cycle stops the run.
  waiting(12, 2, kPtr + 2, 8, 0, 31);
  waiting(10, 1, kPtr + 2, 9, 0, 32);
  EXPECT_EXIT(cancel(11, kPtr + 2), testing::ExitedWithCode(1),
              " removing ciu ifu itag 8 but tag 9 already passed t 11.000000 \n");
}

TEST_F(FetchCancel, EachRemovedRequestAccountsItsSectorsToItsFetchTag) {
  // A clone value of 1 adds two sectors, from 0 to 2 or from 1 to 3, and the tag stays alive. If
  // two are already there, the other half is gone too and the tag is cancelled. Values 0 and 2
  // cancel at once. A cancel leaves the sector count as it was.
  const struct {
    std::int64_t clone, sectors_before;
    bool cancelled;
    std::int64_t sectors_after;
  } cases[] = {{0, 0, true, 0}, {0, 2, true, 2}, {1, 2, true, 2}, {1, 0, false, 2}, {2, 0, true, 0}, {1, 1, false, 3}};
  std::int64_t t = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "clone " << c.clone << " on " << c.sectors_before << " sectors");
    // The signal of the previous case must be down, since a second cancel on a raised signal stops
    // the run.
    back().itag0_cancel = back().itag0 = 0;
    g->ifetch_itag[6].sectors = c.sectors_before;
    waiting(10, 1, kPtr, 6, c.clone, 40);
    cancel(++t);
    EXPECT_EQ(g->core_queue[10].request_num, 0);
    // The freed slot is also emptied; a request left behind the count would stop a later search.
    EXPECT_EQ(g->core_queue[10].request[0].cmd, 0);
    EXPECT_EQ(context().o, 40);
    EXPECT_EQ(back().itag0_cancel, c.cancelled ? 1 : 0);
    EXPECT_EQ(back().itag0, c.cancelled ? 6 : 0);
    EXPECT_EQ(g->ifetch_itag[6].sectors, c.cancelled ? c.sectors_before : c.sectors_after);
  }
}

TEST_F(FetchCancel, ImpossibleTagCountsAndMisplacedRequestsStopTheRun) {
  const struct {
    std::int64_t clone, sectors, cancel_signal;
    bool beyond_count;
    const char* message;
  } cases[] = {
      {1, 3, 0, false, " clone removing 2 from 3 total itag 6 t 10.000000 \n"},
      {2, 2, 0, false, " clone removing 2 from 2 total itag 6 t 10.000000 \n"},
      {0, 0, 1, false, " removing ciu ifu itag 6 but tag 2 already passed t 10.000000 \n"},
      {0, 0, 0, true, " found illegal ifu request 10 t 10.000000 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    g->core_queue[10].request_num = 0;
    g->ifetch_itag[6].sectors = c.sectors;
    back().itag0_cancel = c.cancel_signal;
    back().itag0 = 2;
    // A request of another fetch takes slot 0, so the matching one sits in slot 1. Cutting the
    // count to 1 then leaves the match just behind the end of the queue, where the search still
    // finds it and reports it.
    waiting(10, 1, kPtr + 1, 6, c.clone, 39);
    waiting(10, 1, kPtr, 6, c.clone, 40);
    if (c.beyond_count) g->core_queue[10].request_num = 1;
    EXPECT_EXIT(cancel(10), testing::ExitedWithCode(1), c.message);
  }
  g->core_queue[10].request_num = 0;
  waiting(10, 1, kPtr, 6, 0, 40);
  // A signal of 2 is neither down nor raised and ends in a runtime error. Its text is sent to
  // stderr first, because the death check matches stderr alone.
  back().itag0_cancel = 2;
  EXPECT_EXIT((stdout_to_stderr(), cancel(10)), testing::ExitedWithCode(1), "code 15");
}

TEST_F(FetchCancel, TheIntakeCancelsTheFetchsEarlierRequestBeforeItEntersTheNewOne) {
  waiting(12, 2, kPtr, 5, 0, 20);
  // The counter is read before the intake, so it holds the id that the new request will get.
  const std::int64_t id = g->gps_scroll_id;
  call_at(5, m::copy_clear_core_io_gpsctrlx, [&](model::gpsctrlx&) { k->ifu_req = {1, 0x8000, 0, 0, 3, 0, 0, kPtr, 7, 0}; });
  EXPECT_EQ(g->core_queue[12].request_num, 0);
  EXPECT_EQ(back().itag0_cancel, 1);
  // The cancelled tag is 5, that of the earlier request, while the new request enters queue 10
  // with tag 7. In the reverse order the new request would match its own pointer.
  EXPECT_EQ(back().itag0, 5);
  ASSERT_EQ(g->core_queue[10].request_num, 1);
  EXPECT_EQ(g->core_queue[10].request[0].request_id, id);
  EXPECT_EQ(g->core_queue[10].request[0].itag, 7);
}

TEST_F(FetchCancel, TheFetchUnitsDropLeavesTheNestAndItsTagDeleteFreesTheTag) {
  waiting(10, 1, kPtr, 6, 0, 40);
  waiting(10, 1, kPtr, 7, 0, 41);
  g->ifetch_itag[6].used = 1;
  start<model::ref>(m::squash_gps_req_ref, g);
  run_cycles(2);
  EXPECT_EQ(ids(10), (std::vector<std::int64_t>{40, 41}));
  EXPECT_EQ(back().itag0_cancel, 0);

  // The record names queue 10 and entry 0, which is request 40 with tag 6.
  auto* r = kept_record<model::ref>();
  r->a = 10;
  r->x = 0;
  call_with(10, m::delete_req_x_from_q_a_and_itag_ref, r);
  EXPECT_EQ(ids(10), (std::vector<std::int64_t>{41}));
  EXPECT_EQ(g->ifetch_itag[6].used, 0);
  // The freed tag becomes ready two cycles after the delete at cycle 10.
  EXPECT_EQ(g->ifetch_itag[6].ready_t, 12);
  // Entry 0 is now request 41, whose tag 7 was not marked as used, so freeing it stops the run.
  EXPECT_EXIT(call_with(11, m::delete_req_x_from_q_a_and_itag_ref, r), testing::ExitedWithCode(1),
              " removing ciu ifu request trace 0 tag 7 nou in use t 11.000000 \n");
}

}  // namespace
}  // namespace nest_test
