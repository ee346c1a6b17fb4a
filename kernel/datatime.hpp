// A time-stamped model variable with a three-cycle window: a value committed
// at the end of cycle c is read in cycle c + 3; a write is read at once.
#pragma once

#include <cstdint>

struct datatime {
  std::uint64_t last_cycle;
  std::int64_t sum;
  std::int64_t pending_value;
  std::int32_t pending_token;
  std::int64_t value[3];
  std::int32_t token[3];
  double period;
};

void datatime_normalize(datatime* d, double time);
std::int64_t datatime_read_as_data(datatime* d, double time);
int datatime_read_owner_token(datatime* d, double time);
int datatime_write_as_data(datatime* d, std::int64_t value, int token, double time);
