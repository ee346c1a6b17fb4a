// The LMQ entry fill and the miss request of the load pipe: an operation
// whose entry was reserved for it runs the miss section to its end (the
// request driver enters the request with an entry prepared by hand), the
// L3 touch and the delayed machine release stand in as recorders, and the
// request slots of the core interface record are read back.
#include <gmock/gmock.h>

#include <array>
#include <functional>

#include "model/lsu/load_pipe/miss.hpp"
#include "model/nest/l1d_receive/lmq_empty.hpp"
#include "model/nest/l1d_receive/report_stamp.hpp"
#include "tests/model/lsu/load_pipe/miss_fixture.hpp"

namespace load_test {
namespace {

using fx_test::LogDspIssue;

// Checks what a miss writes when it takes its LMQ entry and sends its request: the entry, the L1
// directory, the counters and the request slot of the core. There are two ways in. Operations made
// by missed() or prefetch() with a reserved entry run the whole miss section and leave their exit
// in taken; those made by requesting() enter at miss_request and leave it in requested. Results
// and recorders are globals, so a loop calls restart() at the head of a case, which puts clock,
// counters and recorders back and lets the checks use kNow and absolute counts. Fields must be set
// between that call and run_until.
std::optional<Exit> requested;

kernel::Task<> drive_request(kernel::Ctx c) {
  requested = co_await kernel::call<&model::load_pipe::miss_request>(c.object);
}
// Uses another method id than kDriver, so that both drivers are installed side by side and a test
// picks one by the method its load is made with.
constexpr model::MethodId kRequestDriver = m::fx_unit::print_delta_table_inst;
const bool request_driver = model::replace_method_for_test<&drive_request>(kRequestDriver);

// The y of -1 stands for no call, which lets the tables below compare it directly with a touch of
// -1.
struct Touch {
  int count = 0;
  std::int64_t y = -1;
};
Touch l3_touch, dropped;
// The target is a template argument because a replacement is a plain function without state of its
// own; each recorder is thus a separate function with its own counter.
template <Touch* T>
kernel::Task<> recorder(kernel::Ctx c) {
  ++T->count;
  T->y = c.data<model::inst>()->y;
  co_return;
}
// Runs during static initialisation, so the two methods are already replaced when the first test
// starts.
const bool recorders =
    model::replace_method_for_test<&recorder<&l3_touch>>(m::fx_unit::lsu_L3_prefetch_inst) &&
    model::replace_method_for_test<&recorder<&dropped>>(m::mapper::drop_prefetch_machine_inst);

// Indexed by slot number, which is not the side: side 1 requests through slot 2 and side 2 through
// slot 1, except in the four-thread build.
constexpr model::Lsu0_req_tag model::core::*kSlots[] = {&model::core::lsu0_req, &model::core::lsu1_req,
                                                         &model::core::lsu2_req, &model::core::lsu3_req};
constexpr std::int64_t kSets = model::lsu::kSizes.l1d_sets;
constexpr std::int64_t kWays = 8;

class MissRequestTest : public MissTest {
 protected:
  // The base fixture has to run first, since fxu and l1 come from it. Slots are zeroed so that a
  // cmd of 0 means no request, and the pending marks so that pending_ways counts just what the
  // test and the miss have set.
  void SetUp() override {
    MissTest::SetUp();
    requested.reset();
    l3_touch = dropped = {};
    io = model::deref<model::core>(fxu->gps);
    nest = model::deref<model::gps>(fxu->newgps);
    for (auto slot : kSlots) io->*slot = {};
    io->fast_ld_bypass = 0;
    l1->ld_requests = 0;
    for (auto& set : l1->dir)
      for (auto& way : set) way.pending = 0;
  }

  // The operation's reserved entry, taken in this cycle.
  model::LMQ_tag& allocated(model::inst& op, std::int64_t k = 2) { return reserved(op, k); }

