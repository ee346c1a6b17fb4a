// The dispatch of the L1.5 by class: the counters, times and callee of each
// command, the interrupts and request times of a core request, the store
// read that becomes an L2 prefetch, and the directory cycle of a bypassed
// load cancel.
#include <map>

#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {
namespace {

constexpr auto kDispatch = m::L1_5_dispatch_gpsctrlx;
constexpr auto kInterrupt = m::interrupt_L1_5_gpsctrlx;
constexpr auto kCiu = m::L1_5_dispatch_ciu_gpsctrlx;
constexpr auto kPfMachine = m::get_store_pf_machine_gpsctrlx;
constexpr auto kStoreRead = m::L1_5_dispatch_store_read_gpsctrlx;
constexpr auto kStoreWrite = m::L1_5_dispatch_store_write_gpsctrlx;
constexpr auto kReadFinish = m::L1_5_dispatch_store_read_finish_gpsctrlx;
constexpr auto kCastout = m::L1_5_dispatch_castout_gpsctrlx;
constexpr auto kReload = m::L1_5_dispatch_reload_gpsctrlx;
constexpr auto kBurn = m::burn_L1_5_directory_gpsctrlx;

// The call runs when this constant is initialised, so the eight callees are already replaced when
// the tests start. The dispatch and the directory burn are not listed and run their real code.
const bool replaced =
    stand_ins_for<kInterrupt, kCiu, kPfMachine, kStoreRead, kStoreWrite, kReadFinish, kCastout, kReload>();

// Keep this list equal to the one above. A callee left out here would be missing from callees(),
// and a wrong call to it would go unnoticed.
constexpr model::MethodId kCallees[] = {kInterrupt, kCiu, kPfMachine, kStoreRead,
                                        kStoreWrite, kReadFinish, kCastout, kReload};

class Dispatch : public DriverStepTest {
 protected:
  // Fills slot 0 with request 5. The interleave is bit 7 of the address: 0x1080 >> 7 is 0x21,
  // whose low bit gives 1. The reference lets a test set further fields before the cycle runs.
  Request_tag& dispatching(std::int64_t cmd, std::int64_t queue = 0, std::int64_t addr = 0x1080) {
    Request_tag& d = g->dispatch_L1_5[0];
    d = request(cmd, 5, addr);
    g->dispatch_L1_5_ciu_queue = queue;
    g->dispatch_L1_5_interleave = (addr >> 7) & 1;
    return d;
  }
  // How often each callee that ran was called, by method index.
  static std::map<int, int> callees() {
    std::map<int, int> ran;
    // A callee that did not run gets no key, so comparing this map with once() also proves that no
    // other listed callee was called.
    for (const model::MethodId id : kCallees)
      if (stand_in(id).calls() != 0) ran[id.index] = stand_in(id).calls();
    return ran;
  }
  static std::map<int, int> once(std::initializer_list<model::MethodId> ids) {
    std::map<int, int> ran;
    for (const model::MethodId id : ids) ran[id.index] = 1;
    return ran;
  }
};

TEST_F(Dispatch, EachCommandGoesToItsDispatch) {
  struct Case {
    std::int64_t cmd;
    model::MethodId callee;
    bool power;      // POWER_GPS[26]
    int column;      // of L1_5_dir_acc[0], -1 none
    bool starving;   // clears store_starved_cyc
  } cases[] = {
      {1, kCiu, true, 1, false},         {2, kCiu, true, 2, false},      {3, kCiu, true, 3, false},
      {6, kCiu, true, 6, false},         {7, kCiu, true, 7, false},      {100, kCiu, true, 0, false},
      {5, kCiu, false, 5, false},        {4, kStoreRead, true, 4, false}, {8, kCastout, false, -1, true},
      {9, kReload, false, -1, true},     {10, kStoreWrite, false, -1, true}, {14, kReadFinish, false, -1, true},
  };
  // Each case runs at a cycle of its own, so a time stamp left by the case before cannot pass for
  // the expected one.
  Cycle t = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE("command " + std::to_string(c.cmd));
    reset_stand_ins();
    dispatching(c.cmd);
    // The 7 here and the 1s below are markers: they differ from the 0 and the cycle numbers that a
    // dispatch writes, so an untouched field can be told from a written one.
    g->store_starved_cyc = 7;
    g->accessed_L1_5_dir_t = 1;
    g->ciu_request_time = g->store_request_time = 1;
    const std::int64_t power = out->POWER_GPS[26].count;
    std::int64_t before[10];
    // The counters add up over the cases, so each case is judged by its difference from this copy.
    for (int k = 0; k < 10; ++k) before[k] = out->L1_5_dir_acc[0][k].count;
    run_at(t, {kDispatch});
    EXPECT_EQ(callees(), once({c.callee}));
    EXPECT_EQ(g->dispatch_L1_5[0].dispatched_t, static_cast<std::int64_t>(t));
    EXPECT_EQ(out->POWER_GPS[26].count, power + (c.power ? 1 : 0));
    // All ten columns are compared, so a count that lands in a wrong column fails as well as a
    // missing one.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(out->L1_5_dir_acc[0][k].count, before[k] + (k == c.column ? 1 : 0)) << k;
    EXPECT_EQ(g->accessed_L1_5_dir_t, c.column < 0 ? 1 : static_cast<std::int64_t>(t));
    EXPECT_EQ(g->store_starved_cyc, c.starving ? 0 : 7);
    // Command 4 runs as the eighth case, at cycle 24, and moves both request times to 26. The core
    // requests leave them at 1 here because their queue number is 0; the next test gives them a
    // real queue.
    const std::int64_t request_time = c.cmd == 4 ? static_cast<std::int64_t>(t + 2) : 1;
    EXPECT_EQ(g->ciu_request_time, request_time);
    EXPECT_EQ(g->store_request_time, request_time);
    t += 2;
  }
}

