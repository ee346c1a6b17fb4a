// Helpers of the memory tests: entries of the in-transit rings and of the
// memory controller's read and write queues.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/nest/memory/controller_sleep.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {

class MemoryTest : public NestTest {
 protected:
  static model::Request3_tag read_record(std::int64_t cmd, std::int64_t id, std::int64_t ready_time) {
    return {cmd, ready_time, 0x2000 + id * 128, 3, 4, 5, id, 6, 0, 0, 8, 4, 1};
  }
  static model::Request2_tag write_record(std::int64_t id, std::int64_t ready_time) {
    return {1, ready_time, 0x8000 + id * 128, 1, id, 0, 0, 4};
  }
  // Puts a record at the top of a ring of `size` entries, and wakes the
  // controller as the model's producers do.
  template <class Record, std::size_t N>
  static Record& push(Record (&ring)[N], std::int64_t& top, const Record& r) {
    Record& slot = ring[top];
    slot = r;
    top = (top + 1) % static_cast<std::int64_t>(N);
    model::nest::wake_memory_controller();
    return slot;
  }
  model::Request3_tag& transit_read(std::int64_t cmd, std::int64_t id, std::int64_t ready_time) {
    model::Mem_req_buf_tag& ring = g->mem_req_buf[0];
    return push(ring.in_transit, ring.mem_top, read_record(cmd, id, ready_time));
  }
  model::Request2_tag& transit_write(std::int64_t id, std::int64_t ready_time) {
    model::Mem_req_write_buf_tag& ring = g->mem_req_write_buf[0];
    return push(ring.request, ring.top, write_record(id, ready_time));
  }
  // Appends to the read queue (the write queue) at its top.
  model::Request3_tag& queued_read(std::int64_t cmd, std::int64_t id, std::int64_t ready_time) {
    return push(g->mem_req[0].request, g->mem_req[0].top, read_record(cmd, id, ready_time));
  }
  model::Request2_tag& queued_write(std::int64_t id, std::int64_t ready_time) {
    return push(g->mem_req_write[0].request, g->mem_req_write[0].top, write_record(id, ready_time));
  }
  model::gpsctrlx* start_controller(std::int64_t cycle) { return start_at(cycle, m::manage_memory_requests_gpsctrlx); }
};

}  // namespace nest_test