  // An operation of the request driver holding entry k, with one load on it.
  model::inst& requesting(std::int64_t prefetch_kind = 0, std::int64_t k = 2) {
    // The two kinds differ in id as well: a demand load has 500, a prefetch operation 9000.
    model::inst& op = prefetch_kind != 0 ? prefetch(prefetch_kind, kRequestDriver) : missed(kRequestDriver);
    op.lmq_num = k;
    // The number in lmq_num and the held pointer must name the same entry, and its load count must
    // include this load, because the request of a touch takes one off again.
    ptr_assign(&op.lmq_slot_held, header_of(&op), &l1->LMQ[k], header_of(l1));
    l1->LMQ[k].load_count = 1;
    return op;
  }
  model::LMQ_tag& entry_of(const model::inst& op) const { return l1->LMQ[op.lmq_num]; }

  model::Lsu0_req_tag& slot(int n) const { return io->*kSlots[n]; }
  static std::int64_t set_of(const model::inst& op) { return (op.xaddr_a >> 7) % kSets; }
  int pending_ways(std::int64_t set) const {
    int n = 0;
    for (const auto& way : l1->dir[set]) n += way.pending != 0 ? 1 : 0;
    return n;
  }

  model::core* io = nullptr;
  model::gps* nest = nullptr;
};

TEST_F(MissRequestTest, ADemandLoadFillsItsEntryReservesAWayAndLaunchesItsMiss) {
  for (const std::int64_t lwarx : {0, 1}) {
    SCOPED_TRACE(lwarx);
    restart();
    model::inst& op = missed();
    op.lwarx = lwarx;
    op.addr_b = 7;
    op.sub_id = 1;
    op.arch_id = 77;
    op.rq_tag = 9;
    op.super_load = 1;
    model::LMQ_tag& e = allocated(op);
    e.sector[1].valid = e.sector[3].pre_valid = 1;  // left by the entry's last miss
    e.sector_came[2] = {1, 4};
    e.lsu_start = 6;
    const std::int64_t misses = l1->load_q_used_miss, thread_misses = map->dispatch[0].load_q_used_miss;
    // Declares the queue empty beforehand, so the two checks after the run can pass only if the
    // fill itself has made the entry known again.
    model::nest_return::LmqInUse::keep(l1, 0);  // the receive agent found no entry in use
    // One bit per entry by its index: entry 2 gives the mask 4.
    const auto entry_bit = std::uint32_t{1} << (&e - l1->LMQ);
    run();
    EXPECT_EQ(taken, Exit::MissWait);
    // The fill and the launch take no time; the exit comes in the cycle in which the section was
    // entered.
    EXPECT_EQ(taken_at, kNow);
    EXPECT_EQ(e.using_, 1);
    EXPECT_FALSE(model::nest_return::LmqInUse::known_empty(l1)) << "the receive agent looks at the queue again";
    EXPECT_NE(model::nest_return::LmqInUse::maybe(l1) & entry_bit, 0u) << "and at the entry taken";
    EXPECT_EQ(e.using_time, kNow);
    EXPECT_EQ(e.load_count, 1);
    EXPECT_EQ(e.load_count_nc, 0);
    EXPECT_EQ(e.prefetched, 0);
    EXPECT_EQ(e.miss_addr, 0x1000);
    EXPECT_EQ(e.miss_addr_end, 0x1007);
    EXPECT_EQ(e.tag2, 7);
    EXPECT_EQ(e.cache_index, set_of(op));
    EXPECT_EQ(e.L1_5_cache_index, (0x1000 >> 7) & 127);
    EXPECT_EQ(e.inst_id, 500);
    EXPECT_EQ(e.inst_sub_id, 1);
    EXPECT_EQ(e.arch_id, 77);
    EXPECT_EQ(e.gid, 40);
    EXPECT_EQ(e.rqq_tag, 9);
    EXPECT_EQ(e.add_2nd_thread, 1);
    EXPECT_EQ(e.lwarx_pending, lwarx);
    EXPECT_EQ(e.nest_status_t, kNow);
    EXPECT_EQ(e.lsu_start, 0);
    EXPECT_EQ(e.sector[0].asked_for, 1);
    // A sum of zero shows that the marks planted above are gone, so a reload cannot take sectors
    // of the last miss for its own.
    EXPECT_EQ(e.sector[1].valid + e.sector[3].pre_valid + e.sector_came[2].when, 0);
    EXPECT_EQ(l1->load_q_used_miss - misses, 1);
    EXPECT_EQ(map->dispatch[0].load_q_used_miss - thread_misses, 1);
    EXPECT_EQ(st->lmq_alloc, 1);
    EXPECT_EQ(st->PMU_DCACHE_MISS_REQ[0].count, 1);
    EXPECT_EQ(l1->update_dir[set_of(op)].update_set, 1);
    EXPECT_EQ(l1->update_dir[set_of(op)].tr[0].num, 1);
    // One way of the set waits for the reload, the one the entry names.
    EXPECT_EQ(pending_ways(set_of(op)), 1);
    EXPECT_EQ(l1->dir[set_of(op)][e.repl_slot_lmq].pending, 1);
    EXPECT_EQ(e.cache_inhibit, 0);
    // The launch: the request, the stall charge, the misaligned check, the
    // trailer and the issue log.
    EXPECT_EQ(slot(0).cmd, lwarx != 0 ? 6 : 3);
    EXPECT_EQ(slot(0).lmqid, 2);
    EXPECT_EQ(slot(0).iid, 500);
    EXPECT_EQ(slot(0).Haddr, 7);
    EXPECT_EQ(slot(0).core_id, 0x1000);
    EXPECT_EQ(slot(0).imfo, 1);
    EXPECT_EQ(op.load_L1_miss, 3);
    // The stall goes to a reason of its own for a lwarx, 93 instead of 90.
    EXPECT_EQ(stall(lwarx != 0 ? 93 : 90), 3);
    EXPECT_EQ(stall(91), 0);
    EXPECT_EQ(more[Misaligned].x, 2);
    EXPECT_EQ(more[Trailer].count, 1);
    EXPECT_EQ(calls[LogDspIssue].count, 1);
    EXPECT_EQ(st->POWER_GPS_REQ[0][1].count, 1);
    EXPECT_EQ(st->DCP[33].count, 0);
  }
}

// The fill by kind of operation: load counts, the sectors asked for, the L3
// touch of a dcbtst (its command in y; -1 none) and where it goes on.
TEST_F(MissRequestTest, TheFillGoesByTheKindOfOperationAndTheSectoring) {
  struct Case {
    const char* name;
    std::int64_t prefetch, dcbt, ext, hint, addr, sectored;
    std::int64_t load_count, load_count_nc, prefetched;
    std::array<std::int64_t, 4> asked;
    std::int64_t touch;
    Exit exit;
  };
  // A sector is 32 bytes. With sectoring the pair around the address is asked for: 0x1020 lies in
  // sector 1 and asks for 0 and 1, 0x1060 in sector 3 and asks for 2 and 3. Without it a demand
  // load at 0x1060 asks for sector 3 alone, and the prefetches for none. The dcbt ends with a load
  // count of 0 because it has already given its entry up.
  const Case cases[] = {
      {"prefetch kind 1", 1, 0, 0, 0, 0x1000, 0, 1, 1, 1, {0, 0, 0, 0}, -1, Exit::MissWait},
      {"prefetch kind 4", 4, 0, 0, 0, 0x1000, 0, 1, 1, 1, {0, 0, 0, 0}, -1, Exit::MissWait},
      {"prefetch kind 2, sectored", 2, 0, 0, 0, 0x1060, 1, 1, 1, 1, {0, 0, 1, 1}, -1, Exit::MissWait},
      {"demand, sectored, sector 2", 0, 0, 0, 0, 0x1040, 1, 1, 0, 0, {0, 0, 1, 1}, -1, Exit::MissWait},
      {"demand, sectored, sector 1", 0, 0, 0, 0, 0x1020, 1, 1, 0, 0, {1, 1, 0, 0}, -1, Exit::MissWait},
      {"demand, whole lines, sector 3", 0, 0, 0, 0, 0x1060, 0, 1, 0, 0, {0, 0, 0, 1}, -1, Exit::MissWait},
      {"dcbt", 0, 1, 278, 16, 0x1000, 0, 0, 0, 1, {1, 0, 0, 0}, -1, Exit::Hit},
      {"dcbtst, hint 16", 0, 1, 246, 16, 0x1000, 0, 100, 0, 1, {1, 0, 0, 0}, 4, Exit::Hit},
      {"dcbtst, hint 8", 0, 1, 246, 8, 0x1000, 0, 100, 0, 1, {1, 0, 0, 0}, 5, Exit::Hit},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    l1->sectored_dcache = k.sectored;
    model::inst& op = k.prefetch != 0 ? prefetch(k.prefetch) : missed();
    // Start and end are the same byte, so the access cannot reach into a second sector.
    op.addr = op.addr_end = k.addr;
    op.dcbt = k.dcbt;
    op.opcode = 31;
    op.opcode_ext = k.ext;
    // The hint sits in the instruction image from bit 21 up. Together with the extended opcode it
    // selects the L3 command: 246 with hint 16 gives 4, with hint 8 gives 5.
    op.image = k.hint << 21;
    model::LMQ_tag& e = allocated(op);
    run();
    EXPECT_EQ(taken, k.exit);
    EXPECT_EQ(e.load_count, k.load_count);
    EXPECT_EQ(e.load_count_nc, k.load_count_nc);
    EXPECT_EQ(e.prefetched, k.prefetched);
    EXPECT_EQ(e.ddcbt, k.dcbt);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(e.sector[s].asked_for, k.asked[s]) << s;
    EXPECT_EQ(l3_touch.count, k.touch >= 0 ? 1 : 0);
    EXPECT_EQ(l3_touch.y, k.touch);
    EXPECT_EQ(e.store_forward, k.touch >= 0 ? 1 : 0);
    // A dcbtst reserves no way and sends no request; a touch gives its entry up.
    const bool dcbtst = k.touch >= 0;
    // A plain dcbt still reserves a way and sends its request, although it finishes as a hit; the
    // dcbtst leaves both to the L3 touch.
    EXPECT_EQ(pending_ways(set_of(op)), dcbtst ? 0 : 1);
    EXPECT_EQ(l1->update_dir[set_of(op)].update_set, dcbtst ? 0 : 1);
    EXPECT_EQ(slot(0).cmd, dcbtst ? 0 : 3);
    EXPECT_EQ(more[Trailer].count, k.exit == Exit::MissWait ? 1 : 0);
  }
}

TEST_F(MissRequestTest, ASetWhoseWaysAllWaitForAReloadGetsNoWayReserved) {
  // With seven ways waiting, the last one, way 7, is the only choice. With eight there is none,
  // and the miss goes on without a place for the line.
  for (const int busy : {kWays - 1, kWays}) {
    SCOPED_TRACE(busy);
    restart();
    st->print_L1D = 1;
    model::inst& op = missed();
    model::LMQ_tag& e = allocated(op);
    // A value that the fill would have to overwrite: it is still 5 when no way was found and 7
    // when one was.
    e.repl_slot_lmq = 5;
    for (int w = 0; w < busy; ++w) l1->dir[set_of(op)][w].pending = 1;
    testing::internal::CaptureStderr();
    run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(taken, Exit::MissWait);
    EXPECT_EQ(pending_ways(set_of(op)), kWays);
    if (busy == kWays) {
      EXPECT_EQ(e.cache_inhibit, 2);
      EXPECT_EQ(e.repl_slot_lmq, 5);
      EXPECT_THAT(err, testing::HasSubstr(" No slot No reload real addr     1000        0 \n\n"));
    } else {
      EXPECT_EQ(e.cache_inhibit, 0);
      EXPECT_EQ(e.repl_slot_lmq, kWays - 1);
      EXPECT_THAT(err, testing::HasSubstr(" ---- select 7 real addr     1000        0 \n\n"));
    }
  }
}

// The request by side: its slot, its demand and its bypass tag
// (fast_ld_bypass 1; four threads: no tag, every unit its own slot). A load
// from LSQA side 4 to 7 runs on unit side & 3 and requests as that unit; the
// four-thread core has two units, 0 and 1, the only ones whose slots its nest
// takes, and runs sides 2 to 7 on unit side & 1.
TEST_F(MissRequestTest, TheRequestGoesToTheSlotOfItsSideWithTheDemandOfItsKind) {
  constexpr std::int64_t kUnits = kFour ? 2 : 4;
  struct Case {
    const char* name;
    std::int64_t side, dcbt, hint;
    int slot;
    std::int64_t demand, tagged;
  };
  // In the build with four units, slots 0 and 1 serve units 0 and 2 with demand 11 and no tag,
  // while units 1 and 3 send demand 1 with a tag. For a touch the hint sets the demand instead, 3
  // for hint 16 and 0 for hint 8.
  const Case cases[] = {
      {"side 0", 0, 0, 0, 0, kFour ? 1 : 11, 0},
      {"side 1", 1, 0, 0, kFour ? 1 : 2, 1, kFour ? 0 : 1},
      {"side 2", 2, 0, 0, kFour ? 0 : 1, kFour ? 1 : 11, 0},
      {"side 3", 3, 0, 0, kFour ? 1 : 3, 1, kFour ? 0 : 1},
      {"LSQA side 4, unit 0", 4, 0, 0, 0, kFour ? 1 : 11, 0},
      {"LSQA side 5, unit 1", 5, 0, 0, kFour ? 1 : 2, 1, kFour ? 0 : 1},
      {"LSQA side 7, unit 3 (four threads: 1)", 7, 0, 0, kFour ? 1 : 3, 1, kFour ? 0 : 1},
      {"touch, hint 16", 0, 1, 16, 0, 3, 0},
      {"touch, hint 8", 3, 1, 8, kFour ? 1 : 3, 0, kFour ? 0 : 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    io->fast_ld_bypass = 1;
    nest->cosk_concurrent_bypass_winner = 0;
    model::inst& op = requesting();
    op.myside = k.side;
    op.dcbt = k.dcbt;
    op.image = k.hint << 21;
    run_until(kNow);
    ASSERT_TRUE(requested.has_value());
    EXPECT_EQ(slot(k.slot).cmd, 3);
    EXPECT_EQ(slot(k.slot).demand, k.demand);
    EXPECT_EQ(slot(k.slot).req_dec, k.tagged);
    EXPECT_EQ(slot(k.slot).thread_id, 0);
    // One bit for the unit and 0x10 for a tagged request. Side 5 on four units is unit 1 with a
    // tag, 0x02 | 0x10 = 0x12; with four threads side 7 is unit 1 without a tag, 0x02.
    EXPECT_EQ(l1->ld_requests, (std::int64_t{1} << (k.side % kUnits)) | (k.tagged != 0 ? 0x10 : 0));
    EXPECT_EQ(*requested, k.dcbt != 0 ? Exit::Hit : Exit::MissWait);
  }
}

// The fill writes the entry's report time: the prefetch feedback walks the
// queue in the fill's cycle.
TEST_F(MissRequestTest, TheFillStampsItsReportTimeForThePrefetchFeedback) {
  model::inst& op = missed();
  allocated(op);
  // Stops one cycle early so that the stamp written by hand belongs to the cycle before. If the
  // fill did not stamp again, none_this_cycle would still hold at kNow.
  run_until(kNow - 1);
  model::nest_return::LmqReportStamp::stamp(l1);  // a report of the cycle before
  run_until(kNow);
  EXPECT_EQ(l1->LMQ[op.lmq_num].nest_status_t, kNow);
  EXPECT_FALSE(model::nest_return::LmqReportStamp::none_this_cycle(l1));
}

TEST_F(MissRequestTest, TheFirstTaggedRequestOfACycleKeepsItsTagAndASecondLosesIt) {
  if (kFour) GTEST_SKIP() << "four threads tag no request";
  io->fast_ld_bypass = 1;
  nest->cosk_concurrent_bypass_winner = 0;
  model::inst& first = requesting(0, 2);
  first.myside = 1;
  model::inst& second = requesting(0, 3);
  // Both loads come from the fixture with id 500; the second needs its own id so that the slots
  // can be told apart.
  second.id = 501;
  second.myside = 3;
  run_until(kNow);
  EXPECT_EQ(slot(2).iid, 500);
  EXPECT_EQ(slot(2).req_dec, 1);
  EXPECT_EQ(slot(3).iid, 501);
  EXPECT_EQ(slot(3).req_dec, 0);
}

TEST_F(MissRequestTest, TheWinningTagHandsOverToAnEntryOfItsPriorityTakenLastCycle) {
  if (kFour) GTEST_SKIP() << "four threads tag no request";
  struct Case {
    const char* name;
    std::int64_t pri, alloc;
    std::int64_t tagged, winner;
  };
  // The tag is handed over when the other entry has the priority of the winner, 2, and was taken
  // exactly one cycle ago. The request then goes untagged and the winner changes to 1; if either
  // condition fails, the tag stays and so does the winner.
  const Case cases[] = {
      {"entry taken last cycle", 2, kNow - 1, 0, 1},
      {"entry taken two cycles ago", 2, kNow - 2, 1, 2},
      {"entry of another tag", 1, kNow - 1, 1, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    io->fast_ld_bypass = 1;
    nest->cosk_concurrent_bypass_winner = 2;
    model::LMQ_tag& other = l1->LMQ[7];
    other.miss_pri = k.pri;
    other.alloc_time = k.alloc;
    model::inst& op = requesting();
    op.myside = 1;
    run_until(kNow + 1);
    EXPECT_EQ(slot(2).req_dec, k.tagged);
    EXPECT_EQ(nest->cosk_concurrent_bypass_winner, k.winner);
    if (k.winner == 1) EXPECT_EQ(op.c, 7);
  }
}

// Also two LSQA sides of one unit (the LSQA issues one of them a cycle).
TEST_F(MissRequestTest, ASecondRequestOfAUnitInACycleEndsTheRun) {
  // Sides 0 and 4 share unit 0 in both builds, as 4 & 3 and 4 & 1 are both 0. The pair 2 and 2 is
  // the plain case of one side used twice.
  for (const auto& [first, then] : {std::pair{2, 2}, std::pair{0, 4}}) {
    SCOPED_TRACE(testing::Message() << "sides " << first << " and " << then);
    restart();
    requesting(0, 2).myside = first;
    model::inst& second = requesting(0, 3);
    second.id = 501;
    second.myside = then;
    EXPECT_EXIT(run_until_stop(kNow), testing::ExitedWithCode(1),
                " id 501 addr     1000 side " + std::to_string(then) +
                    " cmd -?[0-9]+ demand -?[0-9]+ twice time 10\\.0+ ");
  }
}

TEST_F(MissRequestTest, ASoftwareTouchGivesItsEntryUpAndFinishesAsAHit) {
  // The entry is released by its last load. With one load the count falls to 0 and the L1's total
  // of used entries drops from 3 to 2; with two the entry stays in use and the total stays 3. The
  // thread's own count drops in both cases.
  for (const std::int64_t sharing : {1, 2}) {
    SCOPED_TRACE(sharing);
    restart();
    model::inst& op = requesting();
    op.dcbt = 4;
    st->d_prefetch_select = 2;
    model::LMQ_tag& e = entry_of(op);
    e.load_count = sharing;
    l1->load_q_used_miss = 3;
    map->dispatch[0].load_q_used_miss = 3;
    run_until(kNow);
    EXPECT_EQ(requested, Exit::Hit);
    EXPECT_EQ(e.load_count, sharing - 1);
    EXPECT_EQ(l1->load_q_used_miss, sharing == 1 ? 2 : 3);
    EXPECT_EQ(map->dispatch[0].load_q_used_miss, 2);
    EXPECT_EQ(op.load_L1_miss, 3);
    EXPECT_EQ(op.lmq_slot_held.addr, &e);
    EXPECT_EQ(more[AllocateStream].count, 1);
    EXPECT_EQ(more[Trailer].count, 0);
    EXPECT_EQ(more[Misaligned].count, 0);  // a touch is never misaligned
  }
}

// An L1 touch of the stream prefetcher: the machine released (by an agent
// after the drop delay), the age and distance of its stream's L2 touch.
TEST_F(MissRequestTest, AnL1TouchReleasesItsMachineAndMeasuresItsL2Touch) {
  struct Case {
    const char* name;
    std::int64_t found_at, index, delayed_drop, dtag;
    std::int64_t distance;
  };
  // The distance is the write index less the position found, around a ring of 50: 3 - 45 + 50 = 8,
  // and 45 - 3 = 42. An entry at the index itself gives 0.
  const Case cases[] = {
      {"behind the write index", 45, 3, 0, 1, 8},
      {"before the write index", 3, 45, 0, 2, 42},
      {"at the write index", 3, 3, 1, 0, 0},
      {"not in the ring", -1, 3, 0, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = requesting(1);
    op.stream = 2;
    op.dtag = k.dtag;
    op.vmx_type = 6;
    l1->tessel_delay_drop_scratch_L1_dyn = k.delayed_drop;
    model::Tessel_prq_tag& s = l1->tessel_prq[2];
    for (auto& h : s.send_histo) h = {};
    s.index = k.index;
    // Sent six cycles before the touch, so the age below is 6 and the sum of squares 36.
    if (k.found_at >= 0) s.send_histo[k.found_at] = {0x1000, kNow - 6};
    run_until(kNow);
    EXPECT_EQ(requested, Exit::MissWait);
    EXPECT_EQ(slot(0).demand, k.dtag);
    EXPECT_EQ(slot(0).imfo, 6);
    EXPECT_EQ(st->DCP[33].count, 1);
    EXPECT_EQ(st->POWER_GPS_REQ[0][0].count, 1);
    EXPECT_EQ(st->FDCP[28].count, 1);
    EXPECT_EQ(st->FDCP[76].count, k.dtag == 1 ? 1 : 0);
    EXPECT_EQ(st->FDCP[75].count, k.dtag == 2 ? 1 : 0);
    EXPECT_EQ(dropped.count, k.delayed_drop);
    // With the delay the release is left to the agent, which the recorder replaces, so the count
    // stays 1; without it the request brings the count to 0 itself.
    EXPECT_EQ(l1->L1_prefetch_machine[1].count, k.delayed_drop);
    const bool found = k.found_at >= 0;
    EXPECT_EQ(st->FDCP[54].count, found ? 0 : 1);
    EXPECT_EQ(st->PRQ_SEND_HISTO_C[2].count, found ? 1 : 0);
    EXPECT_EQ(st->PRQ_SEND_HISTO_T[2].tstamp, found ? 6 : 0);
    EXPECT_EQ(st->PRQ_SEND_HISTO_S[2].tstamp, found ? 36 : 0);
    EXPECT_EQ(st->PRQ_SEND_HISTO_D[2].count, k.distance);
    EXPECT_EQ(more[Misaligned].count, 0);
    // Stall reasons are filed under the low four bits of the id: 9000 & 15 is 8, a different row
    // from that of load 500.
    EXPECT_EQ(map->cmpl[3].stall_reason[9000 & 15].why[90].count, 3);
  }
}

TEST_F(MissRequestTest, ADemandLoadIntoTheNextLineCountsWhetherTheL1HoldsIt) {
  struct Case {
    const char* name;
    std::int64_t prefetch, end, present, prefetched;
    std::array<std::int64_t, 4> counts;
  };
  const Case cases[] = {
      {"next line prefetched", 0, 0x1087, 1, 1, {0, 1, 0, 1}},
      {"next line demanded", 0, 0x1087, 1, 0, {0, 1, 1, 0}},
      {"next line absent", 0, 0x1087, 0, 0, {1, 0, 0, 0}},
      {"within the line", 0, 0x107f, 1, 1, {0, 0, 0, 0}},
      {"a prefetch operation", 3, 0x1087, 1, 1, {0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    restart();
    model::inst& op = requesting(k.prefetch);
    op.addr_end = k.end;
    model::Dir4_tag& next = l1->dir[model::load_pipe::next_set(op)][3];
    next = {};
    if (k.present != 0) {
      // The directory tag is the whole line number, 0x1087 >> 7 = 33, with the set bits still in
      // it.
      next.tag = 0x1087 >> 7;
      next.valid = next.tstamp = 1;
      next.prefetched = k.prefetched;
    }
    run_until(kNow);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(st->lineCross[2][i].count, k.counts[i]) << i;
  }
}

}  // namespace
}  // namespace load_test
