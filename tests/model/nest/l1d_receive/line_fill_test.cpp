// Load data for hand-set load-miss-queue entries: the sectors a beat marks,
// its bank writes and latencies, the first data of a line and its way claim,
// the line's install into the directory and the entry's release.
#include <cstdint>
#include <initializer_list>

#include "tests/model/nest/l1d_receive/receive_fixture.hpp"

namespace receive_test {
namespace {

constexpr std::int64_t kMiss = 0x71040;  // sector 2 of its line
constexpr std::int64_t kWay = 3;

class LineFill : public ReceiveTest {
 protected:
  void SetUp() override {
    ReceiveTest::SetUp();
    start_receiving(10);
  }
  // The beats of one pass each, from cycle t on; the return record is
  // cleared after each as the nest's send step does.
  void beats_from(std::int64_t t, std::int64_t lmqid, std::int64_t source, std::initializer_list<int> sectors) {
    for (int s : sectors) {
      pass_at(t++, [&] { beat(lmqid, source, (kMiss & ~std::int64_t{0x7f}) + 32 * s); });
      io->datu_back.valid = 0;
    }
  }
  model::Dir4_tag& way(const LMQ_tag& e, std::int64_t w = kWay) { return dc->dir[e.cache_index][w]; }
  static std::int64_t tag_of(std::int64_t addr) { return (addr >> 7) & 0x1ffffff; }
};

TEST_F(LineFill, AnL2BeatMarksItsSectorAndTheComplementAsFirstData) {
  LMQ_tag& e = entry(0, kMiss, 4);
  beats_from(10, 0, 1, {2});
  for (int s : {2, 3}) {
    EXPECT_EQ(e.sector[s].valid, 10) << s;
    EXPECT_EQ(e.sector[s].written_t, 10) << s;
    EXPECT_EQ(e.sector[s].src, 1) << s;
  }
  EXPECT_EQ(e.sector[0].valid + e.sector[1].valid, 0);
  EXPECT_EQ(e.assign_cache_line_time, 12);
  EXPECT_EQ(e.dval, 1);
  EXPECT_EQ(e.valid_source, 1);
  EXPECT_EQ(dc->write_back_busy, 1);
  EXPECT_EQ(dc->critical_sector, 1);
  // The first data waited 6 cycles from the L2 (index 3); the critical
  // sector's wait counts at 13; 9 and 19 take every source.
  EXPECT_EQ(st->LOAD_MISS_WAIT[6].count, 1);
  for (int k : {3, 9, 13, 19}) {
    EXPECT_EQ(st->total_load_miss[k].count, 1) << k;
    EXPECT_EQ(st->total_load_miss_wait_time[k].count, 6) << k;
  }
  EXPECT_EQ(st->POWER_DCACHE_WRITE[0].count, 1);
  if (kFour) {
    EXPECT_EQ(dc->dbankw[4].bbusy_time, 14);
    EXPECT_EQ(dc->dbankw[4].addr, kMiss);
    EXPECT_EQ(dc->dbankw[4].sectors, 1);
  } else {
    const model::Dbankwx_tag& a = dc->dbankwx[0][0];
    const model::Dbankwx_tag& b = dc->dbankwx[1][0];
    EXPECT_EQ(a.bbusy_time, 10);
    EXPECT_EQ(a.addr, kMiss);
    EXPECT_EQ(a.addr_end, kMiss + 28);
    EXPECT_EQ(a.iid, 1000);
    EXPECT_EQ(a.sectors, 2);
    EXPECT_EQ(b.addr, kMiss + 32);
    EXPECT_EQ(b.sectors, 2);
  }
}

TEST_F(LineFill, ASingleSectorBeatIsFirstDataOnlyWhenItIsTheOnlyValidSector) {
  LMQ_tag& fresh = entry(0, kMiss, 4);
  LMQ_tag& started = entry(1, kMiss + 0x1000, 4);
  started.sector[0].valid = 8;
  beats_from(10, 0, 15, {2});
  pass_at(11, [&] { beat(1, 15, kMiss + 0x1000); });
  EXPECT_EQ(fresh.assign_cache_line_time, 12);
  EXPECT_EQ(started.assign_cache_line_time, 0);
  EXPECT_EQ(started.dval, 0);
  EXPECT_EQ(st->total_load_miss[12].count, 2);  // both critical sectors, from the L1.5
}

TEST_F(LineFill, FourL3BeatsClaimTheWayAndInstallTheLineFiveCyclesAfterTheLast) {
  constexpr std::int64_t T = 20;
  LMQ_tag& e = entry(0, kMiss, 4);
  model::Dir4_tag& w = way(e);
  w.valid = 1;
  w.tag = 0x55;
  beats_from(T, 0, 4, {2, 3, 0, 1});
  // Claimed at T + 2 (the pass of the third beat).
  EXPECT_EQ(w.tstamp, T + 2);
  EXPECT_EQ(reached_of<model::ref>(m::gps::update_L1_5_hit_ref).size(), 1u);
  EXPECT_EQ(e.update_directory_time, T + 8);
  EXPECT_EQ(dc->ruvan_dir_bus[(T + 8) % 10].bbusy_time, T + 8);
  EXPECT_EQ(st->DC_GPS[0][0][4].count, 1);
  EXPECT_EQ(st->DC[0][4].count, 1);
  EXPECT_EQ(w.valid, 2);
  EXPECT_EQ(w.thread_valid, 0);
  EXPECT_EQ(w.sector[2].valid, 1);  // whole-line operation: the miss sector
  pass_at(T + 7);
  EXPECT_EQ(e.using_, 1);
  pass_at(T + 8);
  EXPECT_EQ(w.valid, 1);
  EXPECT_EQ(w.pending, 0);
  EXPECT_EQ(w.tag, tag_of(kMiss));
  EXPECT_EQ(w.tag2, 5);
  EXPECT_EQ(w.iid, 1000);
  EXPECT_EQ(w.hit, 1);
  EXPECT_EQ(w.thread_valid, 1);
  EXPECT_EQ(dc->directory_update_time[(T + 8) % 10].used, T + 8);
  EXPECT_EQ(e.using_, 0);
  EXPECT_EQ(e.update_directory_time, 0);
  EXPECT_EQ(dc->update_dir[e.cache_index].update_set, 0);
  EXPECT_EQ(dc->update_dir[e.cache_index].tr[0].num, 0);
  EXPECT_EQ(st->ALL_PMU[6].count, 1);
  EXPECT_EQ(st->ALL_PMU[7].count, T + 8 - 4);
  const auto release = reached_of<model::ref>(m::mapper::check_rq_release_ref);
  ASSERT_EQ(release.size(), 1u);
  EXPECT_EQ(release[0].cycle, T + 8);
  EXPECT_EQ(release[0].words.id, 1000);
  EXPECT_EQ(release[0].words.a, 7);
  EXPECT_EQ(release[0].words.trace, 0);
}

TEST_F(LineFill, WithSectoredLinesTwoSectorsCompleteTheLine) {
  dc->sectored_dcache = 1;
  LMQ_tag& e = entry(0, kMiss, 4);
  beats_from(10, 0, 5, {2});
  EXPECT_EQ(e.update_directory_time, 15);
  pass_at(12);
  EXPECT_EQ(way(e).valid, 2);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(way(e).sector[s].valid, 0) << s;
  pass_at(15);
  EXPECT_EQ(way(e).valid, 1);
  for (int s = 0; s < 4; ++s) EXPECT_EQ(way(e).sector[s].valid, s >= 2 ? 1 : 0) << s;
}

// The nest brings the whole line, in its own order: a sectored line is
// complete once, with the beat that brings the last sector of its miss's
// half (sectors 2 and 3 here), whatever came before or comes after.
TEST_F(LineFill, ASectoredLineIsCompleteOnceWithTheHalfOfItsMiss) {
  struct Case {
    const char* what;
    std::int64_t source;
    std::initializer_list<int> sectors;  // one beat a cycle from cycle 10
    std::int64_t install;                // 0: the line is not complete
  };
  const Case cases[] = {
      {"the half in one beat", 5, {2}, 15},
      {"the other half first", 5, {0, 2}, 16},
      {"only the other half", 5, {0}, 0},
      {"one sector of the half", 4, {2}, 0},
      {"both sectors of the half", 4, {3, 2}, 16},
      {"three sectors, one of the half", 4, {0, 1, 2}, 0},
      {"all four, the half last", 4, {0, 1, 2, 3}, 18},
      {"the other half after the half", 5, {2, 0}, 15},
  };
  dc->sectored_dcache = 1;
  std::int64_t t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LMQ_tag& e = entry(0, kMiss, t - 6);
    const std::int64_t from = t;
    beats_from(t, 0, c.source, c.sectors);
    EXPECT_EQ(e.update_directory_time, c.install == 0 ? 0 : from - 10 + c.install);
    t += 20;
    e.using_ = 0;
    dc->update_dir[e.cache_index] = {};
  }
}

// A beat of the line's other half comes after the entry was released: to the
// free entry, or to the next miss that took it. Only an entry in use for the
// beat's line takes the beat and its announcement.
TEST_F(LineFill, OnlyAnEntryInUseForTheBeatsLineTakesTheBeat) {
  struct Case {
    const char* what;
    std::int64_t miss;
    bool in_use;
    bool takes;
  };
  const std::int64_t line = kMiss & ~std::int64_t{0x7f};
  const Case cases[] = {
      {"the line's first byte", line, true, true},
      {"the line's last byte", line + 0x7f, true, true},
      {"the next line", line + 0x80, true, false},
      {"the line before", line - 1, true, false},
      {"the free entry of the line", kMiss, false, false},
  };
  dc->sectored_dcache = 1;
  std::int64_t t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LMQ_tag& e = entry(0, c.miss, t - 6);
    e.using_ = c.in_use ? 1 : 0;
    pass_at(t, [&] {
      beat(0, 4, kMiss);
      io->datu_back.coming = 4;
      io->datu_back.lmqid = 0;
      io->datu_back.addr = kMiss;
    });
    io->datu_back.valid = io->datu_back.coming = 0;
    EXPECT_EQ(e.sector[2].valid, c.takes ? t : 0);
    EXPECT_EQ(e.sector[2].pre_valid, c.takes ? t : 0);
    EXPECT_EQ(e.sector_came[2].signal, c.takes ? 1 : 0);
    EXPECT_EQ(dc->write_back_busy, c.takes ? 1 : 0);
    EXPECT_EQ(dc->coming_back_busy, c.takes ? 1 : 0);
    t += 20;
    e.using_ = 0;
  }
}

