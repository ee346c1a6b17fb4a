// The per-cycle sampling of the statistics step on hand-set counters: the
// "capped" and "below" samples, the VSX count, rename completions, register
// ports, dispatch slots, issue windows, the utilisation split, and the issue
// micro-throttle with its block draw and generator.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kernel/parms/access_codes.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch_stats/fx_rename_count.hpp"
#include "model/front/fetch_stats/rare_rows.hpp"
#include "model/front/fetch_stats/slot_rows.hpp"
#include "model/front/fetch_stats/steady_rows.hpp"
#include "model/front/fetch_stats/umapper_count.hpp"
#include "model/lsu/lsu_prefetch/prefetch_end.hpp"
#include "model/lsu/prefetch/stream_writes.hpp"
#include "model/mapper/dispatch/gct_sets.hpp"
#include "model/front/fetch_stats/uthrottle.hpp"
#include "model/mapper/issue/fx_entry.hpp"
#include "model/mapper/issue/fx_queue.hpp"
#include "model/meta/structure_catalog.hpp"
#include "stats/pending_samples.hpp"
#include "tests/model/front/fetch_stats/stats_step_fixture.hpp"

namespace fetch_test {
namespace {

using ::testing::ExitedWithCode;
constexpr bool kFour = CORVANE_THREADS == 4;

// A sub-call of the block draw or a run of the block generator, in the
// harness's place of a debug view.
std::int64_t draw = -1;
bool run_generator = false;
kernel::Task<> draw_or_generate(kernel::Ctx c) {
  if (run_generator) {
    co_await kernel::call<&model::fetch_stats::generate_uthrottle_blocks>(c.object);
  } else {
    draw = co_await model::test(m::ifetch_unit::check_prob_block_ctrl, c.object) ? 1 : 0;
  }
}
const bool draw_replaced = model::replace_method_for_test<&draw_or_generate>(m::ifetch_unit::show_fet_ctrl);

class Sampling : public StatsStep {
 protected:
  // The power rows are sampled only where a report or the power vectors read
  // them: the tests of those rows run with the access code given.
  void SetUp() override {
    StatsStep::SetUp();
    hide_stats = std::exchange(kernel::run_parameters.hide_stats, kernel::kFirstAccessCode);
    st->dump_max = 1 << 30;
    st->dump_count = 1 << 30;
    for (auto& h : map->hang_detect) h.last_cmpl_time = kStart;
    start_step();
  }
  // Runs the step of the next cycle; its samples are then in their rows, as a
  // report finds them.
  void next_cycle() {
    run_cycles(1);
    stats::add_pending_samples();
  }
  std::int64_t cycle() const { return static_cast<std::int64_t>(now()); }  // the next cycle to run
  void TearDown() override {
    StatsStep::TearDown();
    kernel::run_parameters.hide_stats = hide_stats;
  }
  std::int32_t hide_stats = 0;
};

TEST_F(Sampling, ACappedValueAtItsCapLandsInTheLastEntryAndABelowValueAtItsBoundIsDropped) {
  const struct {
    std::int64_t value;
    int capped_entry;  // SAR_SWAP_HISTO, capped at 99
    bool below_counted;  // UNIQ[0], below 200
  } cases[] = {{98, 98, true}, {99, 99, true}, {150, 99, true}, {199, 99, true}, {200, 99, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::int64_t swap_before = st->SAR_SWAP_HISTO[0][c.capped_entry].count;
    std::int64_t uniq_before = 0;
    for (const auto& e : st->UNIQ[0]) uniq_before += e.count;
    map->swap_queue_used[0].used = c.value;
    map->unified_queue_count[0].count = c.value;
    next_cycle();
    EXPECT_EQ(st->SAR_SWAP_HISTO[0][c.capped_entry].count, swap_before + 1);
    std::int64_t uniq_after = 0;
    for (const auto& e : st->UNIQ[0]) uniq_after += e.count;
    EXPECT_EQ(uniq_after, uniq_before + (c.below_counted ? 1 : 0));
    if (c.below_counted) EXPECT_GE(st->UNIQ[0][c.value].count, 1);
    EXPECT_EQ(map->unified_queue_count[0].count, 0);  // cleared after the sample
  }
}

TEST_F(Sampling, TheVsxDynamicCountStaysWithinZeroToFifteen) {
  const struct {
    std::int64_t count, longer, shorter, want;
  } cases[] = {{14, 5, 0, 15}, {2, 0, 5, 0}, {7, 3, 1, 9}};
  for (const auto& c : cases) {
    map->vsx_dynamic_count[1].count = c.count;
    map->temp_vsx_dynamic_count[1] = {.num_long = c.longer, .num_short = c.shorter, .here = 1};
    next_cycle();
    EXPECT_EQ(map->vsx_dynamic_count[1].count, c.want);
    EXPECT_EQ(map->temp_vsx_dynamic_count[1].num_long, 0);
    EXPECT_EQ(map->temp_vsx_dynamic_count[1].here, 0);
  }
}

TEST_F(Sampling, ARenameCompletionCountOf512CountsInTheLastEntry) {
  st->gpr_vsx_rename_cmpl[3].count = 512;
  next_cycle();
  EXPECT_EQ(st->POWER_GPR_VSX_RENAME_CMPL[3][511].num, 1);
  EXPECT_EQ(st->gpr_vsx_rename_cmpl[3].count, 0);
}

TEST_F(Sampling, RegisterPortsAreSampledOnlyWithRegisterUsage) {
  st->reg_usage = 0;
  st->read_gpr_this_cycle[0].count = 3;
  next_cycle();
  EXPECT_EQ(st->read_gpr_this_cycle[0].count, 3);
  EXPECT_EQ(st->POWER_REG_READ[0][1][3].count, 0);

  st->reg_usage = 1;
  st->read_fpr_this_cycle[0].count = 2;
  st->read_vmx_this_cycle[0].count = 1;       // group 0's vector reads count as class 2
  st->read_vmx_this_cycle[1].count = 4;       // group 1's as class 5
  st->read_lkct_this_cycle_br[1].count = 1;   // classes 6 and 8
  st->read_lkct_this_cycle_or[1].count = 2;   // classes 7 and 8
  st->dspr_gpr_this_cycle[0].count = 14;      // capped at 11 for group 0
  st->dspr_gpr_this_cycle[1].count = 14;      // at 9 for group 1
  st->write_xer_this_cycle[1].count = 12;     // capped at 9
  st->read_fpsc_this_cycle[0].count = 6;      // neither sampled nor cleared
  next_cycle();
  EXPECT_EQ(st->POWER_REG_READ[0][1][3].count, 1);
  EXPECT_EQ(st->POWER_REG_READ[0][2][3].count, 1);
  EXPECT_EQ(st->POWER_REG_READ[1][2][4].count, 0);
  EXPECT_EQ(st->POWER_REG_READ[1][5][4].count, 1);
  EXPECT_EQ(st->POWER_REG_READ[1][6][1].count, 1);
  EXPECT_EQ(st->POWER_REG_READ[1][7][2].count, 1);
  EXPECT_EQ(st->POWER_REG_READ[1][8][3].count, 1);
  EXPECT_EQ(st->POWER_DSP_READ[0][1][11].count, 1);
  EXPECT_EQ(st->POWER_DSP_READ[1][1][9].count, 1);
  EXPECT_EQ(st->POWER_REG_WRITE[1][3][9].count, 1);
  for (const auto* c : {&st->read_gpr_this_cycle, &st->read_vmx_this_cycle, &st->read_lkct_this_cycle_or,
                        &st->dspr_gpr_this_cycle, &st->write_xer_this_cycle})
    EXPECT_EQ((*c)[0].count + (*c)[1].count, 0);
  EXPECT_EQ(st->read_fpsc_this_cycle[0].count, 6);
}

// The power rows count only in a run where something reads them: an access
// code (the power and PMU statistics) or the power vectors. Without either
// they are left alone, while the per-cycle counters they are sampled from are
// cleared all the same and the other rows from those counters still count.
TEST_F(Sampling, PowerRowsCountOnlyWhereAReaderReadsThem) {
  const struct {
    std::int32_t hide_stats;
    std::int64_t power_scroll;
    bool counted;
  } cases[] = {
      {0, 0, false},                          // no reader
      {kernel::kFirstAccessCode, 0, true},    // the statistics with the access codes
      {kernel::kSecondAccessCode, 0, true},
      {0, 1, true},                           // the power vectors (their window not yet open)
  };
  st->reg_usage = 1;
  st->scroll_begin2 = 1 << 30;
  for (const auto& c : cases) {
    kernel::run_parameters.hide_stats = c.hide_stats;
    st->power_scroll2 = c.power_scroll;
    const std::int64_t fin = st->POWER_FXU_FIN, reads = st->POWER_REG_READ[0][1][3].count;
    const std::int64_t lsu = st->POWER_LSU_ISS[2].count, sent = st->decode_sent[2][4].count;
    st->fxu_finished[1].count = 1;
    st->read_gpr_this_cycle[0].count = 3;
    st->issued_lsu_op[0].count = 1;
    st->dispatched_attempt = 4;
    next_cycle();
    EXPECT_EQ(st->POWER_FXU_FIN - fin, c.counted ? 1 : 0) << c.hide_stats << " " << c.power_scroll;
    EXPECT_EQ(st->POWER_REG_READ[0][1][3].count - reads, c.counted ? 1 : 0);
    EXPECT_EQ(st->POWER_LSU_ISS[2].count - lsu, c.counted ? 1 : 0);
    EXPECT_EQ(st->decode_sent[2][4].count - sent, 1);
    EXPECT_EQ(st->fxu_finished[1].count + st->read_gpr_this_cycle[0].count + st->issued_lsu_op[0].count, 0);
    EXPECT_EQ(st->dispatched_attempt, 0);
  }
}

// A class without port activity in a group counts in bucket 0 of its rows,
// the dispatch rows only for the classes with dispatch counters; so does
// every class of a group without any activity.
TEST_F(Sampling, RegisterClassesWithoutActivityCountInBucketZero) {
  st->reg_usage = 1;
  const auto zero_buckets = [this](int g) {
    std::array<std::int64_t, 4 * 9> n{};
    for (int k = 0; k < 9; ++k) {
      n[4 * k] = st->POWER_REG_READ[g][k][0].count;
      n[4 * k + 1] = st->POWER_REG_WRITE[g][k][0].count;
      n[4 * k + 2] = k < 7 ? st->POWER_DSP_READ[g][k][0].count : 0;
      n[4 * k + 3] = k < 7 ? st->POWER_DSP_WRITE[g][k][0].count : 0;
    }
    return n;
  };
  const auto grown = [&](int g, const std::array<std::int64_t, 4 * 9>& before) {
    std::array<std::int64_t, 4 * 9> d = zero_buckets(g);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] -= before[i];
    return d;
  };
  // Two cycles, the first with group 0's GPR reads, the second with group
  // 1's vector reads (class 5, not class 2 there).
  for (int g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    const auto before0 = zero_buckets(0), before1 = zero_buckets(1);
    (g == 0 ? st->read_gpr_this_cycle : st->read_vmx_this_cycle)[g].count = 2;
    next_cycle();
    const auto d_active = grown(g, g == 0 ? before0 : before1), d_idle = grown(1 - g, g == 0 ? before1 : before0);
    const int active_class = g == 0 ? 1 : 5;
    for (int k = 0; k < 9; ++k) {
      SCOPED_TRACE(k);
      const std::int64_t dispatch_rows = k < 7 ? 1 : 0;
      EXPECT_EQ(d_active[4 * k], k == active_class ? 0 : 1);
      EXPECT_EQ(d_active[4 * k + 1], 1);
      EXPECT_EQ(d_active[4 * k + 2], dispatch_rows);
      EXPECT_EQ(d_active[4 * k + 3], dispatch_rows);
      EXPECT_EQ(d_idle[4 * k], 1);
      EXPECT_EQ(d_idle[4 * k + 1], 1);
      EXPECT_EQ(d_idle[4 * k + 2], dispatch_rows);
      EXPECT_EQ(d_idle[4 * k + 3], dispatch_rows);
    }
  }
  EXPECT_EQ(st->POWER_REG_READ[0][1][2].count, 1);
  EXPECT_EQ(st->POWER_REG_READ[1][5][2].count, 1);
  EXPECT_EQ(st->read_vmx_this_cycle[1].count, 0);
}

// Thread 0's pipeline is empty without a group of its own in the completion
// table and without a fetch of its own, or any fetch still to come back.
TEST_F(Sampling, AnEmptyPipelineHoldsNoGroupAndNoFetchOfTheThread) {
  const struct {
    const char* name;
    std::function<void()> hold;
    bool empty;
  } cases[] = {
      {"nothing", [] {}, true},
      {"a group of its own", [&] { map->cmpl[5] = {.trace_cmp = 0, .valid = 1}; }, false},
      {"an invalid group", [&] { map->cmpl[5] = {.trace_cmp = 0, .valid = 0}; }, true},
      {"a group of another thread", [&] { map->cmpl[std::size(map->cmpl) - 1] = {.trace_cmp = 1, .valid = 1}; }, true},
      {"a fetch of its own",
       [&] { nest->ifetch_itag[std::size(nest->ifetch_itag) - 1] = {.used = 1, .thread_id = 0}; }, false},
      {"a fetch of another thread", [&] { nest->ifetch_itag[0] = {.used = 1, .thread_id = 1}; }, true},
      {"a fetch still to come back", [&] { nest->ifetch_itag[3].ready_t = cycle() + 1; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& e : map->cmpl) e.valid = 0;
    for (auto& tag : nest->ifetch_itag) tag = {};
    c.hold();
    const std::int64_t before = st->PMU_PIPELINE_EMPTY[0].count;
    next_cycle();
    EXPECT_EQ(st->PMU_PIPELINE_EMPTY[0].count, before + (c.empty ? 1 : 0));
  }
}

// A miss at the L2 counts in a cycle without finishes; the idle counter only
// in a cycle also without execution.
TEST_F(Sampling, AnL2MissCountsACycleWithoutFinishes) {
  model::L1Dcache& dc = *model::deref<model::L1Dcache>(ifu->dcache);
  const struct {
    const char* name;
    bool using_, pending, finish, execute;
    std::int64_t fin, busy;
  } cases[] = {
      {"a miss", true, true, false, false, 1, 1},
      {"a miss beside execution", true, true, false, true, 1, 0},
      {"a miss beside a finish", true, true, true, false, 0, 0},
      {"a free entry with its miss flag", false, true, false, false, 0, 0},
      {"an entry in use not missing", true, false, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& q : dc.LMQ) q.using_ = q.L2_miss_pending = 0;
    model::LMQ_tag& last = dc.LMQ[std::size(dc.LMQ) - 1];
    last.using_ = c.using_;
    last.L2_miss_pending = c.pending;
    st->any_finish = c.finish;
    st->any_fxfp_exe = c.execute;
    const std::int64_t fin = st->POWER_EMPATCH_FIN, busy = st->POWER_EMPATCH_BUSY;
    next_cycle();
    EXPECT_EQ(st->POWER_EMPATCH_FIN - fin, c.fin);
    EXPECT_EQ(st->POWER_EMPATCH_BUSY - busy, c.busy);
  }
}

// A thread's register-file flag counts its unit's entry once in the cycle and
// is cleared; a vector flag of the thread's own or the other pipe also counts
// one vector cycle per thread. The first and the last thread's entries count.
TEST_F(Sampling, RegisterFileFlagsCountTheirThreadAndUnitOnce) {
  const struct {
    const char* name;
    model::Count_tag (model::stat_::*row)[8];
    int thread, unit;
    std::int64_t vmx;  // POWER_VMX_RF_EXE
  } cases[] = {
      {"fixed point, first thread", &model::stat_::fx_rf_exe, 0, 0, 0},
      {"floating point, last thread", &model::stat_::fp_rf_exe, 7, 1, 0},
      {"load-store", &model::stat_::ls_rf_exe, 3, 2, 0},
      {"own vector read", &model::stat_::vmx_rf_per, 0, 5, 1},
      {"own vector execution", &model::stat_::vmx_exe_per, 7, 5, 1},
      {"other vector read", &model::stat_::vmx_rf_oth, 2, 6, 1},
      {"other vector execution", &model::stat_::vmx_exe_oth, 5, 6, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::int64_t, 8 * 7> before{};
    for (int t = 0; t < 8; ++t)
      for (int u = 0; u < 7; ++u) before[t * 7 + u] = st->POWER_EXE_RF_UNIT[t][u].count;
    const std::int64_t vmx = st->POWER_VMX_RF_EXE;
    ((*st).*c.row)[c.thread].count = 2;
    model::fetch_stats::mark_rare_rows();  // as the vector pipe's writes of its flags do
    next_cycle();
    EXPECT_EQ(((*st).*c.row)[c.thread].count, 0);
    EXPECT_EQ(st->POWER_VMX_RF_EXE - vmx, c.vmx);
    for (int t = 0; t < 8; ++t)
      for (int u = 0; u < 7; ++u)
        EXPECT_EQ(st->POWER_EXE_RF_UNIT[t][u].count - before[t * 7 + u], t == c.thread && u == c.unit ? 1 : 0)
            << "thread " << t << " unit " << u;
    next_cycle();  // nothing set: nothing counts
    EXPECT_EQ(st->POWER_VMX_RF_EXE - vmx, c.vmx);
    EXPECT_EQ(st->POWER_EXE_RF_UNIT[c.thread][c.unit].count - before[c.thread * 7 + c.unit], 1);
  }
}

// A miss-queue entry is held while in use and up to its free cycle; only one
// in use counts as missing the L1.5 or the L2.
TEST_F(Sampling, AMissQueueEntryIsHeldWhileInUseOrUpToItsFreeCycle) {
  model::L1Dcache& dc = *model::deref<model::L1Dcache>(ifu->dcache);
  const struct {
    const char* name;
    std::int64_t using_, freed_back, nest_status, pending;
    std::int64_t held, l15, l2;
  } cases[] = {
      {"in use", 1, 9, 0, 0, 1, 0, 0},
      {"in use, missing the L1.5 and the L2", 1, 9, 5, 1, 1, 1, 1},
      {"freed this cycle", 0, 0, 0, 0, 1, 0, 0},
      {"freed the cycle before", 0, 1, 0, 0, 0, 0, 0},
      {"freed before, its miss words left", 0, 1, 5, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& q : dc.LMQ) q = {};
    model::LMQ_tag& last = dc.LMQ[std::size(dc.LMQ) - 1];
    last.using_ = c.using_;
    last.dealloc_time = cycle() - c.freed_back;
    last.nest_status = c.nest_status;
    last.L2_miss_pending = c.pending;
    const std::int64_t held = st->LMQ[0][1].count, l15 = st->LMQ_L15_miss[0][1].count;
    const std::int64_t l2 = st->LMQ_L2_miss[0][1].count;
    next_cycle();
    EXPECT_EQ(st->LMQ[0][1].count - held, c.held);
    EXPECT_EQ(st->LMQ_L15_miss[0][1].count - l15, c.l15);
    EXPECT_EQ(st->LMQ_L2_miss[0][1].count - l2, c.l2);
  }
}

// Without an access code only the rows the summary reads count (the
// completion table's and the ERAT-miss queue's use); the detailed report's
// (the miss queue's, the physical completion table's and the issue queue
// quads' use) and the PMU's empty-pipeline rows are left alone.
// The cycle's finishes add to the miss work of the unit's misses either way.
TEST_F(Sampling, WithoutAnAccessCodeTheDetailedRowsAreLeftAloneAndTheMissWorkKept) {
  model::L1Dcache& dc = *model::deref<model::L1Dcache>(ifu->dcache);
  for (const std::int32_t code : {kernel::kFirstAccessCode, 0}) {
    SCOPED_TRACE(code);
    kernel::run_parameters.hide_stats = code;
    const bool detailed = code != 0;
    for (auto& q : dc.LMQ) q = {};
    dc.LMQ[2].using_ = 1;
    dc.LMQ[2].trace_lmq = 0;
    dc.emq[0].iid = 7;
    st->any_finish_tr[0].count = 3;
    map->unified_queue_quad[0].count = 2;
    const std::int64_t held = st->LMQ[0][1].count, phy = st->CMPL_PHY[0][0].count;
    const std::int64_t quads = st->UNIQ_QUAD[0][2].count, empty = st->PMU_GCT_EMPTY[0].count;
    const std::int64_t cmpl = st->CMPL[0][map->flush[0].gct_used].count;
    stats::add_pending_samples();
    const std::int64_t erats = st->EMQ[1].count;
    next_cycle();
    EXPECT_EQ(dc.LMQ[2].miss_work, 3);
    EXPECT_EQ(st->any_finish_tr[0].count, 0);
    EXPECT_EQ(st->CMPL[0][map->flush[0].gct_used].count - cmpl, 1);
    EXPECT_EQ(st->EMQ[1].count - erats, 1);
    EXPECT_EQ(st->LMQ[0][1].count - held, detailed ? 1 : 0);
    EXPECT_EQ(st->CMPL_PHY[0][0].count - phy, detailed ? 1 : 0);
    EXPECT_EQ(st->UNIQ_QUAD[0][2].count - quads, detailed && model::fetch::kBuild.quad_occupancy ? 1 : 0);
    EXPECT_EQ(map->unified_queue_quad[0].count, 0);
    EXPECT_EQ(st->PMU_GCT_EMPTY[0].count - empty, detailed ? 1 : 0);
    dc.emq[0].iid = 0;
  }
}

// Steady rows: the XER pool's value over cycles, read as a report reads the
// rows at two points; a value at the row's bound has no entry. A read within
// a run adds the cycles so far and the run's later cycles count after it.
TEST_F(Sampling, ASteadyRowCountsEveryCycleOnceAcrossChangesAndReads) {
  const struct {
    std::int64_t xer;
    bool read_after;
  } cycles[] = {{3, false}, {3, true}, {3, false}, {4, false}, {100, false}, {4, false}, {3, true}};
  const auto row = std::to_array(st->XER);
  std::int64_t third_read_early = 0;
  for (const auto& c : cycles) {
    map->xer_used = c.xer;
    run_cycles(1);
    if (!c.read_after) continue;
    stats::add_pending_samples();
    if (third_read_early == 0) third_read_early = st->XER[3].count - row[3].count;
  }
  EXPECT_EQ(third_read_early, 2);
  EXPECT_EQ(st->XER[3].count - row[3].count, 4);
  EXPECT_EQ(st->XER[4].count - row[4].count, 2);
  EXPECT_EQ(st->XER[99].count, row[99].count);
}

// The run's samples go to the statistics object they were taken for; a run
// already added is not added again.
TEST(SteadyRows, ARunIsAddedOnceToItsOwnObject) {
  struct Added {
    const model::stat_* st;
    std::int64_t first, second, cycles;
    bool operator==(const Added&) const = default;
  };
  static std::vector<Added> added;
  static model::stat_ a, b;
  model::fetch_stats::SteadyRows<2> rows{[](model::stat_& st, const std::int64_t(&v)[2], std::int64_t n) {
    added.push_back({&st, v[0], v[1], n});
  }};
  rows.sample(a, {0, 0});  // the first sample counts although its values are the initial ones
  rows.sample(a, {0, 0});
  rows.sample(a, {0, 5});
  rows.sample(b, {0, 5});
  rows.add_run();
  rows.add_run();
  rows.sample(b, {0, 5});
  rows.add_run();
  EXPECT_EQ(added, (std::vector<Added>{{&a, 0, 0, 2}, {&a, 0, 5, 1}, {&b, 0, 5, 1}, {&b, 0, 5, 1}}));
}

// Unified-mapper entries are held while they name an operation and, once
// released, up to the cycle before their reuse cycle. Taken and released
// through the mapper's functions, they are counted without a walk of the map;
// what the map holds at the first sample (set before the run) counts too.
TEST_F(Sampling, AUnifiedMapperEntryIsHeldWhileTakenAndUpToItsReuseCycle) {
  if (kFour) GTEST_SKIP() << "the four-thread core has no unified mapper";
  namespace fs = model::fetch_stats;
  const auto held_in_next_cycle = [this] {
    const auto before = std::to_array(st->UMAP);
    next_cycle();
    for (std::size_t k = 0; k < before.size(); ++k)
      if (st->UMAP[k].count != before[k].count) return static_cast<std::int64_t>(k);
    return std::int64_t{-1};
  };
  // Entries across the words of the release marks.
  const std::int64_t entry[] = {3, 9, 70, fs::kUmapperEntries - 2, fs::kUmapperEntries - 1};
  const std::int64_t a = entry[0], b = entry[1], c = entry[2], d = entry[3], e = entry[4];
  map->umapper[b] = {.iid = 40};                    // before the first sample
  map->umapper[d] = {.ready_time = cycle() + 1};    // released, reuse in the next cycle
  map->umapper[e] = {.ready_time = cycle()};        // reusable from the first sample on
  EXPECT_EQ(held_in_next_cycle(), 2);
  EXPECT_EQ(held_in_next_cycle(), 1);               // d's reuse cycle
  fs::take_umapper_entry(*map, a, 41);
  fs::take_umapper_entry(*map, c, 42);
  EXPECT_EQ(held_in_next_cycle(), 3);
  fs::release_umapper_entry(*map, a, cycle() + 2);  // a release at the end of its op:
  fs::release_umapper_entry(*map, a, cycle() + 2);  // once per target register
  fs::release_umapper_entry(*map, b, cycle() + 1);
  EXPECT_EQ(held_in_next_cycle(), 3);               // all held
  EXPECT_EQ(held_in_next_cycle(), 2);               // b's reuse cycle
  fs::take_umapper_entry(*map, a, 43);              // taken again before its reuse cycle
  EXPECT_EQ(held_in_next_cycle(), 2);
  EXPECT_EQ(held_in_next_cycle(), 2);
  fs::release_umapper_entry(*map, c, cycle() + 1);
  fs::release_umapper_entry(*map, a, cycle() + 3);
  EXPECT_EQ(held_in_next_cycle(), 2);
  EXPECT_EQ(held_in_next_cycle(), 1);
  EXPECT_EQ(held_in_next_cycle(), 1);               // the cycle before a's reuse cycle
  EXPECT_EQ(held_in_next_cycle(), 0);
  EXPECT_EQ(map->umapper[a].iid, 0);
  EXPECT_EQ(map->umapper[a].ready_time, cycle() - 1);
}

// The GPR renames the FX issue slots hold: the targets of each issued entry
// that names an operation, released or not. Written through the queue's
// functions, they are counted without a walk of the slots; what the slots
// hold at the first sample (set before the run) counts too.
TEST_F(Sampling, AnFxIssueSlotHoldsItsRenamesFromItsIssueUntilItIsFreed) {
  namespace fs = model::fetch_stats;
  const auto renames_in_next_cycle = [this] {
    const auto before = std::to_array(st->GPR_RENAMES);
    next_cycle();
    for (std::size_t k = 0; k < before.size(); ++k)
      if (st->GPR_RENAMES[k].count != before[k].count) return static_cast<std::int64_t>(k) - 72 - st->GPR_POST_FIN;
    return std::int64_t{-1};
  };
  model::Fx_slot_tag& a = fx_entry(*map, 1, 111);
  model::Fx_slot_tag& b = fx_entry(*map, 0, 111);
  model::Fx_slot_tag& c = fx_entry(*map, 1, 110);
  a = {.iid = 40, .issued = 1, .gpr_writes = 2};  // before the first sample
  b = {.iid = 0, .issued = 2, .gpr_writes = 3};   // words left by a move: free
  c = {.iid = 41, .gpr_writes = 1};               // placed, not issued
  EXPECT_EQ(renames_in_next_cycle(), 2);
  fs::set_fx_slot_issued(c, 2);
  EXPECT_EQ(renames_in_next_cycle(), 3);
  fs::set_fx_slot_issued(c, 1);                    // issued again: counted once
  fs::set_fx_slot_iid(a, model::issue::kReleased);  // given back, not yet free
  a.ready_time = 10'000;
  EXPECT_EQ(renames_in_next_cycle(), 3);
  model::issue::free_if_due(a, 9'999);             // before its ready time: kept
  EXPECT_EQ(renames_in_next_cycle(), 3);
  model::issue::free_if_due(a, 10'000);
  EXPECT_EQ(renames_in_next_cycle(), 1);
  fs::drop_fx_rename_share(c);                     // a new op placed over an issued entry
  c = {.iid = 42, .gpr_writes = 3};
  fs::drop_fx_rename_share(b);
  b = {.iid = 43, .gpr_writes = 1};
  fs::set_fx_slot_issued(b, 1);
  EXPECT_EQ(renames_in_next_cycle(), 1);
}

// The kept count's read: the first sample of a queue and a sample that does
// not follow the previous one by one cycle count the slots themselves.
TEST_F(Sampling, TheFxRenameCountIsTakenAfreshAtTheFirstSampleAndAfterAGap) {
  namespace fs = model::fetch_stats;
  fs::fx_rename_count = {};
  fx_entry(*map, 1, 100) = {.iid = 50, .issued = 1, .gpr_writes = 2};
  fx_entry(*map, 0, 20) = {.iid = 51, .issued = 1, .gpr_writes = 1};  // below the floor given: both halves free
  EXPECT_EQ(fs::held_fx_renames(*map, 30, 500), 2);
  fx_entry(*map, 0, 100) = {.iid = 52, .issued = 1, .gpr_writes = 3};  // not through the functions
  EXPECT_EQ(fs::held_fx_renames(*map, 30, 501), 2);                 // the kept count
  EXPECT_EQ(fs::held_fx_renames(*map, 30, 503), 5);                 // after a gap
  fs::set_fx_slot_iid(fx_entry(*map, 0, 100), 0);
  EXPECT_EQ(fs::held_fx_renames(*map, 30, 504), 2);
  EXPECT_EQ(fs::held_fx_renames(*map, 30, 1), 2);                   // a new run
}

// Valid prefetch streams count in their thread's row and the total; a stream
// of a thread outside the run counts in neither.
TEST_F(Sampling, PrefetchStreamsCountByTheirThread) {
  model::L1Dcache& dc = *model::deref<model::L1Dcache>(ifu->dcache);
  const std::int64_t traces = kernel::run_parameters.number_of_traces;
  for (auto& p : dc.tessel_prq) p.valid = 0;
  dc.tessel_prq[0] = {.last_trace = 0, .valid = 1};
  dc.tessel_prq[std::size(dc.tessel_prq) - 1] = {.last_trace = 0, .valid = 1};
  dc.tessel_prq[1] = {.last_trace = 0, .valid = 0};
  dc.tessel_prq[2] = {.last_trace = traces, .valid = 1};
  model::prefetch::StreamWrites::noted();
  const std::int64_t own = st->PRQ[0][2].count, total = st->PRQ[traces][2].count, fdcp = st->FDCP[2].count;
  next_cycle();
  EXPECT_EQ(st->PRQ[0][2].count, own + 1);
  EXPECT_EQ(st->PRQ[traces][2].count, total + 1);
  EXPECT_EQ(st->FDCP[2].count, fdcp + 1);
}

// The count of streams by thread is kept between the writes of a stream's
// valid mark or thread; a writer's note has the streams counted again.
TEST_F(Sampling, TheStreamCountIsKeptUntilAStreamsWriterNotesAWrite) {
  model::L1Dcache& dc = *model::deref<model::L1Dcache>(ifu->dcache);
  for (auto& p : dc.tessel_prq) p.valid = 0;
  dc.tessel_prq[4] = {.last_trace = 0, .valid = 1};
  model::prefetch::StreamWrites::noted();
  const auto prq = [&](int n) { return st->PRQ[0][n].count; };
  const std::int64_t none = prq(0), one = prq(1);
  next_cycle();
  next_cycle();
  EXPECT_EQ(prq(1) - one, 2);
  model::lsu::kill_stream(dc.tessel_prq[4]);
  next_cycle();
  EXPECT_EQ(prq(1) - one, 2);
  EXPECT_EQ(prq(0) - none, 1);
}

// Each sampling step runs its build for the host's stores: both builds count
// a stream by its thread, a thread number below 0 or from the threads in use
// on counting nowhere, and clear the per-cycle counters of every step, every
// word of the rows cleared as spans, their first and last included.
TEST_F(Sampling, BothBuildsOfTheStepsCountStreamsOfThreadsInUseAndClearTheCycleCounters) {
  model::L1Dcache& dc = *model::deref<model::L1Dcache>(ifu->dcache);
  struct Rows {
    std::int64_t* start;
    std::size_t size;
  };
  const auto rows_of = [](auto& row) { return Rows{reinterpret_cast<std::int64_t*>(&row), sizeof row}; };
  const Rows spans[] = {
      rows_of(st->gpr_rename_dcf), rows_of(st->fpr_rename_dcf), rows_of(st->gpr_vsx_rename_cmpl),
      rows_of(st->decode_data),    rows_of(st->decode_stall),   rows_of(st->decode_flush),
      rows_of(map->vx_sources_rdy), rows_of(map->fp_sources_rdy), rows_of(map->ls_sources_rdy),
      rows_of(map->fx_sources_rdy), rows_of(st->dispatched_ppc), rows_of(st->completed_ppc),
      rows_of(st->dispatch_reject), rows_of(st->load_checks_L1), rows_of(st->load_miss_L1),
      rows_of(st->store_checks_L1),
  };
  const auto spans_clear = [&spans] {
    for (const Rows& r : spans)
      if (std::any_of(r.start, r.start + r.size / sizeof *r.start, [](std::int64_t v) { return v != 0; }))
        return false;
    return true;
  };
  const std::int64_t traces = kernel::run_parameters.number_of_traces;
  const std::int64_t last = traces - 1;
  std::vector<bool> builds = {false};
  if (host_has_wide_stores()) builds.push_back(true);
  for (const bool wide : builds) {
    SCOPED_TRACE(wide ? "wide stores" : "baseline stores");
    wide_record_writers = wide;
    for (auto& p : dc.tessel_prq) p.valid = 0;
    dc.tessel_prq[0] = {.last_trace = -1, .valid = 1};
    dc.tessel_prq[1] = {.last_trace = last, .valid = 1};
    dc.tessel_prq[2] = {.last_trace = traces, .valid = 1};
    dc.tessel_prq[3] = {.last_trace = last, .valid = 0};
    model::prefetch::StreamWrites::noted();
    map->unified_queue_count[0].count = 7;  // sampled by the first step
    dc.ld_requests = 2;                      // the second
    st->gpr_vsx_rename_cmpl[1].count = 3;    // the third
    st->any_finish_tr[0].count = 1;          // the fourth
    for (const Rows& r : spans) std::fill_n(r.start, r.size / sizeof *r.start, 1);
    const std::int64_t own = st->PRQ[last][1].count, total = st->PRQ[traces][1].count;
    const std::int64_t fdcp = st->FDCP[1].count, uniq = st->UNIQ[0][7].count, loads = st->conc_ld_requests[2].count;
    const std::int64_t no_l2_misses = st->LMQ_L2_miss[traces][0].count;  // nothing misses: a row beside the streams'
    next_cycle();
    EXPECT_EQ(st->PRQ[last][1].count, own + 1);
    EXPECT_EQ(st->PRQ[traces][1].count, total + 1);
    EXPECT_EQ(st->FDCP[1].count, fdcp + 1);
    EXPECT_EQ(st->LMQ_L2_miss[traces][0].count, no_l2_misses + 1);
    EXPECT_EQ(st->UNIQ[0][7].count, uniq + 1);
    EXPECT_EQ(st->conc_ld_requests[2].count, loads + 1);
    EXPECT_EQ(map->unified_queue_count[0].count, 0);
    EXPECT_EQ(dc.ld_requests, 0);
    EXPECT_EQ(st->gpr_vsx_rename_cmpl[1].count, 0);
    EXPECT_EQ(st->any_finish_tr[0].count, 0);
    EXPECT_TRUE(spans_clear());
  }
  wide_record_writers = host_has_wide_stores();
}

TEST_F(Sampling, DispatchSlotsAboveTheRowsSixteenAreNotCounted) {
  st->dispatched_slot[2].slot = 1;
  st->dispatched_slot[20].slot = 1;
  st->dispatch_stage_slot_uniq[1][31].slot = 1;
  model::fetch_stats::mark_slot_row(1);  // as the dispatch that flags it does
  model::fetch_stats::mark_slot_block(2);
  model::fetch_stats::mark_slot_block(20);
  model::fetch_stats::mark_slot_block(31);
  next_cycle();
  EXPECT_EQ(st->POWER_DSP_SLOT[0][2].count, 1);
  EXPECT_EQ(st->POWER_DSP[12].count, 1);
  EXPECT_EQ(st->POWER_DSP_STP_ANY_UNIQ[1].count, 1);
  std::int64_t stage_slots = 0;
  for (const auto& e : st->POWER_DSP_SLOT_UNIQ[1][1]) stage_slots += e.count;
  EXPECT_EQ(stage_slots, 0);
  EXPECT_EQ(st->dispatched_slot[20].slot, 0);
  EXPECT_EQ(st->dispatch_stage_slot_uniq[1][31].slot, 0);
}

// Every marked side's rows are cleared, the first and the last side among
// several marked in one cycle, and the marks with them.
TEST_F(Sampling, TheSlotRowsOfEveryMarkedSideAreClearedTogether) {
  constexpr int kLastSide = static_cast<int>(std::size(decltype(model::stat_::dispatched_slot_uniq){})) - 1;
  for (const int side : {0, 3, kLastSide}) {
    st->dispatched_slot_uniq[side][side].slot = 1;
    st->dispatch_stage_slot_uniq[side][31].slot = 1;
    model::fetch_stats::mark_slot_row(side);  // as the dispatch that flags it does
    model::fetch_stats::mark_slot_block(side);
    model::fetch_stats::mark_slot_block(31);
  }
  next_cycle();
  for (const int side : {0, 3, kLastSide}) {
    EXPECT_EQ(st->dispatched_slot_uniq[side][side].slot, 0) << "side " << side;
    EXPECT_EQ(st->dispatch_stage_slot_uniq[side][31].slot, 0) << "side " << side;
  }
  EXPECT_EQ(model::fetch_stats::slot_rows_written, 0u);
}

// The slot rows are cleared by the blocks of eight slots a dispatch marked
// (first and last slots, neighbouring blocks, the first and the last block),
// the core's and the marked side's; a flag outside them, written without a
// mark, is left alone, and so is a flag of a side not marked.
TEST_F(Sampling, TheSlotRowsAreClearedByTheirMarkedBlocks) {
  constexpr int kSide = 1, kUnmarkedSide = 0;
  const struct {
    std::vector<int> slots;
  } cases[] = {{{0}}, {{7}}, {{8}}, {{7, 8}}, {{15, 16}}, {{31}}, {{0, 31}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.slots));
    next_cycle();  // clears what the marks of earlier writes hold
    for (const int k : c.slots) {
      st->dispatched_slot[k].slot = 1;
      st->dispatch_stage_slot[k].slot = 1;
      st->dispatched_slot_uniq[kSide][k].slot = 1;
      st->dispatch_stage_slot_uniq[kSide][k].slot = 1;
      model::fetch_stats::mark_slot_row(kSide);  // as the dispatch that flags it does
      model::fetch_stats::mark_slot_block(k);
    }
    // Flags written without a mark: cleared only within a marked block of a
    // marked row.
    const int unmarked = c.slots[0] < 24 ? 31 : 0;
    const bool shares_block = std::any_of(c.slots.begin(), c.slots.end(), [&](int k) { return k / 8 == unmarked / 8; });
    st->dispatched_slot[unmarked].slot = 3;
    st->dispatch_stage_slot_uniq[kSide][unmarked].slot = 3;
    st->dispatched_slot_uniq[kUnmarkedSide][c.slots[0]].slot = 3;
    next_cycle();
    for (const int k : c.slots) {
      EXPECT_EQ(st->dispatched_slot[k].slot, 0) << k;
      EXPECT_EQ(st->dispatch_stage_slot[k].slot, 0) << k;
      EXPECT_EQ(st->dispatched_slot_uniq[kSide][k].slot, 0) << k;
      EXPECT_EQ(st->dispatch_stage_slot_uniq[kSide][k].slot, 0) << k;
    }
    EXPECT_EQ(st->dispatched_slot[unmarked].slot, shares_block ? 0 : 3);
    EXPECT_EQ(st->dispatch_stage_slot_uniq[kSide][unmarked].slot, shares_block ? 0 : 3);
    EXPECT_EQ(st->dispatched_slot_uniq[kUnmarkedSide][c.slots[0]].slot, 3);
    EXPECT_EQ(model::fetch_stats::slot_blocks_written, 0u);
    EXPECT_EQ(model::fetch_stats::slot_rows_written, 0u);
    st->dispatched_slot[unmarked].slot = 0;
    st->dispatch_stage_slot_uniq[kSide][unmarked].slot = 0;
    st->dispatched_slot_uniq[kUnmarkedSide][c.slots[0]].slot = 0;
  }
}

// The slot rows are counted by blocks of eight slots: a flag in either block
// counts its entry alone, one at slot 16 (past the rows) none.
TEST_F(Sampling, EachFlaggedDispatchSlotCountsItsOwnEntryInEitherBlock) {
  const struct {
    std::vector<int> slots;
  } cases[] = {{{0}}, {{7}}, {{8}}, {{15}}, {{16}}, {{1, 6, 9, 14}}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 15}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.slots));
    SetUp();
    for (const int k : c.slots) {
      st->dispatched_slot[k].slot = 1;
      st->dispatch_stage_slot[k].slot = 2;
      model::fetch_stats::mark_slot_block(k);  // as the dispatch that flags it does
    }
    next_cycle();
    for (int k = 0; k < 16; ++k) {
      const bool flagged = std::find(c.slots.begin(), c.slots.end(), k) != c.slots.end();
      EXPECT_EQ(st->POWER_DSP_SLOT[0][k].count, flagged ? 1 : 0) << k;
      EXPECT_EQ(st->POWER_DSP_SLOT[1][k].count, flagged ? 1 : 0) << k;
    }
  }
}

// A half of the quads (0 to 3, 4 to 7) with every value zero is booked as
// one count; a report finds each quad's sample in its value's bucket.
TEST_F(Sampling, EachQuadCountsItsValueWhetherItsHalfIsIdleOrNot) {
  if (!model::fetch::kBuild.quad_occupancy) GTEST_SKIP() << "no quad rows in this build";
  const std::array<std::int64_t, 8> cases[] = {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
                                               {3, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 2, 0, 0},
                                               {0, 0, 0, 1, 1, 0, 0, 0}, {1, 2, 3, 4, 5, 6, 7, 8}};
  const auto sum = [](const model::Count_tag(&row)[200]) {
    std::int64_t n = 0;
    for (const auto& e : row) n += e.count;
    return n;
  };
  for (const auto& values : cases) {
    SCOPED_TRACE(::testing::PrintToString(values));
    std::int64_t in_row[8], at_value[8], ready_row[8], idle_zero[8];
    for (int q = 0; q < 8; ++q) {
      map->unified_queue_quad[q].count = values[q];  // cleared by each sample
      map->store_issue_ready[q].count = values[q];
      in_row[q] = sum(st->UNIQ_QUAD[q]);
      at_value[q] = st->UNIQ_QUAD[q][values[q]].count;
      ready_row[q] = st->UNIQ_QUADst[q][values[q]].count;
      idle_zero[q] = st->UNIQ_QUADfx[q][0].count;
    }
    next_cycle();
    for (int q = 0; q < 8; ++q) {
      EXPECT_EQ(sum(st->UNIQ_QUAD[q]) - in_row[q], 1) << q;
      EXPECT_EQ(st->UNIQ_QUAD[q][values[q]].count - at_value[q], 1) << q;
      EXPECT_EQ(st->UNIQ_QUADst[q][values[q]].count - ready_row[q], 1) << q;
      EXPECT_EQ(st->UNIQ_QUADfx[q][0].count - idle_zero[q], 1) << q;  // a row idle throughout
    }
  }
}

TEST_F(Sampling, ASideMarkedByADispatchHasItsSlotFlagsCounted) {
  for (std::size_t side : {0u, 1u}) {
    SCOPED_TRACE(side);
    SetUp();
    st->dispatched_slot_uniq[side][3].slot = 1;
    st->dispatch_stage_slot_uniq[side][5].slot = 1;
    model::fetch_stats::mark_slot_row(static_cast<std::int64_t>(side));
    model::fetch_stats::mark_slot_block(3);
    next_cycle();
    const std::size_t other = 1 - side;
    EXPECT_EQ(st->POWER_DSP_SLOT_UNIQ[side][0][3].count, 1);
    EXPECT_EQ(st->POWER_DSP_SLOT_UNIQ[side][1][5].count, 1);
    EXPECT_EQ(st->POWER_DSP_STP_ANY_UNIQ[side].count, 1);
    EXPECT_EQ(st->POWER_DSP_SLOT_UNIQ[other][0][3].count, 0);
    EXPECT_EQ(st->POWER_DSP_STP_ANY_UNIQ[other].count, 0);
    next_cycle();  // cleared, and no dispatch marks the side again
    EXPECT_EQ(st->POWER_DSP_SLOT_UNIQ[side][0][3].count, 1);
    EXPECT_EQ(st->POWER_DSP_STP_ANY_UNIQ[side].count, 1);
  }
}

TEST_F(Sampling, AnIssueWindowEntryCountsAnIssueAtMostItsReachBack) {
  while (cycle() < 40) next_cycle();
  const std::int64_t c = cycle();
  st->fxu_issue[1][(c - 2) % 10].tstamp = c - 2;
  st->any_flush[(c - 11) % 20].tstamp = c - 11;
  next_cycle();
  EXPECT_EQ(st->POWER_FXU1_ISS[0].count, 0);
  EXPECT_EQ(st->POWER_FXU1_ISS[1].count, 1);
  EXPECT_EQ(st->POWER_FXU_ISS[1].count, 1);
  EXPECT_EQ(st->POWER_FXU0_ISS[1].count, 0);
  EXPECT_EQ(st->POWER_FLUSH_TIME[9].count, 0);
  EXPECT_EQ(st->POWER_FLUSH_TIME[10].count, 1);
}

TEST_F(Sampling, TheTwoUnitIssueWindowCountsTheNearerIssueAlsoWhereTheRingWraps) {
  const struct {
    std::int64_t unit0_back, unit1_back;  // 0: no issue
    std::int64_t entry0, entry1;          // POWER_FXU_ISS added
  } cases[] = {{2, 1, 1, 1}, {1, 2, 1, 1}, {2, 0, 0, 1}, {0, 3, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.unit0_back * 10 + k.unit1_back);
    while (cycle() % 10 != 1) next_cycle();  // one back is slot 0, two back slot 9
    const std::int64_t c = cycle(), entry0 = st->POWER_FXU_ISS[0].count, entry1 = st->POWER_FXU_ISS[1].count;
    if (k.unit0_back != 0) st->fxu_issue[0][(c - k.unit0_back) % 10].tstamp = c - k.unit0_back;
    if (k.unit1_back != 0) st->fxu_issue[1][(c - k.unit1_back) % 10].tstamp = c - k.unit1_back;
    next_cycle();
    EXPECT_EQ(st->POWER_FXU_ISS[0].count - entry0, k.entry0);
    EXPECT_EQ(st->POWER_FXU_ISS[1].count - entry1, k.entry1);
  }
}

// Every cycle of the reach is tested: the nearest of several issues in one
// ring sets the window, the farthest cycle of the reach counts and the one
// past it does not.
TEST_F(Sampling, TheNearestOfAUnitsIssuesSetsItsWindow) {
  const struct {
    std::vector<std::int64_t> backs;
    std::array<std::int64_t, 4> added;  // POWER_FPU0_ISS, reach 4
  } cases[] = {{{3, 1}, {1, 1, 1, 1}}, {{1, 3}, {1, 1, 1, 1}}, {{4, 2}, {0, 1, 1, 1}},
               {{4}, {0, 0, 0, 1}},    {{5}, {0, 0, 0, 0}},    {{}, {0, 0, 0, 0}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::PrintToString(k.backs));
    while (cycle() % 10 != 2) next_cycle();  // three and four back wrap to slots 9 and 8
    const std::int64_t c = cycle();
    std::array<std::int64_t, 4> before;
    for (int e = 0; e < 4; ++e) before[e] = st->POWER_FPU0_ISS[e].count;
    for (const std::int64_t back : k.backs) st->fpu_issue[0][(c - back) % 10].tstamp = c - back;
    next_cycle();
    for (int e = 0; e < 4; ++e) EXPECT_EQ(st->POWER_FPU0_ISS[e].count - before[e], k.added[e]) << e;
  }
}

// Each ready or dispatched count of a group makes the group's rows that it
// feeds count the cycle, whatever the other group holds; a group with none
// counts in no row.
TEST_F(Sampling, AReadyOrDispatchedCountOfAGroupCountsItsRows) {
  using Row = model::Count_tag(model::stat_::*)[2];
  const struct {
    const char* name;
    std::function<model::Count_tag&()> input;  // of group 1
    Row row;                                   // a row it feeds; none for no input
  } cases[] = {
      {"ready fixed point", [&]() -> auto& { return map->fx_sources_rdy[1]; }, &model::stat_::POWER_FX_RDY},
      {"ready load-store", [&]() -> auto& { return map->ls_sources_rdy[1]; }, &model::stat_::POWER_LS_RDY},
      {"ready floating point", [&]() -> auto& { return map->fp_sources_rdy[1]; }, &model::stat_::POWER_VS_RDY},
      {"ready vector", [&]() -> auto& { return map->vx_sources_rdy[1]; }, &model::stat_::POWER_VS_RDY},
      {"dispatched fixed point", [&]() -> auto& { return st->dispatched_fxq[1]; }, &model::stat_::POWER_FX_OR_DSP_RDY},
      {"dispatched load-store", [&]() -> auto& { return st->dispatched_lsq[1]; }, &model::stat_::POWER_LS_OR_DSP_RDY},
      {"dispatched fixed point, one source", [&]() -> auto& { return st->dispatched_fxq_1src[1]; },
       &model::stat_::POWER_FX_DSP_RDY_1SRC},
      {"dispatched load-store, one source", [&]() -> auto& { return st->dispatched_lsq_1src[1]; },
       &model::stat_::POWER_LS_DSP_RDY_1SRC},
      {"dispatched fixed point, two sources", [&]() -> auto& { return st->dispatched_fxq_2src[1]; },
       &model::stat_::POWER_FX_DSP_RDY_2SRC},
      {"dispatched load-store, two sources", [&]() -> auto& { return st->dispatched_lsq_2src[1]; },
       &model::stat_::POWER_LS_DSP_RDY_2SRC},
      {"nothing", nullptr, nullptr},
  };
  const Row fed[] = {&model::stat_::POWER_FX_RDY,          &model::stat_::POWER_LS_RDY,
                     &model::stat_::POWER_VS_RDY,          &model::stat_::POWER_FX_OR_DSP_RDY,
                     &model::stat_::POWER_LS_OR_DSP_RDY,   &model::stat_::POWER_FX_DSP_RDY_1SRC,
                     &model::stat_::POWER_LS_DSP_RDY_1SRC, &model::stat_::POWER_FX_DSP_RDY_2SRC,
                     &model::stat_::POWER_LS_DSP_RDY_2SRC};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::array<std::int64_t, 2>> before;
    for (const Row r : fed) before.push_back({(st->*r)[0].count, (st->*r)[1].count});
    if (c.input) c.input().count = 1;
    next_cycle();
    for (std::size_t k = 0; k < std::size(fed); ++k) {
      EXPECT_EQ((st->*fed[k])[0].count, before[k][0]) << "group 0, row " << k;
      if (fed[k] == c.row) EXPECT_EQ((st->*fed[k])[1].count, before[k][1] + 1) << "group 1, row " << k;
      if (c.row == nullptr) EXPECT_EQ((st->*fed[k])[1].count, before[k][1]) << "group 1, row " << k;
    }
  }
}

// While the PMU counts, PMU[0][11] counts a cycle without a free completion
// table entry (one not valid and past its ready cycle) and PMU[0][10] one
// with every entry valid and each a single group: the same with and without
// the detailed report's census.
TEST_F(Sampling, ThePmuCountsAFullTableAndAFullTableOfSingleGroups) {
  const std::size_t last = std::size(map->cmpl) - 1;
  const struct {
    const char* name;
    std::function<void(std::int64_t now)> set;  // on a table of valid single groups
    bool full, singles;
  } cases[] = {
      {"valid single groups", [](std::int64_t) {}, true, true},
      {"a pair in the last entry", [&](std::int64_t) { map->cmpl[last].grup_cnt = 2; }, true, false},
      {"the last entry free but not ready", [&](std::int64_t now) { map->cmpl[last] = {.ready_time = now + 1}; },
       true, false},
      {"the last entry free", [&](std::int64_t now) { map->cmpl[last] = {.ready_time = now}; }, false, false},
      {"the last entry free but not ready, the first entry free",
       [&](std::int64_t now) {
         map->cmpl[last] = {.ready_time = now + 1};
         map->cmpl[0] = {.ready_time = now};
       },
       false, false},
      {"a pair in the first entry and the last entry free",
       [&](std::int64_t now) {
         map->cmpl[0].grup_cnt = 2;
         map->cmpl[last] = {.ready_time = now};
       },
       false, false},
      // Valid but not 1: a single group, and free once ready.
      {"the first entry free and a single group",
       [&](std::int64_t now) { map->cmpl[0] = {.grup_cnt = 1, .valid = 2, .ready_time = now}; }, false, true},
      {"the first entry free and a single group, a pair in the last",
       [&](std::int64_t now) {
         map->cmpl[0] = {.grup_cnt = 1, .valid = 2, .ready_time = now};
         map->cmpl[last].grup_cnt = 2;
       },
       false, false},
  };
  st->pmu_start_time = 1;
  for (const std::int32_t code : {kernel::kFirstAccessCode, 0}) {
    kernel::run_parameters.hide_stats = code;
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (code != 0 ? ", detailed" : ""));
      for (auto& e : map->cmpl) e = {.grup_cnt = 1, .valid = 1};
      c.set(cycle());
      model::GctSets::forget();  // the census learns the entries written here
      const std::int64_t full = st->PMU[0][11].count, singles = st->PMU[0][10].count;
      next_cycle();
      EXPECT_EQ(st->PMU[0][11].count - full, c.full ? 1 : 0);
      EXPECT_EQ(st->PMU[0][10].count - singles, c.singles ? 1 : 0);
    }
  }
}

