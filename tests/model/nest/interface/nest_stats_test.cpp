// The nest statistics agent: its samples of an idle nest under the real
// set-up and driver, of hand-set L1.5 array slots and return buses, and of
// L2 and L3 occupancy, with its stops.
#include <cstdint>
#include <utility>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/access_codes.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "stats/pending_samples.hpp"
#include "stats/report.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

namespace gm = m;
using model::gpsctrlx;

class NestStats : public NestTest {
 protected:
  // The rows are sampled only where a report reads them: the tests run with
  // the access code given, as such a report's run does.
  void SetUp() override {
    NestTest::SetUp();
    st = out;
    hide_stats = std::exchange(kernel::run_parameters.hide_stats, kernel::kFirstAccessCode);
  }
  void TearDown() override {
    kernel::run_parameters.hide_stats = hide_stats;
    NestTest::TearDown();
  }
  std::int32_t hide_stats = 0;
  // Runs through cycle c; the samples are then in their rows, as a report
  // finds them.
  void run_until(std::int64_t c) {
    NestTest::run_until(c);
    stats::add_pending_samples();
  }
  // Starts the statistics agent alone, to sample first in cycle t.
  void sample_from(std::int64_t t) {
    run_until(t - 1);
    start<gpsctrlx>(gm::manage_scroll_and_stats_gpsctrlx, g);
  }
  model::stat_* st = nullptr;
  // A busy L1.5 array slot (read 0, write 1) of interleave i.
  model::L1_5_cache_t_tag& busy_slot(int i, int rw, std::int64_t cmdx) {
    model::L1_5_cache_t_tag& s = g->L1_5_cache_t[i][rw];
    s = {};
    s.ready_time = 1000000;
    s.cmdx = cmdx;
    return s;
  }
};

TEST_F(NestStats, AnIdleNestCountsEveryCycleInTheEmptyBuckets) {
  constexpr std::int64_t kFrom = 10, kCycles = 5000;
  run_until(kFrom - 1);
  start<gpsctrlx>(gm::setup_gpsctrlx, g);
  run_until(kFrom + kCycles - 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(st->L1_5_read[i][0].count, kCycles) << i;
    EXPECT_EQ(st->L1_5_writ[i][0].count, kCycles) << i;
  }
  for (int i = 0; i < 2; ++i) EXPECT_EQ(st->L1_5_bus[i][0].count, kCycles) << i;
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 9; ++k) EXPECT_EQ(st->RUVAN_GPS[r][k][0].count, kCycles) << r << " " << k;
  // The all-slices row of the L3 takes a sample of each of the two slices.
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 7; ++k)
      EXPECT_EQ(st->RUVAN_GPS_L3[r][k][0].count, r == 2 ? 2 * kCycles : kCycles) << r << " " << k;
  EXPECT_EQ(st->L2_cac_busy[0][0].count, kCycles / 2);
  for (int k = 16; k <= 18; ++k) EXPECT_EQ(st->POWER_GPS[k].count, 0);
  // The last cycle run is odd: the nest announced on its own in it.
  EXPECT_EQ(k->core_auto_generate, 1);
  run_until(kFrom + kCycles);
  EXPECT_EQ(k->core_auto_generate, 0);
}

// The reset clears every kind of the L3 rows: the idle cycles after it count
// anew, as the busy ones do.
TEST_F(NestStats, AResetStartsTheIdleCyclesAnew) {
  constexpr std::int64_t kFrom = 10, kBefore = 30, kAfter = 7;
  sample_from(kFrom);
  NestTest::run_until(kFrom + kBefore - 1);
  driver::stat_object = st;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  zero_stats(static_cast<double>(kFrom + kBefore));
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  driver::stat_object = nullptr;
  run_until(kFrom + kBefore + kAfter - 1);
  for (int r = 0; r < 3; ++r) {
    const std::int64_t per_cycle = r == 2 ? 2 : 1;
    EXPECT_EQ(st->RUVAN_GPS_L3[r][0][0].count, per_cycle * kAfter) << r;
    EXPECT_EQ(st->RUVAN_GPS_L3[r][5][0].count, per_cycle * kAfter) << r;
  }
  EXPECT_EQ(st->L1_5_read[0][0].count, kAfter);
}

// One busy read slot of interleave 0 by what it reads, early (dispatched in
// the cycle before) or late.
struct ReadType {
  std::int64_t cmd, sub_cmd, cmdx;
  bool early;
  std::int64_t counts[4];  // L1_5_read_type[0..3]
  bool busy;
};