TEST_F(LineFill, AStoreInvalidatedMissInstallsNothingAndKeepsTheOtherCopy) {
  // Entry 0's miss saw a store invalidate it, entry 1's did not; each set
  // holds another valid copy of the line in way 6.
  for (int k = 0; k < 2; ++k) {
    LMQ_tag& e = entry(k, kMiss + 0x80 * k, 4);
    e.store_invalidate = k == 0;
    e.update_directory_time = 12;
    model::Dir4_tag& copy = way(e, 6);
    copy.valid = 1;
    copy.tstamp = 3;
    copy.tag = tag_of(e.miss_addr);
    copy.tag2 = 5;
  }
  pass_at(12);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const LMQ_tag& e = dc->LMQ[k];
    EXPECT_EQ(way(e).valid, k == 0 ? 0 : 1);
    EXPECT_EQ(way(e).tag, tag_of(e.miss_addr));
    EXPECT_EQ(way(e, 6).valid, k == 0 ? 1 : 0);
    EXPECT_EQ(e.using_, 0);
  }
}

TEST_F(LineFill, ALoadReserveMissDropsTheLinesOldCopy) {
  LMQ_tag& e = entry(0, kMiss, 4);
  e.lwarx_pending = 1;
  e.update_directory_time = 12;
  model::Dir4_tag& copy = way(e, 1);
  copy.valid = 1;
  copy.tag = tag_of(kMiss);
  copy.tag2 = 5;
  copy.part_iid = 9;  // not a copy the install's own sweep removes
  pass_at(12);
  EXPECT_EQ(copy.valid, 0);
}

