// Rows sampled every cycle from values that seldom change. A run of cycles
// with the same values is counted once and added to the rows, `cycles`
// samples in one step, when a value changes, the statistics object changes or
// a reader of the rows asks (the keeper's stats::add_pending_samples). The
// rows' lines are then left alone in the cycles between.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "model/meta/vocabulary.hpp"

namespace model::fetch_stats {

template <std::size_t N>
class SteadyRows {
 public:
  // Adds `cycles` samples of `values` to their rows of st.
  using Add = void (*)(stat_& st, const std::int64_t (&values)[N], std::int64_t cycles);

  explicit constexpr SteadyRows(Add add) : add_(add) {}

  [[gnu::always_inline]] void sample(stat_& st, const std::int64_t (&values)[N]) {
    std::int64_t changed = st_ == &st ? 0 : 1;
    for (std::size_t k = 0; k < N; ++k) changed |= values[k] ^ last_[k];
    if (changed == 0) [[likely]] {
      ++run_;
      return;
    }
    start_run(st, values);
  }

  // Adds the run counted so far to the rows.
  void add_run() {
    if (run_ != 0) add_(*st_, last_, run_);
    run_ = 0;
  }

 private:
  // Out of line: the values change in few cycles, and the copy would lie
  // between the lines of the cycle's path.
  [[gnu::noinline]] void start_run(stat_& st, const std::int64_t (&values)[N]) {
    add_run();
    st_ = &st;
    std::copy(std::begin(values), std::end(values), std::begin(last_));
    run_ = 1;
  }

  Add add_;
  stat_* st_ = nullptr;
  std::int64_t last_[N] = {};
  std::int64_t run_ = 0;
};

}  // namespace model::fetch_stats
