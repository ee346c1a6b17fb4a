// Picks by cumulative thresholds: the TS prediction and the Markov data-cache
// model. Both draw from `get_rn`.
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "support/random/random_streams.hpp"

namespace {

MarkovTable table;

double ts_thresholds[3] = {0.0, 0.0, 0.0};

template <std::size_t Rows, std::size_t Columns>
void zero_rows(double (&rows)[Rows][Columns]) {
  for (auto& row : rows)
    for (double& cell : row) cell = 0.0;
}

template <class Cell, std::size_t Rows, std::size_t Columns>
bool inside(Cell (&)[Rows][Columns], int row, int column) {
  return row >= 0 && static_cast<std::size_t>(row) < Rows && column >= 0 &&
         static_cast<std::size_t>(column) < Columns;
}

// The first column of row `state` whose cumulative value reaches u; the last
// column when none does or the state has no row.
template <std::size_t Rows, std::size_t Columns>
int pick(const double (&rows)[Rows][Columns], int state, double u) {
  constexpr int kLast = static_cast<int>(Columns) - 1;
  if (state < 0 || static_cast<std::size_t>(state) >= Rows) return kLast;
  for (int j = 0; j < kLast; ++j)
    if (rows[state][j] >= u) return j;
  return kLast;
}

void make_cumulative_rows() {
  for (int r = 0; r < kMarkovStates; ++r) {
    double sum = 0.0;
    for (double w : table.weights[r]) sum += w;
    double running = 0.0;
    for (int j = 0; j < kMarkovColumns; ++j) {
      running += table.weights[r][j] / sum;
      table.cumulative[r][j] = running;
    }
  }
}

}  // namespace

void set_TS_thresholds(double first, double second, double third) {
  ts_thresholds[0] = first;
  ts_thresholds[1] = second;
  ts_thresholds[2] = third;
}

int TS_predict() {
  const double u = get_rn(0.0, 1.0);
  for (int i = 0; i < 3; ++i)
    if (u <= ts_thresholds[i]) return i;
  std::fputs(" overrun TS ? \n", stderr);
  std::exit(1);
}

MarkovTable& markov_table() { return table; }

void zero_markov() {
  zero_rows(table.weights);
  zero_rows(table.cumulative);
  zero_rows(table.thresholds);
  zero_rows(table.store_probability);
  zero_rows(table.store_cumulative);
}

// A transition outside the count table is not counted.
void markov(int state, int next, int kind) {
  if (kind == 0) {
    if (inside(table.load_counts, state, next)) ++table.load_counts[state][next];
  } else if (inside(table.store_counts, state, next)) {
    ++table.store_counts[state][next];
  }
}

int markov_predict(int state, int mode) {
  if (table.first_use) {
    make_cumulative_rows();
    table.first_use = 0;
  }
  const double u = get_rn(0.0, 1.0);
  if (mode == 1) return pick(table.cumulative, state, u);
  if (mode == 0) return pick(table.thresholds, state, u);
  return pick(table.store_cumulative, state, u);
}