// The census keeps the table's sets between cycles: each write it is told of
// (GctSets::wrote, as every writer of an entry's valid or group count calls
// it) changes the flags of the next cycle.
TEST_F(Sampling, ThePmuCensusFollowsTheEntriesWrittenSinceItsLastCycle) {
  const std::size_t middle = std::size(map->cmpl) / 2;
  const struct {
    const char* name;
    // After a cycle with the middle entry free and a pair in the last: the
    // entries written, reported to the census.
    std::vector<std::size_t> written;
    std::function<void(std::int64_t now)> set;
    bool full, singles;
  } cases[] = {
      {"the entry still free", {}, [](std::int64_t) {}, false, false},
      {"the entry taken by a single group", {middle},
       [&](std::int64_t) { map->cmpl[middle] = {.grup_cnt = 1, .valid = 1}; }, true, false},
      {"the entry taken by a pair", {middle}, [&](std::int64_t) { map->cmpl[middle] = {.grup_cnt = 2, .valid = 1}; },
       true, false},
      {"the entry freed again, not ready", {middle},
       [&](std::int64_t now) { map->cmpl[middle] = {.ready_time = now + 1}; }, true, false},
      {"the entry taken, the first entry free",
       {middle, 0},
       [&](std::int64_t now) {
         map->cmpl[middle] = {.grup_cnt = 1, .valid = 1};
         map->cmpl[0] = {.ready_time = now};
       },
       false, false},
      {"the last entry's second group done", {middle, std::size(map->cmpl) - 1},
       [&](std::int64_t) {
         map->cmpl[middle] = {.grup_cnt = 1, .valid = 1};
         map->cmpl[std::size(map->cmpl) - 1].grup_cnt = 1;
       },
       true, true},
  };
  st->pmu_start_time = 1;
  kernel::run_parameters.hide_stats = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& e : map->cmpl) e = {.grup_cnt = 1, .valid = 1};
    map->cmpl[std::size(map->cmpl) - 1].grup_cnt = 2;
    map->cmpl[middle] = {.ready_time = cycle()};
    model::GctSets::forget();
    next_cycle();
    c.set(cycle());
    for (const std::size_t k : c.written) model::GctSets::wrote(*map, map->cmpl[k]);
    const std::int64_t full = st->PMU[0][11].count, singles = st->PMU[0][10].count;
    next_cycle();
    EXPECT_EQ(st->PMU[0][11].count - full, c.full ? 1 : 0);
    EXPECT_EQ(st->PMU[0][10].count - singles, c.singles ? 1 : 0);
  }
}

