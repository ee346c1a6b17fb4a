/*
 * Keeps a value in three slots indexed by cycle number modulo 3. Reads and writes first bring the
 * slots up to the cycle of the given time, adding to sum the value that was readable in each
 * finished cycle.
 */
#include "kernel/datatime.hpp"

void datatime_normalize(datatime* d, double time) {
  auto cycle = static_cast<std::uint64_t>(time / d->period);
  // A time in the current or an earlier cycle changes nothing.
  if (cycle <= d->last_cycle) return;
  std::uint64_t elapsed = cycle - d->last_cycle;
  // For 5 elapsed cycles, sum takes the three old slots plus the pending value twice, just as five
  // steps of the loop below would.
  if (elapsed > 2) {
    d->sum += d->value[0] + d->value[1] + d->value[2] +
              static_cast<std::int64_t>(elapsed - 3) * d->pending_value;
    for (int i = 0; i < 3; ++i) {
      d->value[i] = d->pending_value;
      d->token[i] = d->pending_token;
    }
  } else {
    for (std::uint64_t c = d->last_cycle; c < cycle; ++c) {
      int slot = static_cast<int>(c % 3);
      d->token[slot] = d->pending_token;
      d->sum += d->value[slot];
      d->value[slot] = d->pending_value;
    }
  }
  d->last_cycle = cycle;
}

std::int64_t datatime_read_as_data(datatime* d, double time) {
  datatime_normalize(d, time);
  return d->value[d->last_cycle % 3];
}

int datatime_read_owner_token(datatime* d, double time) {
  datatime_normalize(d, time);
  return d->token[d->last_cycle % 3];
}

int datatime_write_as_data(datatime* d, std::int64_t value, int token, double time) {
  datatime_normalize(d, time);
  for (int i = 0; i < 3; ++i) {
    d->value[i] = value;
    d->token[i] = token;
  }
  d->pending_value = value;
  d->pending_token = token;
  return 1;
}