TEST_F(Dispatch, ACoreRequestFirstTakesBackTheWorkItCollidesWith) {
  std::vector<int> order;
  // Both effects append to one list, because call counts alone would not show that the interrupt
  // runs before the core dispatch.
  stand_in(kInterrupt).effect = [&](gpsctrlx&) { order.push_back(kInterrupt.index); };
  stand_in(kCiu).effect = [&](gpsctrlx&) { order.push_back(kCiu.index); };
  dispatching(1, 9);
  g->L2pref_request_time = 1;
  run_at(10, {kDispatch});
  EXPECT_EQ(order, (std::vector<int>{kInterrupt.index, kCiu.index}));
  // From queue 9 at cycle 10 the core request time moves by four cycles and the store request time
  // by two. The prefetch time keeps its marker.
  EXPECT_EQ(g->ciu_request_time, 14);
  EXPECT_EQ(g->store_request_time, 12);
  EXPECT_EQ(g->L2pref_request_time, 1);

  // A prefetch from queue 12 swaps the roles: at cycle 12 the L2 prefetch time becomes 12 + 4 =
  // 16, and the core request time, set back to 1 first, stays there.
  dispatching(5, 12);
  g->ciu_request_time = 1;
  run_at(12, {kDispatch});
  EXPECT_EQ(g->L2pref_request_time, 16);
  // The first index is 1 because the default address 0x1080 has bit 7 set.
  EXPECT_EQ(g->L1_5_cache_t[1][0].ready_time_disp, 14) << "the read slot of the prefetch's interleave";
  EXPECT_EQ(g->ciu_request_time, 1);
  EXPECT_EQ(g->store_request_time, 14);
}