TEST_F(LineFill, TheInstalledLinesThreadMaskFollowsItsMode) {
  struct Case {
    std::int64_t mode, set_mode_before, mask, set_mode_after;
  };
  const Case cases[] = {{1, 1, 1, 0}, {2, 0, 255, 1}, {0, 1, 255, 1}, {0, 0, 1, 0}};
  std::int64_t t = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode * 10 + c.set_mode_before);
    LMQ_tag& e = entry(0, kMiss, 4);
    e.add_2nd_thread = c.mode;
    e.update_directory_time = t;
    dc->dir_ctrl[e.cache_index].on = c.set_mode_before;
    pass_at(t);
    EXPECT_EQ(way(e).thread_valid, c.mask);
    EXPECT_EQ(dc->dir_ctrl[e.cache_index].on, c.set_mode_after);
    ++t;
  }
}

TEST_F(LineFill, AClaimThatDisplacesAValidLineTellsTheL15HowItWasUsed) {
  LMQ_tag& e = entry(0, kMiss, 4);
  e.assign_cache_line_time = 12;
  model::Dir4_tag& old = way(e);
  old.valid = 1;
  old.tag = 0x321;
  old.tag2 = 4;
  old.prefetched = 1;
  old.line64[1].hit = 1;
  pass_at(12);
  const auto seen = reached_of<model::ref>(m::gps::update_L1_5_hit_ref);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].words.a, 0x321 << 7);
  EXPECT_EQ(seen[0].words.b, 4);
  EXPECT_EQ(seen[0].words.c, 0);
  EXPECT_EQ(seen[0].words.x, 1);
  EXPECT_EQ(seen[0].words.u, 0);
  EXPECT_EQ(st->MISC[44].count, 1);
  EXPECT_EQ(st->line64[1][1][1].count, 1);
  EXPECT_EQ(old.line64[1].hit, 0);
  EXPECT_EQ(old.valid, 2);
  EXPECT_EQ(e.assign_cache_line_time, 0);
  // An uncached miss claims no way.
  LMQ_tag& uncached = entry(1, kMiss + 0x80, 4);
  uncached.cache_inhibit = 1;
  uncached.assign_cache_line_time = 13;
  pass_at(13);
  EXPECT_EQ(uncached.assign_cache_line_time, 0);
  EXPECT_EQ(way(uncached).tstamp, 0);
}

