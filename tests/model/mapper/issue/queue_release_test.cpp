// The issue-queue release after issue, at a flush, of the rq slot, and the
// move into the rq.
#include <string>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_taken.hpp"
#include "tests/model/mapper/issue/issue_fixture.hpp"

namespace issue_test {
namespace {

using kernel::Ctx;
using kernel::Task;

constexpr bool kFour = CORVANE_THREADS == 4;

int rq_dumps = 0;
Task<> rq_dump(Ctx) {
  ++rq_dumps;
  co_return;
}
const bool replaced = model::replace_method_for_test<&rq_dump>(m::mapper::look_at_rq_ops_inst);

class QueueRelease : public IssueTest {
 protected:
  void SetUp() override {
    IssueTest::SetUp();
    rq_dumps = 0;
  }

  // An op of thread 1 holding entry p of half `fxu`, unified-queue
  // position 5 with `sharers` ops and the next-to-finish issue hold, counted
  // in the occupancy counters.
  void hold(model::inst& op, int fxu, int p, std::int64_t sharers = 1) {
    op.id = 40;
    op.trace = 1;
    map->block_issue_id = 40;
    map->block_issue_trace = 1;
    op.fxu = fxu;
    op.myqpos = 5;
    model::Fx_slot_tag& e = fx_entry(*map, fxu, p);
    e.iid = 40;
    e.trace_iss = 1;
    e.bcp8i = 1;
    model::issue::rebuild_fx_taken(*map);  // an entry written by hand
    map->uniq_pos[5].iid = 40;
    map->uniq_pos[5].ttrace = 1;
    map->uniq_pos[5].count = sharers;
    map->fx_issue_q = map->flush[1].fx_issue_q = 3;
    map->fx_issue_fxu = map->fx_issue_lsu = 3;
    map->dispatch[1].fx_issue_fxu = map->dispatch[1].fx_issue_lsu = 3;
  }

