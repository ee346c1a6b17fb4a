// The fixture of the L2 directory read tests: a request in a read slot, a
// line in the directory, a busy machine, and the read called directly or
// through the directory dispatch. The methods of the array side, the castin
// machines and the L2 prefetch machines that the read starts are recording
// stand-ins, as is the report to the L1 data cache.
#pragma once

#include <cstdint>

#include "model/nest/l2/dir_lookup.hpp"
#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {

constexpr bool kFour = CORVANE_THREADS == 4;
constexpr std::int64_t kMachines = kFour ? 40 : 80;

constexpr std::int64_t kLine = 0x00345680;  // address bits 20 to 29 not all 0
// Other lines of kLine's class: address bits 10 to 12 and 20 to 22 flip
// together (four threads: bits above 18).
constexpr std::int64_t mate(std::int64_t k) { return kFour ? kLine + (k << 19) : kLine ^ (k << 20) ^ (k << 10); }

inline const bool read_stand_ins =
    stand_ins_for<m::rd_release_gpsctrlx, m::drop_pf2_machine_gpsctrlx, m::put_on_dir_write_q_gpsctrlx,
                  m::reply_to_castout_query_gpsctrlx, m::drop_ci_co_machine_gpsctrlx,
                  m::update_L2_util_stat_gpsctrlx>() &&
    stand_in_for<model::methods::L1Dcache::report_L1_5_lmq_gpsctrlx>();

class DirRead : public NestTest {
 protected:
  void SetUp() override {
    NestTest::SetUp();
    for (auto& e : g->reload_bus_req) e.use = 0;
    g->reload_bus_req[3].use = 1;  // reports come 6 cycles later
  }
  static std::int64_t cg_of(std::int64_t addr, std::int64_t haddr = 0) {
    return model::nest::dir_class_of(addr, haddr);
  }
  model::Request_tag& request(int slot, std::int64_t cmd, std::int64_t addr, std::int64_t id = 70) {
    model::Request_tag& r = g->L2_dir_read[slot];
    r = {};
    r.cmd = cmd;
    r.addr = addr;
    r.Haddr = 2;
    r.request_id = id;
    r.L1_5_rc_id = 6;
    r.thread_id = 1;
    r.lmqid = 9;
    r.location = 0;
    return r;
  }
  model::L2_dir_tag& hold(std::int64_t addr, int way, std::int64_t line_state = 5) {
    model::L2_dir_tag& e = g->L2_dir[cg_of(addr, 2)][way];
    e.valid = 1;
    e.addrx = addr;
    e.Haddrx = 2;
    e.line_state = line_state;
    return e;
  }
  model::Request_tag& busy(int x, std::int64_t cmd, std::int64_t addr, std::int64_t id = 40) {
    model::Request_tag& mach = g->L2_slice[0].rc[x];
    mach.cmd = cmd;
    mach.addr = addr;
    mach.Haddr = 2;
    mach.request_id = id;
    mach.hashed_cg = cg_of(addr, 2);
    return mach;
  }
  std::int64_t read(std::int64_t t, int slot = 0) {
    return call_at(t, m::L2_read_dir_gpsctrlx, [slot](model::gpsctrlx& d) { d.i = slot; });
  }
  model::Request_tag& machine(int x) { return g->L2_slice[0].rc[x]; }
  const StandIn& report() { return stand_in(model::methods::L1Dcache::report_L1_5_lmq_gpsctrlx); }
};

}  // namespace nest_test