// The four-thread claim leaves the replacement word alone.
TEST_F(LineFill, TheSecondReplacementOrderSetsThePairBitOfTheClaimedWay) {
  struct Case {
    std::int64_t variant, way;
    bool bit;
  };
  const Case cases[] = {{1, 5, true}, {1, 4, false}, {2, 5, false}, {2, 4, true}};
  std::int64_t t = 12;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant * 10 + c.way);
    dc->dwyn_2nd_lru = c.variant;
    LMQ_tag& e = entry(0, kMiss, 4, c.way);
    e.assign_cache_line_time = t;
    dc->dir_lru[e.cache_index].bits = c.bit ? 0 : ~std::int64_t{0};
    pass_at(t++);
    EXPECT_EQ(way(e, c.way).tstamp, t - 1);
    if (kFour)
      EXPECT_EQ(dc->dir_lru[e.cache_index].bits, c.bit ? 0 : ~std::int64_t{0});
    else
      EXPECT_EQ((dc->dir_lru[e.cache_index].bits >> (6 + c.way / 2)) & 1, c.bit ? 1 : 0);
  }
}

TEST_F(LineFill, TheFirstDataWakesTheOperationsHeldAfterAReject) {
  LMQ_tag& e = entry(0, kMiss, 4);
  e.seen_reject = 1;
  st->lmq_suspend_busy = 1;
  beats_from(10, 0, 7, {2});
  EXPECT_EQ(e.wake_up, 10);
  EXPECT_EQ(st->lmq_suspend_busy, 0);
  EXPECT_EQ(st->lmq_suspend_wake_time, 10);
  EXPECT_EQ(st->total_load_miss[15].count, 1);  // memory
  EXPECT_EQ(st->total_load_miss[5].count, 1);
}

TEST_F(LineFill, AReleaseFromAFullQueueWakesTheLoadsItRejected) {
  for (int k = 0; k < kEntries; ++k) entry(k, 0x1000 * (k + 1), 4).cache_inhibit = 1;
  // Entry 0 leaves a full queue, entry 1 one with a free entry.
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const std::int64_t t = 12 + k;
    st->lmq_suspend_busy = st->lmq_suspend_full_rjt = 1;
    st->lmq_suspend_wake_time = 0;
    dc->LMQ[k].update_directory_time = t;
    pass_at(t);
    EXPECT_EQ(dc->LMQ[k].using_, 0);
    EXPECT_EQ(st->lmq_suspend_busy, k == 0 ? 0 : 1);
    EXPECT_EQ(st->lmq_suspend_full_rjt, k == 0 ? 0 : 1);
    EXPECT_EQ(st->lmq_suspend_wake_time, k == 0 ? t : 0);
  }
}

TEST_F(LineFill, TheCompletionTraceLearnsWhereTheDataCameFrom) {
  st->write_cmpl_trace_mode = 1;
  LMQ_tag& e = entry(0, kMiss, 4);
  e.arch_id = 5;
  e.arch_id2 = 7;
  st->cmpl_trace_info[0][5].arch_id = 5;
  st->cmpl_trace_info[0][7].arch_id = 7;
  beats_from(10, 0, 1, {2});
  EXPECT_EQ(st->cmpl_trace_info[0][5].d_data_src, 3);
  EXPECT_EQ(st->cmpl_trace_info[0][7].d_data_src, 2);
  EXPECT_EQ(e.arch_id, 0);
}

TEST_F(LineFill, StopsOnAnInstallNoSetCountedAndOnUnknownModes) {
  struct Case {
    const char* name;
    std::function<void(LMQ_tag&)> set;
    const char* message;
  };
  const Case cases[] = {
      {"a release of a set without an install",
       [&](LMQ_tag& e) {
         e.update_directory_time = 12;
         dc->update_dir[e.cache_index].update_set = 0;
       },
       " set0 .* about to go negative id 1000 tr 0 t 12.000000 "},
      {"a thread-mask mode of 3",
       [](LMQ_tag& e) {
         e.update_directory_time = 12;
         e.add_2nd_thread = 3;
       },
       "RUNTIME_CODE_ERROR\\) code 15"},
      {"a merge flag of 2",
       [](LMQ_tag& e) {
         e.update_directory_time = 12;
         e.no_merge = 2;
       },
       "RUNTIME_CODE_ERROR\\) code 15"},
      {"a load latency from an unknown source",
       [&](LMQ_tag&) { beat(0, 2, kMiss); }, "RUNTIME_CODE_ERROR\\) code 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          run_until(11);
          c.set(entry(0, kMiss, 4));
          run_until_stop(12);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace receive_test
