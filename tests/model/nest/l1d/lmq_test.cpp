// The load-miss queue: reservations of missing loads (own entry, unpinned
// entry, same-cycle takeover), the nest's report codes, data announcements,
// the miss-work state of a reload, and the stops on an index outside the
// queue.
#include <cstdint>
#include <vector>

#include "tests/model/nest/l1d/l1d_fixture.hpp"

namespace l1d_test {
namespace {

// Each test starts from entries that hold nothing but their number and pin. Tests build loads with
// load(), hand one cycle's loads to reserve(), then use entry_of() to see which entry names each
// load. A test that needs an entry busy sets its using_ by hand, because a reservation alone
// leaves it 0.
class Lmq : public L1dTest {
 protected:
  void SetUp() override {
    L1dTest::SetUp();
    // With the infinite L1 on, a reserved miss gets priority code 0, so the tests that expect a
    // side's code need it off.
    st->inf_DL1 = 0;
    for (std::int64_t j = 0; j < kEntries; ++j) {
      dc->LMQ[j] = {};
      dc->LMQ[j].number = j;
      // Outside the four-thread build entries 0 and 1 are pinned, one to each thread. That is why
      // a thread whose own entry is taken goes on to entry 2 rather than to the other thread's
      // entry.
      dc->LMQ[j].pinned = !kFour && j < 2 ? 1 : 0;
    }
  }
  // A missing load of thread `trace` on side `side`.
  model::inst* load(std::int64_t trace, std::int64_t side, std::int64_t id) {
    auto* op = record<model::inst>();
    op->id = id;
    op->trace = trace;
    op->myside = side;
    // Each id gets its own 128-byte line: id 1 misses at 0x5080, id 9 at 0x5480. Loads with
    // different ids thus never miss on the same line.
    op->addr = op->xaddr_a = 0x5000 + 0x80 * id;
    // The end address is inclusive, so the load covers eight bytes.
    op->addr_end = op->addr + 7;
    return op;
  }
  // The entry whose reservation names the load, or -1.
  std::int64_t entry_of(const model::inst* op, std::int64_t cycle) const {
    // Both the id and the cycle must match, because an entry keeps the id of a lapsed reservation.
    // Load 9, for example, may still be named by entry 0 from an earlier cycle.
    for (std::int64_t j = 0; j < kEntries; ++j)
      if (dc->LMQ[j].inst_id == op->id && dc->LMQ[j].alloc_time == cycle) return j;
    return -1;
  }
  void reserve(std::int64_t cycle, std::vector<model::inst*> ops) {
    call_each_at(cycle, m::L1Dcache::cosk_reserve_lmq_slot_inst, ops);
  }
};

TEST_F(Lmq, AThreadTakesItsOwnEntryThenAnUnpinnedOneAndOneCyclesReservationsNeverShare) {
  auto* lone = load(1, 1, 9);
  reserve(8, {lone});
  EXPECT_EQ(entry_of(lone, 8), kFour ? 0 : 1) << "four threads scan once for any free entry";
  // The reservation of cycle 8 has lapsed by now, as nothing put its entry in use. Thread 1 can
  // therefore get entry 1 again in cycle 10, either as its own or, with four threads, as the next
  // one after the entry that `a` has just taken.
  auto* a = load(0, 0, 1);
  auto* b = load(1, 1, 2);
  reserve(10, {a, b});
  const model::LMQ_tag& e = dc->LMQ[entry_of(a, 10)];
  EXPECT_EQ(entry_of(a, 10), 0);
  EXPECT_EQ(entry_of(b, 10), 1);
  EXPECT_EQ(e.dealloc_time, 11);
  EXPECT_EQ(e.streamm, 1000);
  EXPECT_EQ(e.side, 0);
  EXPECT_EQ(e.miss_addr, a->addr);
  EXPECT_EQ(e.miss_addr_end, a->addr + 7);
  EXPECT_EQ(e.miss_pri, 3);
  EXPECT_EQ(e.using_, 0) << "the load pipe puts the entry in use";
  // Entries 0 and 1 in use: either thread takes entry 2, and a second load in
  // the same cycle the next one.
  dc->LMQ[0].using_ = dc->LMQ[1].using_ = 1;
  auto* c = load(0, 2, 3);
  auto* d = load(0, 3, 4);
  auto* f = load(1, 0, 5);
  reserve(12, {c, d, f});
  EXPECT_EQ(entry_of(c, 12), 2);
  EXPECT_EQ(entry_of(d, 12), 3);
  EXPECT_EQ(entry_of(f, 12), 4);
  // Each load found a free entry, so no reject is counted. In a full queue even a successful
  // takeover counts one, as steal_case() checks.
  EXPECT_EQ(dc->lmq_reject_feedback, 0);
}

// A released entry that a load still counts in (its share is given back a
// cycle after a sectored line's early release) is not reserved until the
// load has left it.
TEST_F(Lmq, AFreeEntryThatALoadStillLeavesIsNotReserved) {
  dc->LMQ[0].load_count = 1;
  auto* a = load(0, 0, 1);
  reserve(10, {a});
  // Outside the four-thread build entry 0 is held back by its count and entry 1 is pinned to
  // thread 1, so thread 0 ends at entry 2. With four threads the scan simply moves on to entry 1.
  EXPECT_EQ(entry_of(a, 10), kFour ? 1 : 2) << "the next free entry, unpinned outside the four-thread build";
  dc->LMQ[0].load_count = 0;
  auto* b = load(0, 0, 2);
  reserve(12, {b});
  EXPECT_EQ(entry_of(b, 12), 0);
}

// The code of the unit a side runs on: units 0 to 3 have 3, 1, 4 and 2; the
// four-thread core runs sides 2 and 3 on its two units, 0 and 1.
TEST_F(Lmq, ThePriorityCodeIsZeroForNoRealMissElseBySide) {
  constexpr std::int64_t kSide2 = kFour ? 3 : 4, kSide3 = kFour ? 1 : 2;
  // This is the set of load 9, the id that every case below uses, so one planted way serves the
  // whole table. Its address 0x5480 gives line number 0xa9 before the mask.
  model::Dir4_tag& way = dc->dir[((0x5000 + 0x80 * 9) >> 7) & (kSets - 1)][6];
  const struct {
    const char* what;
    std::int64_t side, dcbt, not_a_load, present, part_iid, disable_touches, inf, expected;
  } cases[] = {
      {"side 0", 0, 0, 0, 0, 0, 0, 0, 3},
      {"side 1", 1, 0, 0, 0, 0, 0, 0, 1},
      {"side 2", 2, 0, 0, 0, 0, 0, 0, kSide2},
      {"side 3", 3, 0, 0, 0, 0, 0, 0, kSide3},
      {"LSQA side 4, on unit 0", 4, 0, 0, 0, 0, 0, 0, 3},
      {"LSQA side 7, on unit 3 (four threads: 1)", 7, 0, 0, 0, 0, 0, 0, kSide3},
      {"a present line", 2, 0, 0, 1, 0, 0, 0, 0},
      {"a present line outside way selection", 2, 0, 0, 1, 1, 0, 0, kSide2},
      {"a touch kind that is no miss", 2, 5, 0, 0, 0, 0, 0, 0},
      {"a touch while touches are off", 2, 1, 0, 0, 0, 1, 0, 0},
      {"a touch while touches are on", 2, 1, 0, 0, 0, 0, 0, kSide2},
      {"no real load", 2, 0, 1, 0, 0, 0, 0, 0},
      {"the infinite L1", 2, 0, 0, 0, 0, 0, 1, 0},
  };
  std::int64_t cycle = 10;
  for (const auto& k : cases) {
    auto* op = load(0, k.side, 9);
    op->dcbt = k.dcbt;
    op->not_really_a_load = k.not_a_load;
    // The load's addr_b equals the way's tag2, and the tags match as well. Whether the line counts
    // as present then rests on valid and part_iid, the two fields that the table varies.
    op->addr_b = 4;
    way = {.tag = (op->addr >> 7) & 0x1ffffff, .tag2 = 4, .valid = k.present, .tstamp = 2, .part_iid = k.part_iid};
    dc->tessel_disable_touches = k.disable_touches;
    st->inf_DL1 = k.inf;
    reserve(cycle, {op});
    // Thread 0 gets entry 0 in either build. The step of two cycles lets this reservation lapse,
    // so the next case finds the entry free again.
    EXPECT_EQ(dc->LMQ[0].miss_pri, k.expected) << k.what;
    cycle += 2;
  }
}

// An LSQA side (4 to 7) runs on a unit; any other side has none.
TEST_F(Lmq, ALoadOnASideOutsideTheEightIsARuntimeError) {
  for (const std::int64_t side : {8, -1}) {
    SCOPED_TRACE(side);
    // The death test matches stderr only, so the child process sends its stdout there first. The
    // exit happens in that child, which leaves the queue untouched for the next side.
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          reserve(10, {load(0, side, 1)});
        },
        testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR");
  }
}

// A full queue: every entry but the one reserved in this cycle is in use.
class LmqFull : public Lmq {
 protected:
  // Entry 5 is reserved in the current cycle by load 77 and all others are in use, so the new load
  // 8 can only take over entry 5 or be refused. The expectations then tell the two outcomes apart
  // by the id that entry 5 names.
  void steal_case(std::int64_t holder_side, std::int64_t pinned, std::int64_t holder_trace, std::int64_t side,
                  std::int64_t trace, std::int64_t pri_holder, std::int64_t pri_load, bool stolen) {
    for (std::int64_t j = 0; j < kEntries; ++j) dc->LMQ[j].using_ = 1;
    model::LMQ_tag& held = dc->LMQ[5];
    // Assigning the whole entry also clears the using_ that the loop has just set, which leaves
    // entry 5 as the one entry that is reserved but not in use.
    held = {.number = 5, .pinned = pinned};
    held.alloc_time = cycle;
    held.side = holder_side;
    held.trace_lmq = holder_trace;
    held.inst_id = 77;
    held.dealloc_time = cycle + 1;
    for (auto& row : dc->lmq_pri)
      for (auto& v : row) v.val = 0;
    // Priorities are kept per group of four entries and per side, so entry 5 looks in row 1. When
    // both sides are the same, the second write replaces the first.
    dc->lmq_pri[5 / 4][holder_side].val = pri_holder;
    dc->lmq_pri[5 / 4][side].val = pri_load;
    auto* op = load(trace, side, 8);
    // The counters run on through the cases of a test, so each case compares against their values
    // before its own reservation.
    const std::int64_t rejects = dc->lmq_reject_feedback, steals = st->LMQ_STATS[trace][0].count;
    reserve(cycle, {op});
    // One reject is counted whether or not the takeover succeeds, since two loads compete for one
    // entry either way.
    EXPECT_EQ(dc->lmq_reject_feedback, rejects + 1);
    EXPECT_EQ(held.inst_id, stolen ? 8 : 77);
    EXPECT_EQ(st->LMQ_STATS[trace][0].count, steals + (stolen ? 1 : 0));
    if (stolen) EXPECT_EQ(held.side, side);
    cycle += 2;
  }
  // Carries on from case to case within a test. Each test gets a fresh fixture and starts again at
  // 10, the cycle that the same-side message quotes.
  std::int64_t cycle = 10;
};

TEST_F(LmqFull, ASameCycleReservationIsTakenOverOnlyByAHigherSidePriority) {
  // Equal priorities leave the holder in place, so 0 against 0 fails and 2 against 1 succeeds. A
  // pin keeps another thread out even at a higher priority, except in the four-thread build, and
  // does not protect an entry from its own thread.
  const struct {
    const char* what;
    std::int64_t holder_side, pinned, holder_trace, side, trace, pri_holder, pri_load;
    bool stolen;
  } cases[] = {
      {"all priorities 0", 0, 0, 0, 1, 0, 0, 0, false},
      {"a higher priority", 0, 0, 0, 1, 0, 1, 2, true},
      {"a lower priority", 0, 0, 0, 1, 0, 2, 1, false},
      {"a pinned entry of another thread", 0, 1, 1, 1, 0, 1, 2, kFour},
      {"a pinned entry of its own thread", 0, 1, 0, 1, 0, 1, 2, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    steal_case(k.holder_side, k.pinned, k.holder_trace, k.side, k.trace, k.pri_holder, k.pri_load, k.stolen);
  }
}

TEST_F(LmqFull, ASameCycleReservationOfTheSameSideIsReportedAndScanningGoesOn) {
  testing::internal::CaptureStderr();
  steal_case(1, 0, 0, 1, 0, 0, 0, false);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("error id        8 trace  0 myside 1 same as id 77 tr 0 at 10.000000\n"), std::string::npos)
      << err;
}

TEST_F(Lmq, ReportsArePostedAfterTheirWaitForEntriesInUse) {
  io->lmq_status[3].val = io->lmq_status[4].val = io->lmq_status[kEntries - 1].val = 0;
  dc->LMQ[3].using_ = 1;
  dc->LMQ[kEntries - 1].using_ = 1;
  // In the record, k is the wait in cycles, s the entry and h the code to post.
  const auto report = [&](std::int64_t k, std::int64_t s, std::int64_t h) {
    auto* d = start<model::gpsctrlx>(m::L1Dcache::report_L1_5_lmq_gpsctrlx, dc);
    d->k = k;
    d->s = s;
    d->h = h;
  };
  reach(10);
  report(2, 3, 7);
  report(0, 4, 2);  // not in use
  report(0, kEntries - 1, 8);
  run_cycles(1);  // the reports start in cycle 10
  EXPECT_EQ(io->lmq_status[3].val, 0) << "waits two cycles";
  EXPECT_EQ(io->lmq_status[kEntries - 1].val, 8) << "the last entry";
  // Entry 4 is not in use, so its report of code 2 is dropped and the status stays 0.
  EXPECT_EQ(io->lmq_status[4].val, 0);
  // The report that waits two cycles started in cycle 10, so its code 7 shows once cycle 12 has
  // run.
  run_cycles(2);
  EXPECT_EQ(io->lmq_status[3].val, 7);
  // Code 7 also marks its entry suspended, while code 8 does not.
  EXPECT_EQ(dc->LMQ[3].suspended, 1);
  EXPECT_EQ(dc->LMQ[kEntries - 1].suspended, 0);
}

TEST_F(Lmq, AReportBeyondTheQueueStops) {
  reach(10);
  auto* d = start<model::gpsctrlx>(m::L1Dcache::report_L1_5_lmq_gpsctrlx, dc);
  d->s = kEntries;
  d->h = 1;
  EXPECT_EXIT(run_cycles(1), testing::ExitedWithCode(1), " illegal lmq " + std::to_string(kEntries) + " t 10.0");
}

TEST_F(Lmq, AReportCodeAboveEightIsARuntimeError) {
  // The entry has to be in use, because a report for a free entry posts nothing. Code 9 is the
  // first above the accepted range.
  dc->LMQ[2].using_ = 1;
  reach(10);
  auto* d = start<model::gpsctrlx>(m::L1Dcache::report_L1_5_lmq_gpsctrlx, dc);
  d->s = 2;
  d->h = 9;
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        run_cycles(1);
      },
      testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR");
}

