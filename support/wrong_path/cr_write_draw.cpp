/*
 * Turns the ratio of two counts into a random yes or no, one draw per call.
 */
#include "support/random/random_streams.hpp"
#include "support/wrong_path/wrong_path.hpp"

int calc_wg_cr_write(std::uint32_t a, std::uint32_t b) {
  const double p = a != 0 && b != 0 ? static_cast<double>(a) / static_cast<double>(b) : 0.1;
  const double r = get_rn2(0.0, 1.0);
  return p > r ? 1 : 0;
}
