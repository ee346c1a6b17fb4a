// Helpers of the L3 tests: entries of a slice's queues, ways of the L3
// directory and the L2 read/claim machine of a request.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/nest/l3/directory_sleep.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {

class L3Test : public NestTest {
 protected:
  static constexpr std::int64_t klass(std::int64_t addr) { return (addr >> 7) & 0xfff; }
  static constexpr std::int64_t tag(std::int64_t addr) { return (addr >> 7) & 0x1ffffff; }

  model::L3_slice_tag& slice(int n) { return g->L3_slice[n]; }

  // Appends a request to a slice queue with `count` entries; as the model's
  // writers of the queues do, it wakes the sleeping directories.
  template <std::size_t N>
  model::Request_tag& append(model::Request_tag (&queue)[N], std::int64_t& count, std::int64_t cmd,
                             std::int64_t addr, std::int64_t id) {
    model::nest::wake_l3_directories();
    model::Request_tag& r = queue[count++];
    r = {};
    r.cmd = cmd;
    r.addr = addr;
    r.Haddr = 0x3;
    r.request_id = id;
    return r;
  }
  model::Request_tag& read(int n, std::int64_t cmd, std::int64_t addr, std::int64_t id) {
    return append(slice(n).read_L3, slice(n).read_L3_num, cmd, addr, id);
  }
  model::Request_tag& castout(int n, std::int64_t addr, std::int64_t id) {
    return append(slice(n).castout_L3, slice(n).castout_L3_num, 6, addr, id);
  }

  // Puts the line of `addr` into way w of its class.
  model::L3_dir_tag& line(std::int64_t addr, int w, std::int64_t modified = 0) {
    model::L3_dir_tag& way = g->L3_dir[klass(addr)][w];
    way.addrx = tag(addr);
    way.Haddrx = 0x3;
    way.sector[0].valid = 1;
    way.sector[0].modified = modified;
    way.sector[0].l_flags = 0x11;
    way.sector[0].re_use = 2;
    way.sector[0].line_state = 7;
    return way;
  }

  // The L2 read/claim machine h serving request `id`.
  model::Request_tag& machine(int h, std::int64_t id, std::int64_t cmd, std::int64_t ciu_queue = 1) {
    model::Request_tag& rc = g->L2_slice[0].rc[h];
    rc.cmd = cmd;
    rc.request_id = id;
    rc.ciu_queue = ciu_queue;
    rc.lmqid = 9;
    return rc;
  }

  std::int64_t on_slice(std::int64_t t, model::MethodId id, int n) {
    return call_at(t, id, [n](model::gpsctrlx& d) { d.n = n; });
  }
};

}  // namespace nest_test