// The walks of every thread's entries, unrolled with up to two threads and
// rolled above: the first non-zero dispatch state and the last one after it
// pick the entry, whichever entries hold them, and every state is cleared;
// each thread's dispatch and completion flags count in its own PMU rows.
TEST_F(Sampling, TheWalksOfTheThreadsEntriesReadEveryEntry) {
  constexpr int kEntries = std::extent_v<decltype(model::mapper::dispatch)>;
  const struct {
    std::vector<std::pair<int, std::int64_t>> states;  // entry, state
    std::int64_t first, last;                           // the entry of MULTI_DSP that counts
  } cases[] = {
      {{}, 0, 0},
      {{{kEntries - 1, 2}}, 2, 0},
      {{{0, 1}, {kEntries - 1, 3}}, 1, 3},
      {{{0, 3}, {1, 1}, {kEntries - 1, 2}}, 3, 2},
  };
  for (const auto& c : cases) {
    for (const auto& [entry, state] : c.states) map->dispatch[entry].dispatch_state = state;
    const std::int64_t before = st->MULTI_DSP[c.first][c.last].count;
    next_cycle();
    EXPECT_EQ(st->MULTI_DSP[c.first][c.last].count, before + 1) << c.first << ' ' << c.last;
    for (const model::Dispatch_tag& d : map->dispatch) EXPECT_EQ(d.dispatch_state, 0);
  }
  for (int t = 0; t < CORVANE_THREADS; ++t) {
    std::array<std::int64_t, CORVANE_THREADS> dsp{}, cmpl{};
    for (int u = 0; u < CORVANE_THREADS; ++u) {
      dsp[u] = st->PMU_ARCH_DSP_CYC[u].count;
      cmpl[u] = st->PMU_CMPL_ANY[u].count;
    }
    st->dispatched_ppc_cyc[t].count = 1;
    st->grup_arch_cmpl[CORVANE_THREADS - 1 - t].count = 2;
    next_cycle();
    for (int u = 0; u < CORVANE_THREADS; ++u) {
      EXPECT_EQ(st->PMU_ARCH_DSP_CYC[u].count, dsp[u] + (u == t ? 1 : 0)) << t << ' ' << u;
      EXPECT_EQ(st->PMU_CMPL_ANY[u].count, cmpl[u] + (u == CORVANE_THREADS - 1 - t ? 1 : 0)) << t << ' ' << u;
    }
  }
}

