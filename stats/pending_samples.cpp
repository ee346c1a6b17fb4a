/*
 * Registered functions fill a fixed table and run in registration order; a seventeenth
 * registration aborts the program.
 */
#include "stats/pending_samples.hpp"

#include <cstdio>
#include <cstdlib>

namespace stats {
namespace {

constexpr int kKeepers = 16;

struct Keepers {
  AddPending add[kKeepers] = {};
  int count = 0;
};
// Constant initialisation readies the table before samplers in other files register during their
// own start-up.
constinit Keepers keepers;

}  // namespace

bool keeps_pending_samples(AddPending add) {
  if (keepers.count == kKeepers) {
    std::fputs("too many keepers of pending samples\n", stderr);
    std::abort();
  }
  keepers.add[keepers.count++] = add;
  return true;
}

void add_pending_samples() {
  for (int k = 0; k < keepers.count; ++k) keepers.add[k]();
}

}  // namespace stats