TEST_F(Dispatch, AStoreReadWithItsPrefetchBecomesAnL2Prefetch) {
  for (const std::int64_t machine : {0, 1}) {
    reset_stand_ins();
    stand_in(kPfMachine).answer = machine;
    Request_tag& d = dispatching(4);
    d.master = 3;
    d.stq_id = 3;
    // The pre-queue entry is found at stq_id - 1, so store queue id 3 belongs to index 2. It must
    // carry the same request id 5, or the mismatch report of the next test appears.
    Request_tag& pre = g->L1_5_store_q_pre[2];
    pre = request(4, 5, 0x1080);
    const std::int64_t power = out->POWER_GPS[26].count, column5 = out->L1_5_dir_acc[0][5].count;
    run_at(10 + 2 * static_cast<Cycle>(machine), {kDispatch});
    EXPECT_EQ(out->POWER_GPS[26].count, power);
    if (machine == 0) {
      EXPECT_EQ(callees(), once({kPfMachine})) << "it waits for a machine";
      // Without a machine both the request and its pre-queue entry keep command 4, so nothing of
      // the pair is lost while it waits.
      EXPECT_EQ(d.cmd, 4);
      EXPECT_EQ(pre.cmd, 4);
      continue;
    }
    EXPECT_EQ(callees(), once({kPfMachine, kCiu}));
    // With a machine the request is rewritten in place: command 5 in queue 13, with the old
    // command 4 kept in sub_cmd. The directory access is therefore counted in column 5 and not in
    // column 4, and the pre-queue entry is given up.
    EXPECT_EQ(d.cmd, 5);
    EXPECT_EQ(d.ciu_queue, 13);
    EXPECT_EQ(d.sub_cmd, 4);
    EXPECT_EQ(pre.cmd, 0);
    EXPECT_EQ(out->L1_5_dir_acc[0][5].count, column5 + 1);
    EXPECT_EQ(g->accessed_L1_5_dir_t, 12);
  }
}

TEST_F(Dispatch, AStorePrefetchWhosePreQueueEntryDiffersIsReportedAndGoesOn) {
  Request_tag& d = dispatching(4);
  d.master = 3;
  d.stq_id = 2;
  // Index 1 matches stq_id 2, but the entry holds request 6 where the dispatched one is 5. The
  // report goes to stderr and the run continues: the core dispatch is still called and the entry
  // is cleared all the same.
  g->L1_5_store_q_pre[1] = request(4, 6, 0x1080);
  testing::internal::CaptureStderr();
  run_at(10, {kDispatch});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " fail dispatch store L3 pref not stq_id 5 id 1 t instead 6 4 10.000000 ");
  EXPECT_EQ(stand_in(kCiu).calls(), 1);
  EXPECT_EQ(g->L1_5_store_q_pre[1].cmd, 0);
}

TEST_F(Dispatch, AnUnknownCommandStops) {
  // The values lie next to valid commands, such as 99 and 101 around 100. Each death check runs in
  // a child process, so the parent's clock does not move and each value can use cycle 10.
  for (const std::int64_t cmd : {0, 11, 13, 15, 99, 101}) {
    dispatching(cmd);
    EXPECT_EXIT(run_at(10, {kDispatch}), testing::ExitedWithCode(1), " c " + std::to_string(cmd) + " o 5 t 10.000000 ")
        << cmd;
  }
}

TEST_F(Dispatch, ABypassedLoadCancelBurnsADirectoryCycleUnlessOneWasUsed) {
  for (const bool used : {false, true}) {
    const std::int64_t t = used ? 12 : 10;
    // A directory access stamped with the current cycle means the cycle is already taken, so
    // nothing is added to column 8. A stamp two cycles old leaves it free, and the burn counts
    // one.
    g->accessed_L1_5_dir_t = used ? t : t - 2;
    const std::int64_t before = out->L1_5_dir_acc[0][8].count;
    start_at(t, kBurn);
    run_through(static_cast<Cycle>(t));
    EXPECT_EQ(out->L1_5_dir_acc[0][8].count, before + (used ? 0 : 1)) << used;
  }
}

}  // namespace
}  // namespace nest_test