TEST_F(NestStats, ABusyReadSlotCountsWhatItReads) {
  const ReadType cases[] = {
      {0, 0, 0, true, {1, 0, 0, 0}, true},  {0, 0, 4, false, {0, 1, 0, 1}, true},
      {1, 0, 0, true, {1, 0, 0, 0}, true},  {100, 0, 0, false, {0, 1, 0, 0}, true},
      {3, 0, 0, false, {0, 1, 0, 0}, true}, {3, 1, 0, true, {0, 0, 0, 0}, false},
      {8, 0, 8, true, {0, 1, 0, 0}, true},  {4, 0, 4, true, {1, 0, 1, 0}, true},
      {104, 0, 104, false, {0, 1, 0, 1}, true}, {14, 0, 14, true, {0, 1, 0, 1}, true},
  };
  std::int64_t t = 20;
  sample_from(t);
  for (const ReadType& c : cases) {
    SCOPED_TRACE(c.cmd * 10 + c.sub_cmd);
    model::L1_5_cache_t_tag& slot = busy_slot(0, 0, c.cmdx);
    slot.seq3.cmd = c.cmd;
    slot.seq3.sub_cmd = c.sub_cmd;
    slot.seq3.dispatched_t = c.early ? t - 1 : t - 2;
    std::int64_t before[4], read = st->L1_5_read[0][1].count, st_reads = st->L1_5_read_by_st[1][1].count;
    for (int k = 0; k < 4; ++k) before[k] = st->L1_5_read_type[k].count;
    const std::int64_t cs_reads = st->L1_5_read_by_cs[1][1].count, read16 = st->read16[1][2].count;
    run_until(t);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(st->L1_5_read_type[k].count - before[k], c.counts[k]) << k;
    EXPECT_EQ(st->L1_5_read[0][1].count - read, c.busy ? 1 : 0);
    const bool store_read = c.cmdx == 4 || c.cmdx == 14 || c.cmdx == 104;
    EXPECT_EQ(st->L1_5_read_by_st[1][1].count - st_reads, store_read ? 1 : 0);
    EXPECT_EQ(st->L1_5_read_by_cs[1][1].count - cs_reads, c.cmdx == 8 ? 1 : 0);
    EXPECT_EQ(st->read16[1][2].count - read16, c.cmdx == 8 ? 2 : 0);
    ++t;
  }
  // The sample reads the slot of interleave 1 once interleave 0 is free.
  g->L1_5_cache_t[0][0] = {};
  model::L1_5_cache_t_tag& odd = busy_slot(1, 0, 0);
  odd.seq3.cmd = 8;
  const std::int64_t late = st->L1_5_read_type[1].count;
  run_until(t);
  EXPECT_EQ(st->L1_5_read_type[1].count, late + 1);
  EXPECT_EQ(st->L1_5_read[2][1].count, 1);
}

// A read slot is sampled by what it reads only in the cycles it is busy: a
// slot whose ready time has come counts as free whatever it still holds.
TEST_F(NestStats, AReadSlotIsSampledOnlyWhileBusy) {
  struct Case {
    std::int64_t ready_after, cmd, sub_cmd;  // the slot's ready time is the cycle + ready_after
    bool sampled;
  };
  const Case cases[] = {{0, 1, 0, false}, {1, 1, 0, true}, {-3, 9, 0, false}, {5, 3, 1, false}, {5, 3, 0, true}};
  std::int64_t t = 20;
  sample_from(t);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ready_after * 100 + c.cmd);
    for (int i = 0; i < 2; ++i) {
      model::L1_5_cache_t_tag& slot = busy_slot(i, 0, 0);
      slot.ready_time = t + c.ready_after;
      slot.seq3.cmd = c.cmd;
      slot.seq3.sub_cmd = c.sub_cmd;
      slot.seq3.dispatched_t = t - 5;  // a late read
      const std::int64_t late = st->L1_5_read_type[1].count, idle = st->L1_5_read[0][0].count;
      run_until(t++);
      EXPECT_EQ(st->L1_5_read_type[1].count - late, c.sampled ? 1 : 0) << i;
      EXPECT_EQ(st->L1_5_read[0][0].count - idle, c.sampled ? 0 : 1) << i;
      slot = {};
    }
  }
}

TEST_F(NestStats, ABusyWriteSlotCountsItsKind) {
  sample_from(20);
  busy_slot(1, 1, 10);
  run_until(20);
  EXPECT_EQ(st->L1_5_writ[2][1].count, 1);
  EXPECT_EQ(st->L1_5_writ_by_st[2][1].count, 1);
  EXPECT_EQ(st->L1_5_writ[0][1].count, 1);
  EXPECT_EQ(st->L1_5_writ[1][0].count, 1);
  busy_slot(1, 1, 9);
  run_until(21);
  EXPECT_EQ(st->L1_5_writ_by_st[2][1].count, 1);
  const std::int64_t added[] = {1, 2, 4, 32};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(st->L1_5_write_type[k][3].count, added[k]) << k;
  EXPECT_EQ(st->writ16[1].count, 2);
}

TEST_F(NestStats, ReturnBusesCountByTheRecordsOfTheirCycle) {
  sample_from(20);
  g->reload_bus[1].coming[20].xtime = 20;
  g->reload_bus[3].valid[21].xtime = 21;
  g->reload_bus[2].coming[22].xtime = 72;  // another cycle's record
  run_until(22);
  EXPECT_EQ(st->L1_5_bus[0][1].count, 1);
  EXPECT_EQ(st->L1_5_bus[0][0].count, 2);
  EXPECT_EQ(st->L1_5_bus[1][1].count, 1);
  EXPECT_EQ(st->L2_cac_busy[0][1].count, 1);  // even cycles only
  EXPECT_EQ(st->L2_cac_busy[0][0].count, 1);
}

