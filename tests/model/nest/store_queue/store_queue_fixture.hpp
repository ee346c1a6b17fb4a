// The store-queue tests: stores sent through the nest's store port in chosen
// cycles, on the nest after its real set-up, and the entries they land in.
#pragma once

#include <cstdint>

#include "model/nest/store_queue/store_queue.hpp"
#include "tests/model/nest/driver_steps.hpp"

namespace nest_test {

using model::l15::kFourThreads;
using model::l15::kStoreQueue;

// A store as the port carries it: its command, first byte, length, thread
// and group id from the CIU (0: a new id from the nest's counter).
struct Store {
  std::int64_t cmd = 4;
  std::int64_t addr = 0x1000;
  std::int64_t bytes = 8;
  std::int64_t thread = 0;
  std::int64_t from_ciu = 0;
};

class StoreQueueTest : public DriverStepTest {
 protected:
  // The store reaches the port in cycle t and the store queue takes it; its
  // instruction id is 500 + t.
  void arrive(Cycle t, Store s) {
    run_at(t, {model::methods::gps::receive_store_gpsctrlx}, [this, s, t] {
      model::L1_5_store_req_tag& p = k->L1_5_store_req;
      p = {};
      p.cmd = s.cmd;
      p.addr = s.addr;
      p.Haddr = 1;
      p.iid = 500 + static_cast<std::int64_t>(t);
      p.thread_id = s.thread;
      p.core_id = 0x7000 + s.addr;
      p.addr_end = s.addr + s.bytes - 1;
      p.from_ciu = s.from_ciu;
    });
  }
  Request_tag& entry(int e) { return g->L1_5_store_q[e]; }
  // The in-use entry a store at `addr` opened (first in index order); -1 when
  // none.
  int entry_at(std::int64_t addr, std::int64_t thread = 0) {
    for (int e = 0; e < kStoreQueue; ++e)
      if (entry(e).cmd != 0 && entry(e).addr == addr && entry(e).thread_id == thread) return e;
    return -1;
  }
  int in_use() {
    int n = 0;
    for (const Request_tag& e : g->L1_5_store_q) n += e.cmd != 0 ? 1 : 0;
    return n;
  }
  // Frees every entry and the release counts between the rows of a table.
  void empty() {
    for (Request_tag& e : g->L1_5_store_q) {
      e.cmd = 0;
      for (model::Ok_tag& sector : e.sector) sector.ok = 0;
    }
    g->L1_5_store_q_reld = g->L1_5_store_q_reld_o = g->L1_5_store_q_reld_e = 0;
  }
  void clear_map(int e) {
    for (model::Byte_tag& b : g->L1_5_store_q_map[e]) b.byte = 0;
  }
  std::int64_t power(int k) const { return out->POWER_GPS[k].count; }
};

}  // namespace nest_test
