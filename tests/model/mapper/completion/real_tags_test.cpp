// The take of a granted reorder-queue entry from the allocation rings: which
// entries it looks at, when the real entry counts for the issue test, the
// order of its two halves and its consistency stops.
#include <string>

#include "model/mapper/issue/fx_entry.hpp"
#include "tests/model/mapper/completion/completion_fixture.hpp"

namespace completion_test {
namespace {

class RealTagTest : public CompletionTest {
 protected:
  // A load waiting in LRQ ring slot `slot`, granted or not, held in issue slot
  // 7 of side 1.
  model::inst& waiting_load(std::int64_t slot, bool granted) {
    model::inst& op = op_running(m::mapper::get_real_tag_inst);
    op.cmpl_index = 3;
    op.access = 1;
    op.fxu = 1;
    op.sub_id = 2;
    // A value of 10000 or more names a ring slot instead of a real entry: 10003 waits in slot 3.
    // The ring entry must carry the same id, as the take checks the owner.
    op.lrq_used = 10000 + slot;
    map->lrq_alloc_queue[slot] = {op.id, 0, 0, 40, granted ? 1 : 0, 1};
    // The take writes the real entry into the issue slot holding this id, and stops the run if it
    // finds none, so the slot has to be filled before the run goes on.
    fx_entry(*map, 1, 7).iid = op.id;
    fx_entry(*map, 1, 7).sub_iid = op.sub_id;
    return op;
  }
  void also_in_srq(model::inst& op, std::int64_t slot, bool granted) {
    op.uses_a_srq = 1;
    op.srq_used = 10000 + slot;
    map->srq_alloc_queue[slot] = {op.id, 0, 0, 40, granted ? 1 : 0, 1};
  }
  // The stall reasons of an entry are kept by the low four bits of the id: 500 & 15 is 4.
  std::int64_t stall(int reason) const { return map->cmpl[3].stall_reason[500 & 15].why[reason].count; }
};

TEST_F(RealTagTest, AGrantedLoadTakesItsEntryCountedFromItsDispatchAndTheGrantHistory) {
  struct Case {
    const char* name;
    std::int64_t dispatched_before;  // cycles before the take
    std::int64_t grants_before[3];   // a grant in cycle c - d for each d (0: none, -1: in cycle c)
    std::int64_t counted_after_dispatch;  // -1: the take cycle itself
  };
  // The entry counts from dispatch + 5, plus one for each grant recorded in the cycles between
  // dispatch and take. Dispatched 4 cycles before with grants 1 and 3 back, it counts from c - 4 +
  // 7 = c + 3. A grant in the take cycle adds nothing, and five cycles after dispatch the take
  // cycle itself counts, whatever the grants.
  const Case cases[] = {
      {"grants one and three cycles back", 4, {1, 3, 0}, 7},
      {"grant two cycles back", 4, {2, 0, 0}, 6},
      {"no grant", 4, {0, 0, 0}, 5},
      {"grant in the take cycle", 4, {-1, 0, 0}, 5},
      {"slot sixteen cycles stale", 4, {17, 0, 0}, 5},
      {"five cycles after dispatch", 5, {1, 2, 3}, -1},
  };
  std::int64_t slot = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::int64_t c = last_cycle() + 1;
    // Grants of an earlier case would still lie within the window of this one, so the history is
    // cleared first.
    for (model::Xtime_tag& h : map->lrq_alloc_hist) h.xtime = 0;
    for (std::int64_t d : k.grants_before) {
      if (d == 0) continue;
      const std::int64_t at = d == -1 ? c : c - d;
      // The history is a ring of 16 cycles. Adding 16 before the second modulo keeps the index
      // positive for cycles before 0: -3 gives 13. A grant 17 cycles back shares its slot with the
      // cycle just before, and is told apart by the stored time alone.
      map->lrq_alloc_hist[(at % 16 + 16) % 16].xtime = at;
    }
    model::inst& op = waiting_load(slot, true);
    op.cycle_dispatched = c - k.dispatched_before;
    const model::Flush_tag before = map->flush[0];
    const std::int64_t real = l1->r_load_q_used;
    run_until(c);
    const std::int64_t counted = k.counted_after_dispatch < 0 ? c : c - k.dispatched_before + k.counted_after_dispatch;
    EXPECT_EQ(fx_entry(*map, 1, 7).lrq_used, 1);
    EXPECT_EQ(fx_entry(*map, 1, 7).lrq_used_time, counted);
    EXPECT_EQ(map->flush[0].r_lrq_used, before.r_lrq_used + 1);
    EXPECT_EQ(map->flush[0].r_lrq_used_trg, before.r_lrq_used_trg + 1);
    EXPECT_EQ(l1->r_load_q_used, real + 1);
    const model::Lrq_alloc_queue_tag& e = map->lrq_alloc_queue[slot];
    EXPECT_EQ(e.iid + e.ttrace + e.go, 0);
    // The entry is released by clearing its owner and go mark; the group tag stays behind.
    EXPECT_EQ(e.ggtag, 40);
    // Each case uses another ring slot, 0 to 25 in steps of 5, so the index has to come from
    // lrq_used.
    slot += 5;
  }
  EXPECT_EQ(st->POWER_LTAG_REAL, 6);
  EXPECT_EQ(stall(83), 0);
}

TEST_F(RealTagTest, ARealOrUngrantedEntryIsLeftAsItIs) {
  // Its ring entry is granted, but lrq_used 44 is already a real entry, so nothing is taken and no
  // stall is counted. The single stall comes from the ungranted load.
  model::inst& real = waiting_load(3, true);
  real.lrq_used = 44;
  waiting_load(4, false);
  run_until(kStart);
  EXPECT_EQ(map->lrq_alloc_queue[3].iid, 500);
  EXPECT_EQ(map->lrq_alloc_queue[4].iid, 500);
  EXPECT_EQ(fx_entry(*map, 1, 7).lrq_used, 0);
  EXPECT_EQ(st->POWER_LTAG_REAL, 0);
  EXPECT_EQ(stall(83), 1);
}

TEST_F(RealTagTest, BothHalvesRunInOneCallTheLoadHalfFirst) {
  // The load half is refused and counts a stall, but the store half must still take its granted
  // entry in the same call.
  model::inst& first = waiting_load(1, false);
  first.cycle_dispatched = kStart - 1;
  also_in_srq(first, 2, true);
  const std::int64_t srq_of_thread = l1->complete[0].r_srq_used;
  run_until(kStart);
  EXPECT_EQ(stall(83), 1);
  EXPECT_EQ(stall(84), 0);
  EXPECT_EQ(fx_entry(*map, 1, 7).srq_used, 1);
  // Dispatched in kStart - 1 with no grants in the history, the entry counts from dispatch + 5,
  // which is kStart + 4.
  EXPECT_EQ(fx_entry(*map, 1, 7).srq_used_time, kStart + 4);
  EXPECT_EQ(st->POWER_STAG_REAL, 1);
  EXPECT_EQ(l1->complete[0].r_srq_used, srq_of_thread);  // the granter counted it

  st->ltag_debug = 1;
  st->scroll_begin2 = 0;
  st->scroll_end2 = 1000;
  // Now both halves are granted, and the order of their debug lines shows which ran first.
  also_in_srq(waiting_load(5, true), 6, true);
  testing::internal::CaptureStderr();
  run_until(kStart + 1);
  const std::string lines = testing::internal::GetCapturedStderr();
  const auto lrq = lines.find(" LRQ id 500 trace 0 lrq_used    10005 lrq_alloc_queue[5] got go");
  const auto srq = lines.find(" SRQ id 500 trace 0 srq_used    10006 srq_alloc_queue[6] got go");
  ASSERT_NE(lrq, std::string::npos) << lines;
  ASSERT_NE(srq, std::string::npos) << lines;
  EXPECT_LT(lrq, srq);
}

TEST_F(RealTagTest, InconsistentEntriesStopTheRun) {
  struct Case {
    const char* name;
    void (*prepare)(model::mapper&, model::inst&);
    const char* message;
  };
  const Case cases[] = {
      {"used value between capacity and ring", [](model::mapper&, model::inst& op) { op.lrq_used = 45; },
       "ERROR no index into lrq_alloc_queue - id 500 trace 0 lrq_used 45 at 10.000000"},
      {"slot of another operation", [](model::mapper& map, model::inst&) { map.lrq_alloc_queue[0].iid = 501; },
       "ERROR lrq_alloc_queue\\[0\\] not me! - id 500 trace 0 lrq_alloc_tail 0 found iid 501 ttrace 0 go 1"},
      {"issue slot gone", [](model::mapper& map, model::inst&) { fx_entry(map, 1, 7).iid = 0; },
       "1 fx issue slot dispeared while making lrq eligible 500"},
      {"store slot of another thread",
       [](model::mapper& map, model::inst& op) {
         // The operation now waits as a store in SRQ slot 1. The entry there has its id but thread
         // 1, so the id alone must not be enough to take it.
         op.access = 0;
         op.uses_a_srq = 1;
         op.srq_used = 10001;
         map.srq_alloc_queue[1] = {500, 1, 0, 0, 1, 0};
       },
       "ERROR srq_alloc_queue\\[1\\] not me! - id 500 trace 0 srq_alloc_tail 0 found iid 500 ttrace 1 go 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The statement runs in a child process, so the damage a case does to the mapper is gone
    // before the next one. waiting_load is evaluated as an argument, so prepare changes a setup
    // that is already complete.
    EXPECT_EXIT(
        {
          k.prepare(*map, waiting_load(0, true));
          run_until_stop(kStart);
        },
        ::testing::ExitedWithCode(1), k.message);
  }
}

}  // namespace
}  // namespace completion_test