TEST_F(Lmq, AnAnnouncementStampsTheNextEvenCycleOrTheSectorsCycle) {
  auto* d = record<model::gpsctrlx>();
  d->y = 6;
  // With f set, the stamp goes to the entry's lsu_start, rounded up to an even cycle: 7 gives 8,
  // and 8 stays 8. With f clear, it goes to the pre_valid of the sector that x addresses,
  // unrounded, as cycle 11 shows.
  d->f = 1;
  call_at(7, m::L1Dcache::auto_generate_coming_gpsctrlx, d);
  EXPECT_EQ(dc->LMQ[6].lsu_start, 8);
  // Cleared so that the second call has to write the 8 itself.
  dc->LMQ[6].lsu_start = 0;
  call_at(8, m::L1Dcache::auto_generate_coming_gpsctrlx, d);
  EXPECT_EQ(dc->LMQ[6].lsu_start, 8);
  d->f = 0;
  d->x = 0x1040;  // sector 2
  call_at(11, m::L1Dcache::auto_generate_coming_gpsctrlx, d);
  EXPECT_EQ(dc->LMQ[6].sector[2].pre_valid, 11);
  EXPECT_EQ(dc->LMQ[6].sector[1].pre_valid, 0);
}

TEST_F(Lmq, TheMissWorkOfAnEntryGoesBackInTheReloadsWords) {
  dc->LMQ[kEntries - 1].miss_work = 12;
  dc->LMQ[kEntries - 1].mw_conf = 3;
  auto* d = record<model::gpsctrlx>();
  // The record's g names the entry; miss_work comes back in n and mw_conf in k. The last entry is
  // the highest index accepted, and kEntries the first that stops the run.
  d->g = kEntries - 1;
  call_at(10, m::L1Dcache::get_miss_work_gpsctrlx, d);
  EXPECT_EQ(d->n, 12);
  EXPECT_EQ(d->k, 3);
  d->g = kEntries;
  EXPECT_EXIT(call_at(11, m::L1Dcache::get_miss_work_gpsctrlx, d), testing::ExitedWithCode(1),
              " get_miss_work: illegal lmq " + std::to_string(kEntries));
}

