#include "kernel/parm_replace.hpp"

#include <iterator>

#include "support/random/random_streams.hpp"

namespace {

enum class Draw : char { None, Negexp, Binomial };

struct Code {
  Draw draw;
  double parameter;  // mean of negexp, probability of binomial
};

constexpr int kFirstCode = 40;
constexpr Code N(double mean) { return {Draw::Negexp, mean}; }
constexpr Code B(double p) { return {Draw::Binomial, p}; }
constexpr Code kNone{Draw::None, 0.0};

// Codes 40..94 in order.
constexpr Code kCodes[] = {
    N(5),     B(0),     B(0),     B(1),     B(0),     B(0),     B(0),     B(0),     B(0),    B(0),    // 40-49
    B(0.5),   B(0),     N(10),    N(3),     N(3),     N(5),     N(5),     kNone,    N(3),    B(0.1),  // 50-59
    B(0.1),   B(0.33),  N(4),     N(1000),  B(0.25),  B(0.5),   B(0.5),   kNone,    kNone,   kNone,   // 60-69
    kNone,    B(0),     B(0),     B(1),     B(0),     B(0),     B(0),     B(0),     B(0),    B(0),    // 70-79
    B(0),     B(0),     B(0.125), B(0.25),  B(0.375), B(0.5),   B(0.625), B(0.75),  B(0.875), kNone, // 80-89
    B(0.06),  B(0.9),   B(0.5),   B(0.5),   B(0.1),                                                   // 90-94
};
constexpr int kLastCode = kFirstCode + static_cast<int>(std::size(kCodes)) - 1;
static_assert(kLastCode == 94);

}  // namespace

int T_parm_replace(std::int64_t* slot) {
  std::int64_t value = *slot;
  if (value < kFirstCode || value > kLastCode) return 0;
  int code = static_cast<int>(value);
  const Code& c = kCodes[code - kFirstCode];
  switch (c.draw) {
    case Draw::None:
      return 0;
    case Draw::Negexp:
      *slot = negexp(code, c.parameter);
      return 1;
    case Draw::Binomial:
      *slot = binomial(code, c.parameter);
      return 1;
  }
  return 0;
}