TEST_F(Sampling, IdleCyclesAlternateAndGoToTheLastDispatchingThread) {
  next_cycle();
  next_cycle();
  EXPECT_EQ(st->PURR50[0].count, 1);
  EXPECT_EQ(st->PURR50[1].count, 1);
  EXPECT_EQ(st->PURRlast[0].count, 2);  // thread 0 (1) until a thread dispatches
  st->thread_dispatched = 2;
  st->last_thread_dispatched = 2;
  next_cycle();
  next_cycle();
  EXPECT_EQ(st->PURR50[1].count, 2);
  EXPECT_EQ(st->PURRlast[1].count, 2);
  EXPECT_EQ(st->thread_dispatched, 0);
}

TEST_F(Sampling, AThrottleSumOf600OrMoreCountsInTheLastBucket) {
  const std::int64_t interval = kFour ? 5 : 32;
  std::int64_t end = (cycle() / interval + 1) * interval;
  const struct {
    std::int64_t issues;
    int bucket;
    std::int64_t count;
  } cases[] = {{599, 599, 1}, {600, 600, 1}, {900, 600, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.issues);
    while (cycle() < end) next_cycle();
    for (auto& b : map->uthrottle_blocks) b.count = 0;
    map->uthrottle_issues = c.issues;
    map->uthrottle_vs_inq = 1;
    next_cycle();
    EXPECT_EQ(st->uTHROTTLE[c.bucket].count, c.count);
    EXPECT_EQ(st->uTHROTTLE2[c.bucket].count, c.count);
    EXPECT_EQ(map->uthrottle_issues, 0);
    EXPECT_EQ(map->uthrottle_vs_inq, 0);
    end += interval;
  }
  // An interval without the queue flag counts in uTHROTTLE2[0] and uTHROTTLE3.
  const std::int64_t idle = st->uTHROTTLE2[0].count;
  while (cycle() <= end) next_cycle();
  EXPECT_EQ(st->uTHROTTLE2[0].count, idle + 1);
  EXPECT_EQ(st->uTHROTTLE3[600].count, 1);  // 900 is still in the ring
}

