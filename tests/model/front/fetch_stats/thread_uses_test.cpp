// Each thread's completion-table, LRQ and SRQ use sampled by the statistics
// step into its own rows and the total row, read at any cycle as a report
// reads them, across changes of one use, values outside the rows, fewer
// threads in use and another statistics object.
#include <cstdint>
#include <utility>
#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "model/front/fetch_stats/thread_use_runs.hpp"
#include "stats/pending_samples.hpp"
#include "tests/model/front/fetch_stats/stats_step_fixture.hpp"

namespace fetch_test {
namespace {

using model::fetch_stats::ThreadUses;

constexpr int kRows = std::extent_v<decltype(model::stat_::CMPL)>;

// The three rows of every thread and the total, as the test expects them.
struct Rows {
  std::vector<std::int64_t> cmpl = std::vector<std::int64_t>(kRows * 1024);
  std::vector<std::int64_t> lrq = std::vector<std::int64_t>(kRows * 200);
  std::vector<std::int64_t> srq = std::vector<std::int64_t>(kRows * 200);

  static Rows of(const model::stat_& st) {
    Rows r;
    for (int row = 0; row < kRows; ++row) {
      for (int v = 0; v < 1024; ++v) r.cmpl[row * 1024 + v] = st.CMPL[row][v].count;
      for (int v = 0; v < 200; ++v) r.lrq[row * 200 + v] = st.LRQ[row][v].count;
      for (int v = 0; v < 200; ++v) r.srq[row * 200 + v] = st.SRQ[row][v].count;
    }
    return r;
  }
  // One sample of the uses in `row`; a value outside a row has no entry.
  void add(int row, const ThreadUses& u) {
    if (u.cmpl >= 0 && u.cmpl < 1024) ++cmpl[row * 1024 + u.cmpl];
    if (u.lrq >= 0 && u.lrq < 200) ++lrq[row * 200 + u.lrq];
    if (u.srq >= 0 && u.srq < 200) ++srq[row * 200 + u.srq];
  }
  bool operator==(const Rows&) const = default;
};

class ThreadUseRows : public StatsStep {
 protected:
  void SetUp() override {
    StatsStep::SetUp();
    traces = std::exchange(kernel::run_parameters.number_of_traces, CORVANE_THREADS);
    st->dump_max = 1 << 30;
    st->dump_count = 1 << 30;
    for (auto& h : map->hang_detect) h.last_cmpl_time = kStart;
    start_step();
  }
  void TearDown() override {
    StatsStep::TearDown();
    kernel::run_parameters.number_of_traces = traces;
  }
  void set_uses(int t, const ThreadUses& u) {
    map->flush[t].gct_used = u.cmpl;
    map->flush[t].lrq_used = u.lrq;
    model::deref<model::L1Dcache>(ifu->dcache)->complete[t].srq_used = u.srq;
  }
  decltype(kernel::run_parameters.number_of_traces) traces = 0;
};

// Thread t's uses in a cycle of the table: each thread's values its own, so
// that a sample in another thread's row shows.
struct Cycle {
  int threads;           // threads in use
  ThreadUses base;       // thread t uses base + t of each
  int odd_thread;        // a thread whose uses are `odd` instead, or -1
  ThreadUses odd;
  bool read_after;       // a report reads the rows after the cycle
};

TEST_F(ThreadUseRows, EachThreadsUsesCountInItsOwnRowsAndTheTotalEveryCycle) {
  constexpr int kAll = CORVANE_THREADS;
  constexpr int kFewer = kAll > 1 ? kAll / 2 : 1;
  const Cycle cycles[] = {
      {kAll, {10, 20, 30}, -1, {}, false},
      {kAll, {10, 20, 30}, -1, {}, true},               // read within a run
      {kAll, {10, 20, 30}, 0, {10, 21, 30}, false},     // one use of one thread changes
      {kAll, {10, 20, 30}, 0, {10, 21, 30}, false},
      {kAll, {10, 20, 30}, kAll - 1, {1024, 199, -1}, true},  // past the last entry, the last, below the first
      {kAll, {10, 20, 30}, kAll - 1, {1023, 200, 0}, false},
      {kAll, {10, 20, 30}, -1, {}, false},
      {kFewer, {10, 20, 30}, -1, {}, false},            // the threads above no longer sampled
      {kFewer, {11, 20, 30}, -1, {}, true},
      {kAll, {11, 20, 30}, -1, {}, false},
      {kAll, {11, 20, 30}, -1, {}, true},
  };
  const Rows before = Rows::of(*st);
  Rows expected = before;
  for (const Cycle& c : cycles) {
    kernel::run_parameters.number_of_traces = c.threads;
    ThreadUses total;
    for (int t = 0; t < kAll; ++t) {
      const ThreadUses u = t == c.odd_thread ? c.odd : ThreadUses{c.base.cmpl + t, c.base.lrq + t, c.base.srq + t};
      set_uses(t, u);
      if (t >= c.threads) continue;
      expected.add(t, u);
      total = {total.cmpl + u.cmpl, total.lrq + u.lrq, total.srq + u.srq};
    }
    expected.add(c.threads, total);
    run_cycles(1);
    if (!c.read_after) continue;
    stats::add_pending_samples();
    SCOPED_TRACE(static_cast<std::int64_t>(now()));
    EXPECT_TRUE(Rows::of(*st) == expected);
  }
  EXPECT_FALSE(expected == before);
}

// The runs alone: a run goes to the statistics object it was taken for, is
// added once, and a thread's run is added to its own rows.
TEST(ThreadUseRuns, ARunIsAddedOnceToItsOwnObjectAndThread) {
  static model::stat_ a, b;
  model::fetch_stats::ThreadUseRuns<2> runs;
  const auto cycle = [&](model::stat_& st, int traces, const ThreadUses& first, const ThreadUses& second) {
    const ThreadUses total = runs.sample(st, traces, [&](int t) { return t == 0 ? first : second; });
    EXPECT_EQ(total.srq, first.srq + (traces > 1 ? second.srq : 0));
  };
  cycle(a, 2, {0, 0, 0}, {3, 4, 5});  // the first sample counts although its values are the initial ones
  cycle(a, 2, {0, 0, 0}, {3, 4, 5});
  cycle(a, 2, {0, 0, 1}, {3, 4, 5});
  cycle(b, 2, {0, 0, 1}, {3, 4, 5});
  runs.add_runs();
  runs.add_runs();
  cycle(b, 1, {0, 0, 1}, {});
  runs.add_runs();
  EXPECT_EQ(a.CMPL[0][0].count, 3);
  EXPECT_EQ(a.SRQ[0][0].count, 2);
  EXPECT_EQ(a.SRQ[0][1].count, 1);
  EXPECT_EQ(a.CMPL[1][3].count, 3);
  EXPECT_EQ(a.LRQ[1][4].count, 3);
  EXPECT_EQ(a.SRQ[1][5].count, 3);
  EXPECT_EQ(b.SRQ[0][1].count, 2);
  EXPECT_EQ(b.CMPL[1][3].count, 1);
  EXPECT_EQ(a.CMPL[2][0].count + b.CMPL[2][0].count, 0);  // the total rows are the step's
}

}  // namespace
}  // namespace fetch_test
