// The receive agent's pass over an idle record, and what it takes off the
// core record besides load data: report codes, store-queue credits, icbi and
// dcbi, announcements, table-walk beats and instruction beats; and its stops.
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "model/nest/l1d_receive/report_stamp.hpp"
#include "tests/model/nest/l1d_receive/receive_fixture.hpp"

namespace receive_test {
namespace {

// The bytes of a structure's user part.
template <class T>
std::vector<unsigned char> bytes_of(const T& object) {
  const auto* p = reinterpret_cast<const unsigned char*>(&object);
  // The braces pick the iterator-range constructor, since a pointer cannot be an element of this
  // vector. The copy takes in padding as well as fields, so two results are equal just when every
  // byte of the object is the same.
  return {p, p + sizeof(T)};
}

TEST_F(ReceiveTest, AnIdlePassChangesOnlyTheBusyFlagsAndTheEmptyOccupancyBucket) {
  constexpr int kCycles = 1000;
  // Both flags start at 1 so that the pass has something to clear. The snapshots are taken after
  // this and before the agent starts, so they hold the ones.
  dc->coming_back_busy = dc->write_back_busy = 1;
  const auto dc_before = bytes_of(*dc), st_before = bytes_of(*st), io_before = bytes_of(*io),
             nest_before = bytes_of(*nest), tlb_before = bytes_of(*tlb);
  start_receiving(2);
  // The passes run from cycle 2 to cycle 1001, which makes kCycles of them, and each adds one to
  // bucket 0 of both occupancy counts.
  run_until(1 + kCycles);
  EXPECT_EQ(dc->coming_back_busy + dc->write_back_busy, 0);
  EXPECT_EQ(st->LMQ_LMQ[0][0].count, kCycles);
  EXPECT_EQ(st->LMQ_LMQ_L2_miss[0][0].count, kCycles);
  // Nothing else moved.
  dc->coming_back_busy = dc->write_back_busy = 1;
  // The expected changes are put back to what the snapshots hold, so that the whole structures can
  // be compared. A new side effect of an idle pass would have to be undone here too, or the bytes
  // differ.
  st->LMQ_LMQ[0][0].count = st->LMQ_LMQ_L2_miss[0][0].count = 0;
  EXPECT_TRUE(bytes_of(*dc) == dc_before);
  EXPECT_TRUE(bytes_of(*st) == st_before);
  EXPECT_TRUE(bytes_of(*io) == io_before);
  EXPECT_TRUE(bytes_of(*nest) == nest_before);
  EXPECT_TRUE(bytes_of(*tlb) == tlb_before);
}

TEST_F(ReceiveTest, ReportCodesReachEntriesInUseAndTheirSlotsAreCleared) {
  start_receiving(10);
  entry(2, 0x1000, 5);
  pass_at(10, [&] {
    // The slots can be written directly here because cycle 10 is the agent's first pass: no
    // earlier pass has found them clear and begun to skip them.
    io->lmq_status[2].val = 6;
    io->lmq_status[4].val = 3;  // entry 4 is not in use
  });
  EXPECT_EQ(dc->LMQ[2].nest_status, 6);
  EXPECT_EQ(dc->LMQ[2].nest_status_t, 10);
  EXPECT_EQ(dc->LMQ[4].nest_status, 0);
  // The code for entry 4 is dropped, not held back: its slot is cleared like the other one, so a
  // later occupant of the entry cannot inherit it.
  EXPECT_EQ(io->lmq_status[2].val + io->lmq_status[4].val, 0);
  // The prefetch feedback takes this cycle's report, and has none in the next.
  EXPECT_FALSE(model::nest_return::LmqReportStamp::none_this_cycle(dc));
  run_until(11);
  EXPECT_TRUE(model::nest_return::LmqReportStamp::none_this_cycle(dc));
}

// The passes that find every slot clear skip the slots until a report is
// posted: a report posted after them reaches its entry in the next pass.
TEST_F(ReceiveTest, AReportPostedAfterPassesOverClearSlotsReachesItsEntry) {
  start_receiving(10);
  entry(2, 0x1000, 5);
  pass_at(20);
  // The report goes through the posting method, not straight into lmq_status, because the passes
  // since cycle 10 found the slots clear and a bare write would not count as a post. Here s names
  // the entry and h carries the code.
  auto* d = start<model::gpsctrlx>(m::L1Dcache::report_L1_5_lmq_gpsctrlx, dc);
  d->k = 0;
  d->s = 2;
  d->h = 6;
  run_until(22);
  EXPECT_EQ(dc->LMQ[2].nest_status, 6);
  // A lower bound is enough: it shows that the stamp comes from a pass after the post, without
  // fixing the cycle in which the posting method runs.
  EXPECT_GE(dc->LMQ[2].nest_status_t, 20);
  EXPECT_EQ(io->lmq_status[2].val, 0);
}

TEST_F(ReceiveTest, EntriesReportedBeyondTheL2AreMarkedAsL2Misses) {
  struct Case {
    std::int64_t status;
    bool prefetched, data;
    bool marked;
  };
  // Codes 5 and 8 mark an entry while 4 and 7 do not. The last two rows repeat code 5 to show that
  // a prefetched entry, or one that already has its data, stays unmarked.
  const Case cases[] = {{5, false, false, true}, {8, false, false, true}, {4, false, false, false},
                        {7, false, false, false}, {5, true, false, false}, {5, false, true, false}};
  start_receiving(10);
  pass_at(10, [&] {
    for (int k = 0; k < 6; ++k) {
      LMQ_tag& e = entry(k, 0x1000 * k, 5);
      e.nest_status = cases[k].status;
      e.prefetched = cases[k].prefetched;
      e.dval = cases[k].data;
    }
  });
  for (int k = 0; k < 6; ++k) EXPECT_EQ(dc->LMQ[k].L2_miss_pending, cases[k].marked ? 1 : 0) << k;
  EXPECT_EQ(dc->L2_miss_counter[0].xt, 10);
  // Two of the six entries are marked, so bucket 2 counts this pass. The marks are made in the
  // same pass, so marking has to come before the occupancy is counted.
  EXPECT_EQ(st->LMQ_LMQ_L2_miss[2][0].count, 1);
  EXPECT_EQ(st->LMQ_LMQ[6][0].count, 1);
}

TEST_F(ReceiveTest, StoreQueueCreditsReturnToTheCoreAndAreCleared) {
  start_receiving(10);
  const std::int64_t avail = nest->L1_5_store_q_avail;
  pass_at(10, [&] {
    io->retire_store_q_entry = 3;
    io->retire_store_q_entry_o = 1;
    io->retire_store_q_entry_e = 2;
  });
  // The queue gains 3, not 3 + 1 + 2 = 6: the _o and _e counters are not added on top of the plain
  // one.
  EXPECT_EQ(nest->L1_5_store_q_avail, avail + 3);
  // All three counters have to be cleared, or the next pass would return the same credits again.
  EXPECT_EQ(io->retire_store_q_entry + io->retire_store_q_entry_o + io->retire_store_q_entry_e, 0);
}

TEST_F(ReceiveTest, IcbiAndDcbiStartTheirInvalidations) {
  start_receiving(10);
  pass_at(10, [&] {
    // Every address and id below has its own value, so an argument passed in the wrong place shows
    // up in the checks.
    io->inst_back.icbi_valid = 1;
    io->inst_back.icbi_addr = 0x4000;
    io->inst_back.icbi_Haddr = 9;
    io->inst_back.iid = 21;
    io->inst_back.valid_iid = 22;
    io->datu_back.dcbi_valid = 1;
    io->datu_back.dcbi_addr = 0x8000;
    io->datu_back.dcbi_Haddr = 8;
    io->datu_back.iid = 31;
    io->datu_back.valid_iid = 32;
  });
  const auto il1 = reached_of<model::gpsctrlx>(m::ifetch_unit::invalidate_IL1_gpsctrlx);
  const auto dl1 = reached_of<model::gpsctrlx>(m::L1Dcache::invalidate_DL1_gpsctrlx);
  ASSERT_EQ(il1.size(), 1u);
  ASSERT_EQ(dl1.size(), 1u);
  EXPECT_EQ(il1[0].words.g, 0x4000);
  // The icbi address is passed twice, in g and in e.
  EXPECT_EQ(il1[0].words.e, 0x4000);
  EXPECT_EQ(il1[0].words.f, 9);
  EXPECT_EQ(il1[0].words.c, 21);
  EXPECT_EQ(il1[0].words.b, 22);
  EXPECT_EQ(dl1[0].words.g, 0x8000);
  EXPECT_EQ(dl1[0].words.f, 8);
  EXPECT_EQ(dl1[0].words.c, 31);
  EXPECT_EQ(dl1[0].words.b, 32);
  EXPECT_EQ(dc->icbi_block_store_t, 10);
  EXPECT_EQ(dc->dcbi_block_store_t, 10);
  // A flag left at 1 would start the same invalidation again in the next pass.
  EXPECT_EQ(io->inst_back.icbi_valid + io->datu_back.dcbi_valid, 0);
}

TEST_F(ReceiveTest, AnAnnouncementMarksItsSectorsAndTheFirstTimes) {
  start_receiving(10);
  entry(1, 0x2040, 5);
  entry(2, 0x3000, 5);
  auto announce = [&](std::int64_t code, std::int64_t lmqid, std::int64_t addr) {
    io->datu_back.coming = code;
    io->datu_back.lmqid = lmqid;
    io->datu_back.addr = addr;
  };
  // From the L1.5, two sectors: no first-coming time.
  pass_at(10, [&] { announce(5, 1, 0x2060); });
  // Address 0x2060 lies in sector (0x2060 >> 5) & 3 = 3 of its line. Code 5 announces two sectors,
  // so sector 2 is marked with it, and sector 1 stays at zero.
  const LMQ_tag& e = dc->LMQ[1];
  for (int s : {2, 3}) {
    EXPECT_EQ(e.sector[s].pre_valid, 10) << s;
    EXPECT_EQ(e.sector_came[s].signal, 1) << s;
    EXPECT_EQ(e.sector_came[s].when, 10) << s;
  }
  EXPECT_EQ(e.sector[1].pre_valid, 0);
  EXPECT_EQ(e.first_valid_time, 10);
  EXPECT_EQ(e.first_coming_time, 0);
  EXPECT_EQ(dc->coming_back_busy, 1);
  // The bank is recorded as busy four cycles after the announcement: 10 + 4 = 14.
  EXPECT_EQ(dc->dbankwc[4].bbusy_time, 14);
  EXPECT_EQ(dc->dbankwc[4].addr, 0x2060);
  // From the L3, one sector; a second announcement keeps the first times.
  pass_at(11, [&] { announce(4, 1, 0x2040); });
  // Address 0x2040 is sector 2, so its signal count goes to 2 while its time stays at 10. Sector 3
  // is not announced again and keeps a count of 1.
  EXPECT_EQ(e.sector_came[2].signal, 2);
  EXPECT_EQ(e.sector_came[2].when, 10);
  EXPECT_EQ(e.first_coming_time, 11);
  EXPECT_EQ(e.first_valid_time, 10);
  EXPECT_EQ(e.sector_came[3].signal, 1);
  // A table walk's announcement marks the TLB busy; 10000 is nothing.
  pass_at(12, [&] { announce(1, 10000, 0); });
  // Index 10000 is tried before 900 because tablewalking is still 0 here, so a wrong mark would be
  // seen. The busy flag set by the earlier announcements is back at 0 too.
  EXPECT_EQ(tlb->tablewalking, 0);
  EXPECT_EQ(dc->coming_back_busy, 0);
  pass_at(13, [&] { announce(1, 900, 0); });
  EXPECT_EQ(tlb->tablewalking, 1);
}

// The queue's one entry in use, first or last, is marked and its stale
// announcement forgotten; once it is free again the queue counts as empty.
TEST_F(ReceiveTest, TheOnlyEntryInUseIsSeenInTheFirstAndTheLastSlot) {
  start_receiving(10);
  std::int64_t t = 10;
  for (const int k : {0, static_cast<int>(std::size(dc->LMQ)) - 1}) {
    // The two rounds pass at cycles 20 and 30. The lambda holds t by reference and runs after the
    // addition, so it sees the new cycle.
    pass_at(t += 10, [&] {
      LMQ_tag& e = entry(k, 0x3000, 5);
      e.nest_status = 5;
      // At cycle 20 this is 16, an announcement four cycles old, which is one more than the pass
      // tolerates.
      e.sector[2].pre_valid = t - 4;
    });
    EXPECT_EQ(dc->LMQ[k].L2_miss_pending, 1) << k;
    EXPECT_EQ(dc->LMQ[k].sector[2].pre_valid, 0) << k;
    // The passes between the rounds also land in bucket 0, so the check compares with the count
    // just read and not with a fixed number.
    const std::int64_t empty = st->LMQ_LMQ[0][0].count;
    dc->LMQ[k].using_ = 0;
    pass_at(t + 1);
    EXPECT_EQ(st->LMQ_LMQ[0][0].count, empty + 1) << k;
  }
}

// The walk visits the entries the last one found in use and those the fill
// of a miss took since (as the fixture's entry); an entry freed since the
// walk is not counted.
TEST_F(ReceiveTest, AnEntryTakenBesideOneInUseIsWalkedFromTheNextPass) {
  start_receiving(10);
  entry(3, 0x3000, 5);
  pass_at(10);
  EXPECT_EQ(st->LMQ_LMQ[1][0].count, 1);
  pass_at(11, [&] {
    LMQ_tag& e = entry(6, 0x4000, 5);
    e.nest_status = 5;
    e.sector[1].pre_valid = 11 - 4;
  });
  // The new entry counts in the very pass at cycle 11, beside entry 3. It is also marked and
  // cleaned there, which shows that it was really walked.
  EXPECT_EQ(st->LMQ_LMQ[2][0].count, 1);
  EXPECT_EQ(dc->LMQ[6].L2_miss_pending, 1);
  EXPECT_EQ(dc->LMQ[6].sector[1].pre_valid, 0) << "its stale announcement is forgotten";
  dc->LMQ[3].using_ = 0;
  pass_at(12);
  // With entry 3 free, one entry is left. Bucket 1 therefore goes from 1 to 2, and bucket 2 keeps
  // the single count of cycle 11.
  EXPECT_EQ(st->LMQ_LMQ[1][0].count, 2);
  EXPECT_EQ(st->LMQ_LMQ[2][0].count, 1);
}

TEST_F(ReceiveTest, AnAnnouncementWithoutDataIsForgottenAfterThreeCycles) {
  start_receiving(10);
  entry(1, 0x2000, 5);
  pass_at(10, [&] {
    io->datu_back.coming = 4;
    io->datu_back.lmqid = 1;
    io->datu_back.addr = 0x2000;
  });
  // The announcement is withdrawn by hand so that the passes after cycle 10 cannot renew it.
  io->datu_back.coming = 0;
  pass_at(13);
  // At cycle 13 the announcement is three cycles old and still stands. At cycle 14 it is four
  // cycles old, and its count and time are dropped along with the mark.
  EXPECT_EQ(dc->LMQ[1].sector[0].pre_valid, 10);
  pass_at(14);
  EXPECT_EQ(dc->LMQ[1].sector[0].pre_valid, 0);
  EXPECT_EQ(dc->LMQ[1].sector_came[0].signal, 0);
  EXPECT_EQ(dc->LMQ[1].sector_came[0].when, 0);
}

TEST_F(ReceiveTest, TableWalkBeatsCountTheirSectors) {
  const std::int64_t two = kFour ? 1 : 2;  // the four-thread build counts one sector a beat
  start_receiving(10);
  // Instruction side, thread 0.
  pass_at(10, [&] { beat(800, 1, 0x5000); });
  // Index 800 names instruction record 0, and 901 below names data record 1: the record is what
  // remains after taking off 800 or 900. The beat's source is kept in the matching _L2 field.
  EXPECT_EQ(dc->ptegs_back_i[0].count, two);
  EXPECT_EQ(dc->ptegs_back_i_L2, 1);
  EXPECT_EQ(io->datu_back.valid, 0);
  // Data side, record 1 of thread 0, while the walk is fetching: the ERAT
  // miss notice starts (the four-thread core's own) and the bank write is
  // recorded.
  pass_at(11, [&] {
    dc->ptegs_back_d[1].trcx = 0;
    tlb->tlb_pteg_fetch_on[1][0].on = 1;
    beat(901, 4, 0x6020);
  });
  EXPECT_EQ(dc->ptegs_back_d[1].count, 1);
  EXPECT_EQ(dc->ptegs_back_d_L2, 4);
  const auto erat = reached_of<model::ref>(kFour ? m::L1Dcache::false_update_d_erat_ref
                                                 : m::L1Dcache::update_d_erat_cosk_ref);
  ASSERT_EQ(erat.size(), 1u);
  // The other build's notice must not start as well, or the miss would be announced twice.
  EXPECT_TRUE(reached_of<model::ref>(kFour ? m::L1Dcache::update_d_erat_cosk_ref
                                           : m::L1Dcache::false_update_d_erat_ref)
                  .empty());
  EXPECT_EQ(erat[0].cycle, 11);
  EXPECT_EQ(erat[0].words.trace, 0);
  EXPECT_EQ(erat[0].words.a, 0);
  if (kFour) {
    EXPECT_EQ(dc->dbankw[5].bbusy_time, 15);
    EXPECT_EQ(dc->dbankw[5].type, 2);
  } else {
    const model::Dbankwx_tag& w = dc->dbankwx[0][1];
    EXPECT_EQ(w.bbusy_time, 11);
    EXPECT_EQ(w.addr, 0x6020);
    // The end address is that of the last 4-byte word in the 32-byte sector: 0x6020 + 28 = 0x603c.
    EXPECT_EQ(w.addr_end, 0x6020 + 28);
    EXPECT_EQ(w.type, 2);
    EXPECT_EQ(w.sectors, 1);
  }
  // A prefetched walk counts its source once four sectors are back.
  pass_at(12, [&] {
    tlb->tlb_pteg_prefetch[1].lmqid = 10007;
    tlb->tlb_pteg_prefetch[1].i_d_type = 2;
    tlb->tlb_pteg_prefetch[1].trace_pt = 0;
    beat(10007, 1, 0);
  });
  EXPECT_EQ(tlb->tlb_pteg_prefetch[1].sectors_back, two);
  // Fewer than four sectors are back, so the source is not counted yet.
  EXPECT_EQ(st->DC_TRANS_GPS[0][6][1].count, 0);
  pass_at(13, [&] {
    // The count is set to 3 by hand and a beat of source 11 adds one sector in either build, so
    // this beat is the one that completes the four.
    tlb->tlb_pteg_prefetch[1].sectors_back = 3;
    beat(10007, 11, 0);
  });
  EXPECT_EQ(tlb->tlb_pteg_prefetch[1].sectors_back, 4);
  EXPECT_EQ(st->DC_TRANS_GPS[0][6][1].count, 1);
  // The row at all() collects the same event beside the row of trace 0.
  EXPECT_EQ(st->DC_TRANS_GPS[all()][6][1].count, 1);
  EXPECT_EQ(io->datu_back.valid, 0);
  // A beat for index 10000 is still consumed: its valid flag is cleared although it names no
  // record.
  pass_at(14, [&] { beat(10000, 1, 0); });
  EXPECT_EQ(io->datu_back.valid, 0);
}

// One instruction beat for fetch tag 3 of thread 0: the sectors it writes
// into the instruction cache and what it leaves in the tag.
struct InstCase {
  const char* name;
  // The source and flags come with the beat, while b_to_b is what the fetch tag holds before the
  // beat arrives.
  std::int64_t source, flags, b_to_b;
  // For a beat of sector 1, the first two rows write 1, 3 and then 2, 0. A back-to-back pair thus
  // covers the whole line without writing a sector twice.
  std::vector<std::int64_t> sectors;  // written, in order
  std::int64_t b_to_b_after;
};

// The four-thread build writes the beat's own sector only and counts one.
TEST_F(ReceiveTest, AnInstructionBeatWritesItsSectorsByTheBackToBackRules) {
  const InstCase cases[] = {
      {"two sectors, back to back follows", 1, 1, 0, {1, 3}, 1},
      {"the beat after a back-to-back one", 5, 0, 1, {2, 0}, 0},
      {"two sectors", 1, 0, 0, {1, 0}, 0},
      {"one sector", 4, 1, 1, {1}, 1},
      {"one sector from memory", 7, 0, 0, {1}, 0},
  };
  start_receiving(10);
  std::int64_t t = 10;
  for (const InstCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The record of reached methods grows from case to case, so it is emptied here to leave just
    // this beat's writes.
    reached<model::ref>().clear();
    pass_at(t, [&] {
      // Resetting the tag starts its sector count at 0. Without this the counts of the five cases
      // would add up and reach the fourth sector.
      nest->ifetch_itag[3] = {};
      nest->ifetch_itag[3].b_to_b = c.b_to_b;
      io->inst_back.valid = 1;
      // The fields pack to 544 + 16 + 5 = 565: the index sits above bit 5, the sector in bits 3
      // and 4, and the kind in the low three bits.
      io->inst_back.valid_lmqid = (17 << 5) | (2 << 3) | 5;  // cache index 17, sector 2, a prefetch
      io->inst_back.valid_iid = 3 << 5;
      io->inst_back.valid_addr = 0x9020;  // sector 1
      io->inst_back.stat_source = c.source;
      io->inst_back.flags = c.flags;
    });
    const std::vector<std::int64_t> sectors = kFour ? std::vector<std::int64_t>{1} : c.sectors;
    const bool two = !kFour && (c.source == 1 || c.source == 5);
    const auto writes = reached_of<model::ref>(m::ifetch_unit::update_ruvan_from_gps_ref);
    ASSERT_EQ(writes.size(), sectors.size());
    for (std::size_t k = 0; k < writes.size(); ++k) {
      // Sector 1 gives 0x9020 and sector 3 gives 0x9060. The line base stays the same whatever
      // sector the beat itself names.
      EXPECT_EQ(writes[k].words.r_addr_a, 0x9000 + 32 * sectors[k]) << k;
      EXPECT_EQ(writes[k].words.fetch_id, 3);
      EXPECT_EQ(writes[k].words.cache_index, 17);
      EXPECT_EQ(writes[k].words.fetch_sector, 2);
      EXPECT_EQ(writes[k].words.prefetch, 1);
      EXPECT_EQ(writes[k].words.id, 1);
      EXPECT_EQ(writes[k].words.sub_id, c.source);
    }
    EXPECT_EQ(nest->ifetch_itag[3].b_to_b, kFour ? c.b_to_b : c.b_to_b_after);
    EXPECT_EQ(nest->ifetch_itag[3].sectors, two ? 2 : 1);
    ++t;
  }
  // This count goes up once per beat, not per sector, so it is 5 in either build.
  EXPECT_EQ(st->POWER_ICACHE_STATS[0][10].count, 5);
  // Prefetch beats of kind 5 by sector, under the summary's level names:
  // L1.5 ones, and the nest's L2, L3 and memory ones.
  EXPECT_EQ(st->ICpre[0][1][8].count, kFour ? 1 : 2);
  // Over the sources 1, 5, 1, 4 and 7, the one beat of source 5 brings two sectors to the L1.5
  // count and the others bring 2 + 2 + 1 + 1 = 6. With four threads each beat counts one, giving 1
  // and 4.
  EXPECT_EQ(st->ICpre[0][1][9].count, kFour ? 4 : 6);
}

TEST_F(ReceiveTest, AFetchTagIsFreedByItsFourthSectorOrByACancel) {
  start_receiving(10);
  const std::int64_t per_beat = kFour ? 1 : 2;
  std::int64_t t = 10;
  for (std::int64_t got = per_beat; got <= 4; got += per_beat, ++t) {
    pass_at(t, [&] {
      nest->ifetch_itag[2].used = 1;
      io->inst_back.valid = 1;
      io->inst_back.valid_iid = 2 << 5;
      io->inst_back.stat_source = 1;
    });
    // The count wraps: the fourth sector sets it back to 0 and frees the tag in the same pass.
    EXPECT_EQ(nest->ifetch_itag[2].sectors, got % 4);
    EXPECT_EQ(nest->ifetch_itag[2].used, got == 4 ? 0 : 1);
  }
  // After the loop t is one past the last beat, so t - 1 is the cycle that freed the tag. With two
  // sectors a beat that is cycle 11, and the tag is ready at 18.
  EXPECT_EQ(nest->ifetch_itag[2].ready_t, t - 1 + 7);
  // The beat is withdrawn so that the next pass sees the cancels alone. A cancelled tag is ready
  // two cycles later, not seven.
  io->inst_back.valid = 0;
  pass_at(t, [&] {
    nest->ifetch_itag[0].used = nest->ifetch_itag[1].used = 1;
    io->inst_back.itag0_cancel = io->inst_back.itag1_cancel = 1;
    io->inst_back.itag0 = 0;
    io->inst_back.itag1 = 1;
  });
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(nest->ifetch_itag[k].used, 0);
    EXPECT_EQ(nest->ifetch_itag[k].ready_t, t + 2);
  }
  EXPECT_EQ(io->inst_back.itag0_cancel + io->inst_back.itag1_cancel, 0);
}

// The stops of the pass, each with its message and status 1.
TEST_F(ReceiveTest, StopsOnReturnsItCannotPlace) {
  struct Case {
    const char* name;
    // The setup is kept as a function because it has to run inside the death test, between cycle 9
    // and the pass at cycle 10.
    std::function<void()> set;
    const char* message;
  };
  const Case cases[] = {
      {"a data return of value 2", [&] { io->datu_back.valid = 2; },
       " saw fast valid gps signal 2 time 10.000000 "},
      {"a report code beyond the queue", [&] { io->lmq_status[kEntries].val = 3; },
       "ERROR: nest report code 3 in lmq_status slot .*, beyond the load-miss queue"},
      {"a data return for no entry", [&] { beat(500, 1, 0); },
       "ERROR: nest data return for index 500, which names no load-miss-queue entry or table walk"},
      {"a walk return beyond the walk records",
       [&] { beat(800 + static_cast<std::int64_t>(std::size(dc->ptegs_back_i)), 1, 0); },
       "ERROR: nest data return for index 80., which names no"},
      {"an announcement for no entry",
       [&] {
         // Entries run from 0 to kEntries - 1, so this is the first index that names none.
         io->datu_back.coming = 1;
         io->datu_back.lmqid = kEntries;
       },
       "ERROR: nest announcement for index .*, which names no load-miss-queue entry"},
      {"an instruction beat for a fetch tag beyond the table",
       [&] {
         io->inst_back.valid = 1;
         // The table has 4 tags in the four-thread build and 32 otherwise, so the tag number is
         // the first one past its end.
         io->inst_back.valid_iid = (kFour ? 4 : 32) << 5;
       },
       " receive trace 0 itag .* sector \\? t 10.000000 "},
      {"a fetch tag collecting a fifth sector from the L1.5",
       [&] {
         nest->ifetch_itag[1].sectors = 4;
         io->inst_back.valid = 1;
         io->inst_back.valid_iid = 1 << 5;
         io->inst_back.stat_source = 5;
       },
       " 5receive trace 0 itag 1 sectors \\? .* type 0 t 10.000000 "},
      {"a fetch tag collecting a fifth sector from elsewhere",
       [&] {
         nest->ifetch_itag[1].sectors = 4;
         io->inst_back.valid = 1;
         io->inst_back.valid_iid = (1 << 5) | (2 << 3);
         // Source 4 brings one sector, which takes the count from 4 to the 5 in the message. The 2
         // put in bits 3 and 4 of valid_iid is printed as the type.
         io->inst_back.stat_source = 4;
       },
       " 1receive trace 0 itag 1 sectors \\? 5 type 2 t 10.000000 "},
      {"an icbi flag of 2", [&] { io->inst_back.icbi_valid = 2; }, "RUNTIME_CODE_ERROR\\) code 15"},
      {"a cancel flag of 2", [&] { io->inst_back.itag1_cancel = 2; }, "RUNTIME_CODE_ERROR\\) code 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The statement runs in a child process, so neither the bad input nor the stop reaches the
    // next case, which begins again from the fixture's own state.
    EXPECT_EXIT(
        {
          start_receiving(10);
          run_until(9);
          c.set();
          run_until_stop(10);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

TEST_F(ReceiveTest, AWalkBeatOfAnUnknownSourceIsARuntimeError) {
  if (kFour) GTEST_SKIP() << "the four-thread build counts any source";
  EXPECT_EXIT(
      {
        start_receiving(10);
        run_until(9);
        beat(800, 3, 0);
        run_until_stop(10);
      },
      ::testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
}

TEST_F(ReceiveTest, TheAgentNamesAReferenceTheParameterFileLeftUnset) {
  struct Case {
    const char* name;
    // A pointer to the reference, not a copy, lets the child process clear the field itself while
    // the parent's stays set.
    FatPtr* link;
  };
  // The names go into a regular expression, so the brackets of traces[0] are escaped.
  const Case cases[] = {{"gps", &dc->gps},   {"newgps", &dc->newgps},  {"L2", &dc->L2},
                        {"stat", &dc->stat_}, {"cmpl", &dc->cmpl},      {"traces\\[0\\].ifu", &dc->traces[0].ifu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          *c.link = {};
          start_receiving(2);
          run_until_stop(2);
        },
        ::testing::ExitedWithCode(1), std::string("ERROR: the L1 data cache has no ") + c.name + " reference");
  }
}

}  // namespace
}  // namespace receive_test