TEST_F(Sampling, TheLoadStorePipesBesideAnIssuingFixedPointPipeCountIssueEvents) {
  if (cycle() % (kFour ? 5 : 32) == 0) next_cycle();  // not an interval end
  const std::int64_t c = cycle();
  map->uthrottle_fxu[0].xtime = c - 1;
  map->uthrottle_lsu[0].xtime = c - 1;  // issued itself
  map->uthrottle_fxu[2].xtime = c - 1;
  map->uthrottle_issues = 0;
  next_cycle();
  EXPECT_EQ(map->uthrottle_issues, 3);
}

TEST_F(Sampling, AGeneratedBlockIsCountedInTheCycleItBlocks) {
  map->uthrottle_block_control[0][1][0].count = kFour ? 9 : 32;  // load-store: always blocked
  start<model::ctrl>(m::ifetch_unit::show_fet_ctrl, ifu)->dummy = 0;
  run_generator = true;
  const std::int64_t first = cycle();
  next_cycle();
  run_generator = false;
  EXPECT_EQ(st->uTHROTTLE_block[0][1][0].count, 1);
  EXPECT_EQ(map->block_lsu[0][(first + 32) % 256].xtime, first + 32);
  EXPECT_EQ(map->block_lsu[2][(first + 63) % 256].xsrc, 1);
  EXPECT_EQ(map->block_lsu[1][(first + 40) % 256].xsrc, 0);
  EXPECT_EQ(map->block_fpu[0][(first + 40) % 256].xsrc, 0);
  while (cycle() <= first + 33) next_cycle();
  EXPECT_EQ(st->POWER_UTHROTTLE_LSU[0].count, 2);
  EXPECT_EQ(st->POWER_UTHROTTLE_LSU[2].count, 2);
  EXPECT_EQ(st->POWER_UTHROTTLE_LSU[1].count, 0);
}

