// Each thread's use of the completion table, the LRQ and the SRQ (its CMPL,
// LRQ and SRQ rows), sampled as runs: a thread's three uses stay the same
// for most cycles, and each row's entry lies alone on its line, so a sample
// each cycle misses three lines a thread. A thread's run is added to its
// three rows, `cycles` samples in one step, when one of its uses changes,
// the statistics object or the threads in use change, or a reader of the
// rows asks (the keeper's stats::add_pending_samples).
#pragma once

#include <cstdint>

#include "model/front/fetch_stats/sampling.hpp"
#include "model/meta/vocabulary.hpp"

namespace model::fetch_stats {

// A thread's three uses, or their total over the threads in use.
struct ThreadUses {
  std::int64_t cmpl = 0, lrq = 0, srq = 0;
};

// Adds n samples of the uses to row `row` (a thread, or the total) of each.
inline void add_thread_uses(stat_& st, int row, const ThreadUses& u, std::int64_t n = 1) {
  below(st.CMPL[row], u.cmpl, 1024, n);
  below(st.LRQ[row], u.lrq, 200, n);
  below(st.SRQ[row], u.srq, 200, n);
}

template <int Threads>
class ThreadUseRuns {
 public:
  // Takes a cycle's samples of `traces` threads for st, thread t's uses
  // uses(t), and returns their total. Out of line, so that the walk keeps
  // its values in registers of its own.
  template <class Uses>
  [[gnu::noinline]] ThreadUses sample(stat_& st, int traces, Uses uses) {
    if (st_ != &st || traces_ != traces) [[unlikely]]
      restart(st, traces);
    std::int64_t cmpl = 0, lrq = 0, srq = 0;  // the total, in registers
    for (int t = 0; t < traces; ++t) {
      const ThreadUses u = uses(t);
      Run& r = runs_[t];
      if (((u.cmpl ^ r.uses.cmpl) | (u.lrq ^ r.uses.lrq) | (u.srq ^ r.uses.srq)) != 0) [[unlikely]] {
        add_thread_uses(st, t, r.uses, taken_ - r.start);
        r = {u, taken_};
      }
      cmpl += u.cmpl;
      lrq += u.lrq;
      srq += u.srq;
    }
    ++taken_;
    return {cmpl, lrq, srq};
  }

  // Adds every thread's run so far to its rows.
  void add_runs() {
    if (st_ == nullptr) return;
    for (int t = 0; t < traces_; ++t) {
      Run& r = runs_[t];
      if (r.start != taken_) add_thread_uses(*st_, t, r.uses, taken_ - r.start);
      r.start = taken_;
    }
  }

 private:
  struct Run {
    ThreadUses uses;
    std::int64_t start = 0;  // the sample at which the run began
  };

  [[gnu::noinline]] void restart(stat_& st, int traces) {
    add_runs();
    st_ = &st;
    traces_ = traces;
    for (Run& r : runs_) r.start = taken_;
  }

  Run runs_[Threads] = {};
  stat_* st_ = nullptr;
  int traces_ = 0;
  std::int64_t taken_ = 0;  // samples taken
};

}  // namespace model::fetch_stats
