// The memory controller's rings: the in-transit rings that carry L3 misses
// and castouts to it, its read and write queues, and how a ring counts its
// entries and moves its ends; and the switch that sends castouts past the L3.
#pragma once

#include <cstdint>
#include <type_traits>

#include "model/meta/vocabulary.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {

constexpr std::int64_t kTransitRingSize = std::extent_v<decltype(Mem_req_buf_tag::in_transit)>;
constexpr std::int64_t kWriteRingSize = std::extent_v<decltype(Mem_req_write_buf_tag::request)>;
constexpr std::int64_t kReadQueueSize = std::extent_v<decltype(Mem_req_tag::request)>;
constexpr std::int64_t kWriteQueueSize = std::extent_v<decltype(Mem_req_write_tag::request)>;

// The command of a memory write, which its spawner hands over in `c`: the
// castout of a line that holds a castout machine of the L2 side (this core's
// or an other-core pool's) until the write queue takes it, or the victim
// castout of the L3, which holds only the L3's victim castout machine, given
// back when the write ends.
constexpr std::int64_t kCastoutWrite = 1, kL3VictimWrite = 2;

// The next index of a ring of `size` entries.
constexpr std::int64_t ring_next(std::int64_t index, std::int64_t size) { return (index + 1) % size; }

// The entries of a ring from `bottom` up to `top`: `bottom` = `top` is an
// empty ring, or a full one when the slot at `top` is occupied.
constexpr std::int64_t ring_entries(std::int64_t bottom, std::int64_t top, bool top_occupied, std::int64_t size) {
  if (bottom < top) return top - bottom;
  if (bottom == top) return top_occupied ? size : 0;
  return top + size - bottom;
}

inline std::int64_t read_queue_entries(const Mem_req_tag& q) {
  return ring_entries(q.bottom, q.top, q.request[q.top].cmd != 0, kReadQueueSize);
}
inline std::int64_t write_queue_entries(const Mem_req_write_tag& q) {
  return ring_entries(q.bottom, q.top, q.request[q.top].cmd != 0, kWriteQueueSize);
}

// The reads waiting in the read queue: entries with a command that were not
// dropped while queued (ready time 0). Only the entries from `bottom` to
// `top` can be occupied.
inline std::int64_t busy_reads(const Mem_req_tag& q) {
  std::int64_t busy = 0;
  for (std::int64_t n = read_queue_entries(q), x = q.bottom; n > 0; --n, x = ring_next(x, kReadQueueSize))
    if (q.request[x].cmd != 0 && q.request[x].ready_time != 0) ++busy;
  return busy;
}

// `no_L2_L3`: 1 sends castouts to memory, 0 to the L3; any other value is a
// runtime error.
inline kernel::Task<bool> l3_switched_off(kernel::Ctx c) {
  const std::int64_t off = stat_of(*c.self<gps>()).no_L2_L3;
  if (off != 0 && off != 1) co_await unhandled_value();
  co_return off == 1;
}

}  // namespace model::nest