TEST_F(Lmq, TheQueuePrintListsEveryEntry) {
  // This assignment also sets the entry's number to 0, yet the line is expected to read LMQ[1]:
  // the printed index is the position in the queue, not the number field.
  dc->LMQ[1] = {.using_ = 1, .miss_addr = 0xabc0, .tag2 = 2};
  dc->LMQ[1].inst_id = 42;
  dc->LMQ[1].xaddr_a = 0x1234;
  testing::internal::CaptureStderr();
  call_at(10, m::L1Dcache::look_at_lmqs_inst, record<model::inst>());
  const std::string err = testing::internal::GetCapturedStderr();
  // A reverse search limited to position 0 tests that the output begins with the heading.
  EXPECT_EQ(err.rfind("\nLMQs at 10.000000\n", 0), 0u);
  EXPECT_NE(err.find("LMQ[1] USING 1 id       42 tr  0 xaddr     1234 addr     abc0 addr_b        2 wake  0 using_t 0 "
                     "lc 0 pref 0 \n"),
            std::string::npos);
  EXPECT_NE(err.find("LMQ[" + std::to_string(kEntries - 1) + "]"), std::string::npos);
  EXPECT_EQ(err.find("LMQ[" + std::to_string(kEntries) + "]"), std::string::npos);
}