TEST_F(Sampling, TheBlockDrawAnswersByItsControlCount) {
  auto ask = [&](std::int64_t count) {
    start<model::ctrl>(m::ifetch_unit::show_fet_ctrl, ifu)->dummy2 = count;
    draw = -1;
    next_cycle();
    return draw;
  };
  EXPECT_EQ(ask(0), 0);
  if constexpr (kFour) {
    EXPECT_EQ(ask(9), 1);
    EXPECT_EQ(ask(10), 1);
    const std::int64_t d = ask(5);
    EXPECT_TRUE(d == 0 || d == 1);
  } else {
    EXPECT_EQ(ask(32), 1);
  }
}

using SamplingDeathTest = Sampling;

TEST_F(SamplingDeathTest, StopsOnARenameTotalAbove512AndAThrottleLevelAbove15) {
  EXPECT_EXIT(
      {
        st->gpr_vsx_rename_cmpl[0].count = 500;
        st->gpr_vsx_rename_cmpl[7].count = 13;
        dup2(2, 1);
        next_cycle();
      },
      ExitedWithCode(1), "ERROR gpr_vsx_rename > 512 at 10.000000");
  EXPECT_EXIT(
      {
        for (auto& s : map->uthrottle_status) s.level = 16;
        dup2(2, 1);
        next_cycle();
      },
      ExitedWithCode(1), "ERROR: uthrottle_status\\[10\\].level = 16 lies outside the throttle levels 0 to 15");
}

TEST_F(SamplingDeathTest, TheFourThreadBlockDrawRefusesCountsWithoutADraw) {
  if (!kFour) GTEST_SKIP() << "the plain probability draw takes every count";
  for (std::int64_t count : {1, 11}) {
    EXPECT_EXIT(
        {
          start<model::ctrl>(m::ifetch_unit::show_fet_ctrl, ifu)->dummy2 = count;
          dup2(2, 1);
          next_cycle();
        },
        ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15 at line 127720");
  }
}

}  // namespace
}  // namespace fetch_test
