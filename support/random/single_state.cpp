// The single-state generators: each draw function owns one state with a fixed
// initial value; generators that start alike still advance independently.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "support/random/park_miller.hpp"
#include "support/random/random_streams.hpp"

using random_detail::kScale;
using random_detail::truncate_toward_zero;

namespace {

struct Generator {
  std::int32_t state;
  std::int32_t next() { return state = random_detail::step16807(state); }
};

Generator rn{12345};
Generator rn2{12345};
Generator rn3{123456};
Generator rn4{123456};
Generator rn5{123456789};
Generator rn6{123456789};
Generator rn_negexp{1234567};
std::int32_t int_negexp_state = 12345;

double real_in(Generator& g, double a, double b) { return ((g.next() * kScale) * (b - a)) + a; }

double unsigned_span(Generator& g, std::uint64_t start, std::uint64_t end) {
  return (g.next() * kScale) * static_cast<double>(end - start) + static_cast<double>(start);
}

double int_span(Generator& g, int a, int b) {
  const auto width =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a));
  return a + (g.next() * kScale) * width;
}

std::uint32_t low_32_bits(double v) {
  return static_cast<std::uint32_t>(truncate_toward_zero<std::int64_t>(v));
}

}  // namespace

double get_rn(double a, double b) { return real_in(rn, a, b); }

double get_rn2(double a, double b) { return real_in(rn2, a, b); }

std::int32_t get_rn3(std::uint64_t start, std::uint64_t end) {
  return truncate_toward_zero<std::int32_t>(unsigned_span(rn3, start, end));
}

std::uint32_t get_rn4(std::uint64_t start, std::uint64_t end) {
  return low_32_bits(unsigned_span(rn4, start, end));
}

std::uint32_t get_rn5(int a, int b) { return low_32_bits(int_span(rn5, a, b)); }

std::int32_t get_rn6(int a, int b) {
  return truncate_toward_zero<std::int32_t>(int_span(rn6, a, b));
}

std::int64_t get_rn_negexp(std::int64_t mean) {
  return truncate_toward_zero<std::int64_t>(-static_cast<double>(mean) *
                                            std::log(rn_negexp.next() * kScale));
}

int int_NEGEXP(int mean) {
  int_negexp_state = P_mult(int_negexp_state, 16807);
  return truncate_toward_zero<int>(-static_cast<double>(mean) *
                                   std::log(int_negexp_state * kScale));
}

std::uint64_t select_random(std::uint64_t n) {
  return static_cast<std::uint64_t>(get_rn(0.0, 1.0) * static_cast<double>(n));
}

std::uint64_t select_random2(std::uint64_t n) {
  return static_cast<std::uint64_t>(get_rn2(0.0, 1.0) * static_cast<double>(n));
}

int check_prob_rn(std::uint64_t a, std::uint64_t b) {
  if (a == 0) return 0;
  if (a == b) return 1;
  const auto r = static_cast<float>(get_rn5(0, 100000));
  const float f = (static_cast<float>(a) / static_cast<float>(b)) * 100000.0f;
  return f >= r ? 1 : 0;
}

int calc_bt_hold(std::uint64_t n, std::uint64_t a, std::uint64_t b, std::uint64_t mode) {
  double p = 0.2;
  double q = 0.8;
  if (a != 0 && b != 0) {
    p = static_cast<double>(a) / static_cast<double>(b);
    q = 1.0 - p;
  }
  const double trials = static_cast<double>(n);
  const double none = std::pow(q, trials);
  const double exactly_one = trials * std::pow(q, trials - 1.0) * p;
  const double u = get_rn2(0.0, 1.0);
  if (mode == 1) return 1.0 - none - exactly_one > u ? 1 : 0;
  if (mode == 2) return 1.0 - none > u ? 1 : 0;
  std::fputs("calc_bt_hold saw y != 1 || y != 2\n", stderr);
  std::exit(1);
}