// The family's methods that the model does not call.
TEST_F(Lmq, TheGeneralReservationScansButNeverSteals) {
  for (std::int64_t j = 0; j < kEntries; ++j) dc->LMQ[j].using_ = 1;
  dc->LMQ[6].using_ = 0;
  auto* a = load(0, 2, 1);
  auto* b = load(0, 3, 2);
  call_each_at(10, m::L1Dcache::reserve_lmq_slot_gen_inst, std::vector<model::inst*>{a, b});
  EXPECT_EQ(entry_of(a, 10), 6);
  // Entry 6 was the only free one and `a` holds it for this cycle. The second load is refused
  // without a priority comparison, and no reject is counted.
  EXPECT_EQ(entry_of(b, 10), -1);
  EXPECT_EQ(dc->LMQ[6].miss_pri, 0);
  EXPECT_EQ(dc->LMQ[6].dealloc_time, 11);
  EXPECT_EQ(dc->lmq_reject_feedback, 0);
}

TEST_F(Lmq, AReleaseCountsDownTheSetsOutstandingInstalls) {
  model::LMQ_tag& e = dc->LMQ[2];
  e = {.using_ = 1, .cache_index = 9, .trace_lmq = 0, .store_request = 1};
  // Two installs are outstanding in set 9, one of them for thread 0. The release takes one off
  // both counts, leaving 1 and 0.
  dc->update_dir[9].update_set = 2;
  dc->update_dir[9].tr[0].num = 1;
  auto* r = record<model::ref>();
  r->y = 2;
  call_at(10, m::L1Dcache::free_lmq_ref, r);
  EXPECT_EQ(e.using_ + e.store_request, 0);
  EXPECT_EQ(dc->update_dir[9].update_set, 1);
  EXPECT_EQ(dc->update_dir[9].tr[0].num, 0);
  // The released entry still holds set index 9, so a second release reaches the same set. With its
  // count at 0 the run stops instead of going to -1.
  dc->update_dir[9].update_set = 0;
  EXPECT_EXIT(call_at(11, m::L1Dcache::free_lmq_ref, r), testing::ExitedWithCode(1),
              " set        9 about to go negative id 0 tr 0 t 11.0");
}

