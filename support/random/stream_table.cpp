// The random stream table: numbered streams with evenly spaced seeds, drawn by
// the run-parameter randomiser and the data-side replacement choice.
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/random/park_miller.hpp"
#include "support/random/random_streams.hpp"

using random_detail::kScale;

namespace {

constexpr int kMultiplier = 16807;
constexpr int kStateSpan = 2147483646;  // 2^31 - 2

// Three separate columns of n + 1 cells; cell n holds state 0.
struct StreamTable {
  std::vector<std::int64_t> seed;
  std::vector<std::int64_t> pending;
  std::vector<double> fraction;
};

StreamTable table;

// One normal value is kept from each pair the polar method makes.
struct NormalCache {
  bool full = false;
  double value = 0.0;
};

NormalCache normal_cache;

std::int32_t step_entry(int entry) {
  const auto state = random_detail::step16807(static_cast<std::int32_t>(table.seed[entry]));
  table.seed[entry] = state;
  return state;
}

int jump_multiplier(int k) {
  int m = 1;
  int c = kMultiplier;
  do {
    if (k % 2 == 1) m = P_mult(m, c);
    c = P_mult(c, c);
    k /= 2;
  } while (k != 0);
  return m;
}

}  // namespace

void P_GETSEEDS(int n, int first_seed) {
  // A table without streams keeps just the zero cell.
  const int streams = n > 0 ? n : 0;
  table.seed.assign(streams + 1, 0);
  table.pending.assign(streams + 1, 0);
  table.fraction.assign(streams + 1, 0.0);
  if (streams == 0) return;
  const int m = jump_multiplier(kStateSpan / streams);
  table.seed[0] = first_seed;
  for (int i = 0; i + 1 < streams; ++i)
    table.seed[i + 1] = P_mult(static_cast<int>(table.seed[i]), m);
}

double UNIFORM(int entry, double a, double b) {
  const std::int32_t state = step_entry(entry);
  return ((state * kScale) * (b - a)) + a;
}

int binomial(int stream, double p) { return p > UNIFORM(stream - 1, 0.0, 1.0) ? 1 : 0; }

int select_uniform_from_x(int x) {
  return random_detail::truncate_toward_zero<int>(UNIFORM(1, 0.0, x));
}

double NEGEXP(int entry, double mean) {
  const std::int32_t state = step_entry(entry);
  return -mean * std::log(state * kScale);
}

int negexp(int stream, double mean) {
  const int e = stream - 1;
  if (table.pending[e] != 0) {
    --table.pending[e];
    return 1;
  }
  const double x = NEGEXP(e, mean);
  const auto d = random_detail::truncate_toward_zero<std::int64_t>(x);
  table.pending[e] = d;
  table.fraction[e] += x - static_cast<double>(d);
  if (table.fraction[e] > 1.0) {
    table.pending[e] = d + 1;
    table.fraction[e] -= 1.0;
  }
  return 0;
}

double NORMAL(int entry, double mean, double sd) {
  if (normal_cache.full) {
    normal_cache.full = false;
    return normal_cache.value * sd + mean;
  }
  normal_cache.full = true;
  std::int32_t x = static_cast<std::int32_t>(table.seed[entry]);
  double g = 0.0;
  double h = 0.0;
  double s = 0.0;
  do {
    x = random_detail::step16807(x);
    g = ((2.0 * x) * kScale) - 1.0;
    x = random_detail::step16807(x);
    h = ((2.0 * x) * kScale) - 1.0;
    s = g * g + h * h;
  } while (s >= 1.0);
  table.seed[entry] = x;
  const double f = std::sqrt((std::log(s) * -2.0) / s);
  normal_cache.value = h * f;
  return (g * f) * sd + mean;
}