TEST_F(NestStats, OccupancyAboveFortyNineLandsInTheLastBucketAndManyCastoutsArePrinted) {
  sample_from(20);
  for (int i = 0; i < 3; ++i) g->L2_slice[0].rc[i].cmd = 4;
  g->L2_slice[0].rc[0].cast_out = 1;
  g->L2_slice[0].rc[3].cmd = 2;
  g->L2_slice[0].rc[9].cast_out = 1;  // a free machine counts in no kind
  g->L2_slice[0].castout_L2_num = 60;
  g->L2_dir_queue[4].request_num = 5;
  g->L3_slice[1].read_L3_num = 70;
  g->L3_slice[0].co3_machines = 3;
  testing::internal::CaptureStderr();
  run_until(20);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " L2 castouts 60 slice 0 t 20.000000 \n");
  struct Row {
    int k;
    std::int64_t n;
  };
  for (const Row r : {Row{0, 1}, Row{1, 3}, Row{2, 5}, Row{4, 49}, Row{5, 1}, Row{7, 1}})
    for (int row = 0; row < 2; ++row) EXPECT_EQ(st->RUVAN_GPS[row][r.k][r.n].count, 1) << r.k;
  EXPECT_EQ(st->RUVAN_GPS_L3[1][0][49].count, 1);
  EXPECT_EQ(st->RUVAN_GPS_L3[2][0][49].count, 1);
  EXPECT_EQ(st->RUVAN_GPS_L3[0][6][3].count, 1);
  EXPECT_EQ(st->RUVAN_GPS_L3[2][0][0].count, 1);  // slice 0's reads
  // Sixteen castouts are not printed.
  g->L2_slice[0].castout_L2_num = 16;
  testing::internal::CaptureStderr();
  run_until(21);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Without an access code no report reads the rows: they are left alone, and
// the warning of many castouts still prints.
TEST_F(NestStats, WithoutAnAccessCodeTheRowsAreLeftAloneAndManyCastoutsArePrinted) {
  kernel::run_parameters.hide_stats = 0;
  sample_from(20);
  g->L2_slice[0].rc[0].cmd = 4;
  g->L2_slice[0].castout_L2_num = 60;
  g->L3_slice[1].read_L3_num = 3;
  testing::internal::CaptureStderr();
  run_until(21);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            " L2 castouts 60 slice 0 t 20.000000 \n L2 castouts 60 slice 0 t 21.000000 \n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(st->L1_5_read[i][0].count, 0) << i;
  EXPECT_EQ(st->L1_5_bus[0][0].count, 0);
  EXPECT_EQ(st->RUVAN_GPS[0][1][1].count, 0);
  EXPECT_EQ(st->RUVAN_GPS_L3[1][0][3].count, 0);
  EXPECT_EQ(st->L2_cac_busy[0][0].count + st->L2_cac_busy[0][1].count, 0);
}

// The machines are walked only when one holds a command: the first and the
// last one count, a negative command as a read.
TEST_F(NestStats, TheFirstAndTheLastL2MachineAreCounted) {
  struct Case {
    std::size_t machine;
    std::int64_t cmd;
    int kind;  // 0 reading, 1 storing
  };
  const std::size_t last = std::size(g->L2_slice[0].rc) - 1;
  const Case cases[] = {{0, 1, 0}, {last, 4, 1}, {last, -1, 0}};
  sample_from(20);
  std::int64_t t = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE("machine " + std::to_string(c.machine) + " cmd " + std::to_string(c.cmd));
    for (model::Request_tag& m : g->L2_slice[0].rc) m = {};
    g->L2_slice[0].rc[c.machine].cmd = c.cmd;
    const std::int64_t before = st->RUVAN_GPS[0][c.kind][1].count;
    run_until(t++);
    EXPECT_EQ(st->RUVAN_GPS[0][c.kind][1].count, before + 1);
  }
}

TEST_F(NestStats, AReadSlotOfAReloadOrStoreWriteStops) {
  struct Case {
    std::int64_t cmd;
    const char* message;
    std::int32_t hide_stats = kernel::kFirstAccessCode;
  };
  const Case cases[] = {{9, " line reload reads \\? t 20.000000 "},
                        {10, " store write reads \\? t 20.000000 "},
                        {11, "RUNTIME_CODE_ERROR\\) code 15 at line"},
                        {9, " line reload reads \\? t 20.000000 ", 0}};  // without the rows' readers too
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    EXPECT_EXIT(
        {
          kernel::run_parameters.hide_stats = c.hide_stats;
          sample_from(20);
          busy_slot(0, 0, 0).seq3.cmd = c.cmd;
          run_until_stop(20);
        },
        ::testing::ExitedWithCode(1), c.message);
  }
}

}  // namespace
}  // namespace nest_test
