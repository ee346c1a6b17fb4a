// Helpers of the memory tests: entries of the in-transit rings and of the
// memory controller's read and write queues.
#pragma once

#include <cstdint>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {

class MemoryTest : public NestTest {
 protected:
  static constexpr std::int64_t kReadQueue = CORVANE_THREADS == 4 ? 140 : 4096;

  model::Request3_tag& transit_read(std::int64_t cmd, std::int64_t id, std::int64_t ready_time) {
    model::Mem_req_buf_tag& ring = g->mem_req_buf[0];
    model::Request3_tag& r = ring.in_transit[ring.mem_top];
    ring.mem_top = (ring.mem_top + 1) % 2048;
    r = {cmd, ready_time, 0x2000 + id * 128, 3, 4, 5, id, 6, 0, 0, 8, 4, 1};
    return r;
  }
  model::Request2_tag& transit_write(std::int64_t id, std::int64_t ready_time) {
    model::Mem_req_write_buf_tag& ring = g->mem_req_write_buf[0];
    model::Request2_tag& w = ring.request[ring.top];
    ring.top = (ring.top + 1) % 2048;
    w = {1, ready_time, 0x8000 + id * 128, 1, id, 0, 0, 4};
    return w;
  }
  // Appends to the read queue (the write queue) at its top.
  model::Request3_tag& queued_read(std::int64_t cmd, std::int64_t id, std::int64_t ready_time) {
    model::Mem_req_tag& q = g->mem_req[0];
    model::Request3_tag& r = q.request[q.top];
    q.top = (q.top + 1) % kReadQueue;
    r = {cmd, ready_time, 0x2000 + id * 128, 3, 4, 5, id, 6, 0, 0, 8, 4, 1};
    return r;
  }
  model::Request2_tag& queued_write(std::int64_t id, std::int64_t ready_time) {
    model::Mem_req_write_tag& q = g->mem_req_write[0];
    model::Request2_tag& w = q.request[q.top];
    q.top = (q.top + 1) % 140;
    w = {1, ready_time, 0x8000 + id * 128, 1, id, 0, 0, 4};
    return w;
  }
  model::gpsctrlx* start_controller(std::int64_t cycle) { return start_at(cycle, m::manage_memory_requests_gpsctrlx); }
};

}  // namespace nest_test