TEST_F(Lmq, TheL15ReplacementCheckAsksAnEntryInUse) {
  auto* d = record<model::gpsctrlx>();
  d->m = 4;
  dc->LMQ[4].using_ = 1;
  dc->LMQ[4].l15_lru = 3;
  // A nonzero l15_lru, here 3, answers 1 and zero answers 0. Asking about an entry that is not in
  // use stops the run.
  EXPECT_EQ(call_at(10, m::L1Dcache::check_lmq_lru_gpsctrlx, d), 1);
  dc->LMQ[4].l15_lru = 0;
  EXPECT_EQ(call_at(11, m::L1Dcache::check_lmq_lru_gpsctrlx, d), 0);
  dc->LMQ[4].using_ = 0;
  EXPECT_EXIT(call_at(12, m::L1Dcache::check_lmq_lru_gpsctrlx, d), testing::ExitedWithCode(1),
              " check_lmq_lru: not useing lmq 4 t 12.0");
}

TEST_F(Lmq, StaleAnnouncementsAreForgottenAndDueSectorWritesFound) {
  model::LMQ_tag& e = dc->LMQ[1];
  e.using_ = 1;
  e.sector[0] = {.pre_valid = 6, .valid = 0};   // announced four cycles ago, no data: forgotten
  e.sector[1] = {.pre_valid = 7, .valid = 0};   // three cycles ago: kept
  e.sector[2] = {.pre_valid = 2, .valid = 5};   // arrived at 5: its directory write is due at 10
  for (auto& came : e.sector_came) came = {.signal = 1, .when = 6};
  auto* op = record<model::inst>();
  // Sector 2 was announced eight cycles ago, longer than sector 0, but keeps its signal because
  // its data has arrived.
  call_at(10, m::L1Dcache::clear_coming_signals_inst, op);
  EXPECT_EQ(e.sector_came[0].signal + e.sector_came[0].when, 0);
  EXPECT_EQ(e.sector_came[1].signal, 1);
  EXPECT_EQ(e.sector_came[2].signal, 1);
  e.sector[2].valid = 6;  // due at 11
  // The scan finds the write in the cycle after it is due: arrival at 6 gives 0 in cycle 11 and 1
  // in cycle 12.
  EXPECT_EQ(call_at(11, m::L1Dcache::look_for_sector_dir_updates_inst, op), 0);
  EXPECT_EQ(call_at(12, m::L1Dcache::look_for_sector_dir_updates_inst, op), 1);
  e.sector[2].valid = 15;  // due at 20, three cycles after 17
  // Issue is blocked exactly three cycles ahead of the due cycle 20, so 17 answers 1 and 18
  // answers 0.
  EXPECT_EQ(call_at(17, m::L1Dcache::block_issue_on_dir_updates_inst, op), 1);
  EXPECT_EQ(call_at(18, m::L1Dcache::block_issue_on_dir_updates_inst, op), 0);
  e.using_ = 0;
  e.sector[2].valid = 19;  // an entry not in use counts for neither
  EXPECT_EQ(call_at(19, m::L1Dcache::block_issue_on_dir_updates_inst, op), 0);
}

TEST_F(Lmq, TheSpawnedAnnouncementStampsTheNextCycle) {
  auto* d = record<model::gpsctrlx>();
  d->y = 3;
  d->x = 0x60;  // sector 3
  // Unlike the sector stamp of auto_generate_coming_gpsctrlx, which is the call's own cycle, this
  // one is a cycle later: a call at 10 leaves 11.
  call_at(10, m::L1Dcache::auto_generate_coming_lsu_gpsctrlx, d);
  EXPECT_EQ(dc->LMQ[3].sector[3].pre_valid, 11);
}

}  // namespace
}  // namespace l1d_test