  template <class Prepare>
  void clear_after_issue(std::int64_t cycle, Prepare prepare) {
    run_on_op(m::mapper::clear_fx_issue_inst, cycle, prepare);
  }
};

TEST_F(QueueRelease, AnIssuedOpFreesItsEntryAfterItsDelayAndItsCountsTwoCyclesLater) {
  struct Case {
    std::int64_t access, etype, fx_on_lsu, ready_time;
  };
  const Case cases[] = {{1, 0, 0, 104}, {0, 0, 1, 104}, {0, 0x20, 0, kFour ? 104 : 101},
                        {0, 0x30, 0, 101},  {2, 0, 0, 103}};
  std::int64_t cycle = 100;
  for (const Case& k : cases) {
    clear_after_issue(cycle, [&](model::inst& op) {
      hold(op, 0, 30);
      op.access = k.access;
      op.etype = k.etype;
      op.fx_on_lsu = k.fx_on_lsu;
    });
    const model::Fx_slot_tag& e = fx_entry(*map, 0, 30);
    EXPECT_EQ(e.iid, 999999998) << k.access << " " << k.etype;
    EXPECT_EQ(e.ready_time, cycle + k.ready_time - 100) << k.access << " " << k.etype;
    EXPECT_EQ(e.bcp8i, 0);
    EXPECT_EQ(map->uniq_pos[5].iid, kFour ? 40 : 0);
    run_cycles(1);
    EXPECT_EQ(map->fx_issue_q, 3);
    run_cycles(1);
    EXPECT_EQ(map->fx_issue_q, 2) << "counts drop two cycles after the issue";
    EXPECT_EQ(map->flush[1].fx_issue_q, 2);
    EXPECT_EQ(map->fx_issue_lsu, 2);
    EXPECT_EQ(map->dispatch[1].fx_issue_lsu, 2);
    EXPECT_EQ(map->fx_issue_fxu, 3);
    EXPECT_EQ(map->block_issue_id, 40);
    run_cycles(1);
    EXPECT_EQ(map->block_issue_id, 0) << "the issue hold clears three cycles after the release";
    cycle += 10;
  }
  EXPECT_EQ(out->NTF[11].count, 5);
}

TEST_F(QueueRelease, TheOpsOfAPairShareTheirPositionUntilTheLastLeaves) {
  if (kFour) GTEST_SKIP() << "four threads keep no positions";
  clear_after_issue(100, [&](model::inst& op) {
    hold(op, 0, 30, 2);
    op.access = 1;  // ready at 104
  });
  EXPECT_EQ(map->uniq_pos[5].count, 1);
  EXPECT_EQ(map->uniq_pos[5].iid, 40);
  EXPECT_EQ(map->uniq_pos[5].ready_time, 104);
  clear_after_issue(101, [&](model::inst& op) {
    op.id = 41;
    op.trace = 1;
    op.fxu = 1;
    op.etype = 0x20;  // ready at 102
    op.myqpos = 5;
    fx_entry(*map, 1, 31).iid = 41;
    fx_entry(*map, 1, 31).trace_iss = 1;
    model::issue::rebuild_fx_taken(*map);
  });
  EXPECT_EQ(map->uniq_pos[5].count, 0);
  EXPECT_EQ(map->uniq_pos[5].iid, 0);
  EXPECT_EQ(map->uniq_pos[5].ttrace, 0);
  EXPECT_EQ(map->uniq_pos[5].ready_time, 104);  // never earlier than the first holder's entry
}

// A floating-point store's address op leaves itself out of its quad while its
// data op shares the position; the data op's issue from the fixed-point half
// makes the address op count from the release cycle on.
TEST_F(QueueRelease, AStoreDataOpHandsItsPositionCountToAFloatingPointAddressOp) {
  struct Case {
    const char* what;
    std::int64_t access, partner_etype, partner_trace, force_count;
  };
  const Case cases[] = {
      {"floating-point store", 2, 0x10, 1, kFour ? 0 : 103},
      {"integer store: the address op counts itself", 2, 0, 1, 0},
      {"address op of another thread", 2, 0x10, 0, 0},
      {"not a store", 0, 0x10, 1, 0},
  };
  std::int64_t cycle = 100;
  for (const Case& k : cases) {
    model::Fx_slot_tag& partner = fx_entry(*map, 0, 12);
    partner = {};
    partner.iid = 39;
    partner.trace_iss = k.partner_trace;
    partner.etype = k.partner_etype;
    clear_after_issue(cycle, [&](model::inst& op) {
      hold(op, 1, 31, 2);
      op.access = k.access;  // released 3 cycles on
    });
    EXPECT_EQ(partner.force_count, k.force_count == 0 ? 0 : k.force_count + cycle - 100) << k.what;
    cycle += 10;
  }
}

// No entry lies below the position dispatch places at next (every position
// below it is free in both halves), so the search for an op's entry begins
// there; an op of id 0, the id every free entry bears, searches them all.
TEST_F(QueueRelease, TheSearchForTheEntryBeginsWhereDispatchPlacesNext) {
  struct Case {
    const char* what;
    std::int64_t id, start;
    int released;
  };
  const Case cases[] = {
      {"the entry at the start", 40, 30, 30},
      {"the entry above a start of 0", 40, 0, 30},
      {"id 0: the first free entry of its thread, below the start", 0, 30, 3},
  };
  fx_entry(*map, 0, 3).trace_iss = 1;  // free, left by an op of thread 1
  std::int64_t cycle = 100;
  for (const Case& k : cases) {
    map->grup_fx_issue_q_start = k.start;
    clear_after_issue(cycle, [&](model::inst& op) {
      hold(op, 0, 30);
      op.id = k.id;
      map->uniq_pos[5].iid = k.id;
      op.access = 1;  // ready 4 cycles on
    });
    EXPECT_EQ(fx_entry(*map, 0, k.released).iid, 999999998) << k.what;
    EXPECT_EQ(fx_entry(*map, 0, k.released).ready_time, cycle + 4) << k.what;
    EXPECT_EQ(fx_entry(*map, 0, 30).iid, k.released == 30 ? 999999998 : 40) << k.what;
    cycle += 10;
  }
}

// The op's entry is found wherever it lies between the search's start and
// the last position.
TEST_F(QueueRelease, TheEntryIsFoundAnywhereFromTheStartToTheLastPosition) {
  struct Case {
    int at, start;
  };
  const Case cases[] = {{111, 0},   {111, 104}, {111, 105}, {111, 109}, {110, 106}, {109, 109},
                        {108, 101}, {50, 47},   {63, 0},    {63, 63},   {64, 0},    {64, 63}, {64, 64}};
  std::int64_t cycle = 100;
  for (const Case& k : cases) {
    map->grup_fx_issue_q_start = k.start;
    clear_after_issue(cycle, [&](model::inst& op) {
      hold(op, 1, k.at);
      op.access = 1;  // ready 4 cycles on
    });
    EXPECT_EQ(fx_entry(*map, 1, k.at).iid, 999999998) << k.at << " from " << k.start;
    EXPECT_EQ(fx_entry(*map, 1, k.at).ready_time, cycle + 4) << k.at << " from " << k.start;
    cycle += 10;
  }
}

// The op's entry is the lowest holding its id, thread and sub-op, released
// after issue and at a flush alike, whatever other entry holds its id or
// shares its id's low byte, above or below it; the release keeps the holder
// counts as built from the entries.
TEST_F(QueueRelease, TheLowestEntryOfTheOpIsReleasedWhereverOthersHoldItsId) {
  struct Case {
    const char* what;
    int at;  // the other entry's position; -1: none
    std::int64_t id, trace, sub_id;
    int released;
  };
  const Case cases[] = {
      {"the op alone, near the floor", -1, 0, 0, 0, 30},
      {"the same op again above", 90, 40, 1, 0, 30},
      {"the same op again below", 20, 40, 1, 0, 20},
      {"another thread's op of the id below", 20, 40, 0, 0, 30},
      {"another sub-op of the id above", 90, 40, 1, 1, 30},
      {"an id of the same low byte below", 20, 296, 1, 0, 30},
  };
  map->grup_fx_issue_q_start = 0;
  std::int64_t cycle = 100;
  for (const bool issued : {true, false})
    for (const Case& k : cases) {
      const std::string what = std::string(k.what) + (issued ? ", issued" : ", flushed");
      for (int p = 0; p < 112; ++p) fx_entry(*map, 0, p).iid = 0;
      if (k.at >= 0) {
        model::Fx_slot_tag& other = fx_entry(*map, 0, k.at);
        other.iid = k.id;
        other.trace_iss = k.trace;
        other.sub_iid = k.sub_id;
      }
      run_on_op(issued ? m::mapper::clear_fx_issue_inst : m::mapper::flush_fx_issue_inst, cycle,
                [&](model::inst& op) { hold(op, 0, 30); });
      EXPECT_EQ(fx_entry(*map, 0, k.released).iid, 999999998) << what;
      if (k.at >= 0 && k.at != k.released) EXPECT_EQ(fx_entry(*map, 0, k.at).iid, k.id) << what;
      if (k.released != 30) EXPECT_EQ(fx_entry(*map, 0, 30).iid, 40) << what;
      model::issue::FxTaken& taken = model::issue::fx_taken(*map);
      const auto kept = taken.holders;
      model::issue::rebuild_fx_taken(*map);
      EXPECT_TRUE(kept == taken.holders) << what;
      cycle += 10;
    }
}

// A flushed op that alone holds its id's byte is sought from the entry the
// last flushed op's release found, down and then up: found wherever that
// position lies against its own entry and the floor, and the position found
// is where the next flushed op's search starts.
TEST_F(QueueRelease, AFlushedOpIsFoundWhereverTheLastFlushedOnesEntryLay) {
  struct Case {
    const char* what;
    int at, last;
  };
  const Case cases[] = {
      {"the last one just above", 30, 31},
      {"the last one far above, across the words' boundary", 30, 100},
      {"none yet", 30, 112},
      {"the last one at the entry", 30, 30},
      {"the last one just below", 30, 29},
      {"the last one below the floor", 30, 3},
      {"the entry at the top, the last one in the word below", 111, 60},
      {"the entry at the floor, the last one above", 10, 64},
  };
  map->grup_fx_issue_q_start = 10;
  std::int64_t cycle = 100;
  for (const Case& k : cases) {
    for (int p = 0; p < 112; ++p) fx_entry(*map, 0, p).iid = 0;
    run_on_op(m::mapper::flush_fx_issue_inst, cycle, [&](model::inst& op) {
      hold(op, 0, k.at);
      model::issue::fx_taken(*map).flushed_at[0] = k.last;
    });
    EXPECT_EQ(fx_entry(*map, 0, k.at).iid, 999999998) << k.what;
    EXPECT_EQ(fx_entry(*map, 0, k.at).ready_time, cycle + 3) << k.what;
    EXPECT_EQ(model::issue::fx_taken(*map).flushed_at[0], k.at) << k.what;
    cycle += 10;
  }
}

TEST_F(QueueRelease, APositionHeldByAnotherOpStopsTheRun) {
  if (kFour) GTEST_SKIP() << "four threads keep no positions";
  EXPECT_EXIT(clear_after_issue(100,
                                [&](model::inst& op) {
                                  hold(op, 0, 30);
                                  map->uniq_pos[5].iid = 44;
                                  op.image = 0x7c0802a6;
                                }),
              testing::ExitedWithCode(1),
              "uniq_pos 5 is not me8; id 40 trace 1 found id 44 trace 1 image 7c0802a6 at 100.000000\n");
}

TEST_F(QueueRelease, OpsInTheRqGiveBackTheirRqSlotOnly) {
  struct Case {
    std::int64_t rq;
    bool slot_freed;
  };
  std::int64_t cycle = 10;
  for (const Case& k : {Case{7, true}, Case{20, false}}) {
    map->rq_slot[3].iid = 40;
    map->rq_slot[3].rqq_tag = 12;
    cycle += 4;  // the release clears the issue hold before the next op takes it
    run_on_op(m::mapper::flush_fx_issue_inst, cycle, [&](model::inst& op) {
      hold(op, 0, 30);
      op.rq = k.rq;
      op.rq_tag = 12;
    });
    EXPECT_EQ(map->rq_slot[3].iid, k.slot_freed ? 0 : 40) << k.rq;
    EXPECT_EQ(fx_entry(*map, 0, 30).iid, 40) << k.rq;
    EXPECT_EQ(map->fx_issue_q, 3) << k.rq;
    EXPECT_EQ(map->fx_issue_lsu, 3) << k.rq;
  }
  // After issue the release of an op in the rq is that of its rq slot.
  clear_after_issue(cycle + 4, [&](model::inst& op) {
    hold(op, 0, 30);
    op.rq = 7;
    op.rq_tag = 12;
  });
  EXPECT_EQ(map->rq_slot[3].iid, 0);
  EXPECT_EQ(fx_entry(*map, 0, 30).iid, 40);
  run_cycles(3);
  EXPECT_EQ(out->NTF[11].count, 3);
}

TEST_F(QueueRelease, AFlushedOpGivesBackItsEntryPositionCountsAndQueueAccounting) {
  map->serializer_count = 1;
  model::L1Dcache& l1 = *l1d;
  l1.load_q_used = l1.r_load_q_used = 5;
  map->flush[1].lrq_used = map->flush[1].r_lrq_used = 5;
  map->flush[0].lrq_used_trg = map->flush[0].r_lrq_used_trg = 5;
  run_on_op(m::mapper::flush_fx_issue_inst, 50, [&](model::inst& op) {
    hold(op, 0, 30);
    op.access = 1;
    op.lrq_used = kFour ? 32 : 44;  // the largest real LRQ number
    op.serialize = 1;
    op.lrq_alloc_time = 20;
  });
  EXPECT_EQ(fx_entry(*map, 0, 30).iid, 999999998);
  EXPECT_EQ(fx_entry(*map, 0, 30).ready_time, 54);
  EXPECT_EQ(map->fx_issue_q, 2);
  EXPECT_EQ(map->fx_issue_lsu, 2);
  EXPECT_EQ(l1.load_q_used, 4);
  EXPECT_EQ(l1.r_load_q_used, 4);
  EXPECT_EQ(map->flush[1].r_lrq_used, 4);
  EXPECT_EQ(map->flush[0].lrq_used_trg, 4);
  EXPECT_EQ(map->serializer_count, 0);
  EXPECT_EQ(out->PMU_LRQ_num, 1);
  EXPECT_EQ(out->PMU_LRQ_tot, 30);
  EXPECT_EQ(map->uniq_pos[5].iid, kFour ? 40 : 0);
}

// A flushed op of the fixed-point half gives back that half's counts; a
// flushed store frees the SRQ entry it holds and its store counts, and its
// time in the SRQ goes to the PMU totals.
TEST_F(QueueRelease, AFlushedFixedPointStoreGivesBackItsHalfsCountsAndItsSrqEntry) {
  model::L1Dcache& l1 = *l1d;
  l1.SRQ[6].iid = 40;
  l1.store_q_used = l1.r_store_q_used = 5;
  l1.complete[1].srq_used = l1.complete[1].r_srq_used = 5;
  l1.complete[0].srq_used_trg = l1.complete[0].r_srq_used_trg = 5;
  run_on_op(m::mapper::flush_fx_issue_inst, 50, [&](model::inst& op) {
    hold(op, 1, 30);
    op.access = 2;
    op.uses_a_srq = 1;
    op.srq_used = 3;
    op.srq_alloc_time = 20;
    ptr_assign(&op.cmp_slot_held, header_of(&op), &l1.SRQ[6], header_of(&l1));
  });
  EXPECT_EQ(map->fx_issue_fxu, 2);
  EXPECT_EQ(map->dispatch[1].fx_issue_fxu, 2);
  EXPECT_EQ(map->fx_issue_lsu, 3);
  EXPECT_EQ(map->dispatch[1].fx_issue_lsu, 3);
  EXPECT_EQ(l1.SRQ[6].iid, 0);
  EXPECT_EQ(l1.store_q_used, 4);
  EXPECT_EQ(l1.r_store_q_used, 4);
  EXPECT_EQ(l1.complete[1].srq_used, 4);
  EXPECT_EQ(l1.complete[1].r_srq_used, 4);
  EXPECT_EQ(l1.complete[0].srq_used_trg, 4);
  EXPECT_EQ(l1.complete[0].r_srq_used_trg, 4);
  EXPECT_EQ(out->PMU_SRQ_num, 1);
  EXPECT_EQ(out->PMU_SRQ_tot, 30);
}

TEST_F(QueueRelease, AFlushedLoadInTheRingWithdrawsItsRingEntryMergedOrNot) {
  if (kFour) GTEST_SKIP() << "four threads have no allocation rings";
  model::Lrq_alloc_queue_tag& ring = map->lrq_alloc_queue[9];
  ring = {40, 1, 0, 0, 0, 0};
  l1d->load_q_used = 5;
  run_on_op(m::mapper::flush_fx_issue_inst, 50, [&](model::inst& op) {
    hold(op, 0, 30);
    op.access = 1;
    op.lrq_used = 10009;
    op.lrq_merged = 1;
  });
  EXPECT_EQ(ring.iid, 0);
  EXPECT_EQ(l1d->load_q_used, 5);
}

TEST_F(QueueRelease, LrqAndSrqNumbersThatAreNeitherRealNorRingPlacesStopTheRun) {
  struct Case {
    std::int64_t access, lrq_used, srq_used;
    const char* message;
  };
  const Case cases[] = {
      {1, 45, 0, "ERROR no index into lrq_alloc_queue \\(flush\\) - id 40 trace 1 lrq_used 45 at 60.000000"},
      {2, 0, 41, "ERROR no index into srq_alloc_queue \\(flush\\) - id 40 trace 1 srq_used 41 at 60.000000"},
      {1, 10003, 0, "ERROR lrq_alloc_queue\\[3\\] not me! \\(flush\\) - id 40 trace 1 lrq_alloc_tail 0 found iid 0"},
  };
  for (const Case& k : cases) {
    if (kFour) break;  // four threads: a larger number gives back nothing more
    EXPECT_EXIT(run_on_op(m::mapper::flush_fx_issue_inst, 60,
                          [&](model::inst& op) {
                            hold(op, 0, 30);
                            op.access = k.access;
                            op.uses_a_srq = k.access == 2;
                            op.lrq_used = k.lrq_used;
                            op.srq_used = k.srq_used;
                          }),
                testing::ExitedWithCode(1), k.message);
  }
  // The largest real numbers pass.
  run_on_op(m::mapper::flush_fx_issue_inst, 61, [&](model::inst& op) {
    hold(op, 0, 30);
    op.access = 2;
    op.uses_a_srq = 1;
    op.srq_used = kFour ? 32 : 40;
  });
  EXPECT_EQ(l1d->r_store_q_used, -1);
  EXPECT_EQ(l1d->complete[1].r_srq_used, -1);
}

TEST_F(QueueRelease, AMoveIntoTheRqKeepsASlotInReserveForEachThreadWithNoLoadAtTheNest) {
  if (CORVANE_THREADS != 2) GTEST_SKIP() << "the reserve of two threads";
  struct Case {
    std::int64_t loads_at_nest_0, loads_at_nest_1, reject_reason;
    bool moves;
  };
  std::int64_t cycle = 10;
  for (const Case& k : {Case{1, 0, 0, true}, Case{0, 0, 0, false}, Case{0, 0, 20, true}}) {
    map->rq_num = 22;
    map->rq_to_nest[0].cnt = k.loads_at_nest_0;
    map->rq_to_nest[1].cnt = k.loads_at_nest_1;
    model::inst* op = run_on_op(m::mapper::check_transfer_to_rq_inst, ++cycle, [&](model::inst& o) {
      hold(o, 0, 30);
      o.trace = 0;
      o.reject_reason = k.reject_reason;
      fx_entry(*map, 0, 30).trace_iss = 0;
    });
    EXPECT_EQ(map->rq_num, k.moves ? 23 : 22) << cycle;
    EXPECT_EQ(op->rq != 0, k.moves) << cycle;
    if (!k.moves) continue;
    EXPECT_EQ(op->rq, k.reject_reason != 0 ? k.reject_reason : 100);
    EXPECT_EQ(map->rq_slot[22].iid, 40);
    EXPECT_EQ(fx_entry(*map, 0, 30).ready_time, cycle + 6);
    EXPECT_EQ(map->fx_issue_lsu, 2);
  }
}

}  // namespace
}  // namespace issue_test
