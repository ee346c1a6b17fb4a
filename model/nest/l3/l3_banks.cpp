// The L3 banks: one agent that, on every even cycle, gives both slices a bank
// step (the slice that goes first alternates): a bank read that starts the
// transfer to the L2 over the one L3-to-L2 bus, or the head of the bank
// castout queue (an install that writes the directory entry, or a victim
// castout handed to memory); every fourth cycle one command moves from the
// slice's command queue into its bank queues.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "model/nest/l3/l3_words.hpp"
#include "model/nest/memory/memory_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kFromL3 = 4;    // data source of the beats
constexpr std::int64_t kBankBusy = 4;  // an access keeps its bank busy through t + 4

// The bank step and its tests, which the banks agent and the step run as
// functions.
void manage_L3_bank_requests(Ctx c);
bool test_read_from_B3(Ctx c);
bool test_castout_to_B3(Ctx c);
void move_L3_commands(Ctx c);

// Whether the bank step's tests and command move are the built bodies, and
// not stand-ins a test put in their places.
bool bank_tests_stand_built() {
  return stands_built<ids::test_read_from_B3_gpsctrlx, &test_read_from_B3>() &&
         stands_built<ids::test_castout_to_B3_gpsctrlx, &test_castout_to_B3>() &&
         stands_built<ids::move_L3_commands_gpsctrlx, &move_L3_commands>();
}

Task<> manage_L3_banks(Ctx c) {
  gpsctrlx& d = *c.data<gpsctrlx>();
  for (;;) {
    // To the next even cycle: the wait of one cycle or two is what a test
    // of the cycle's parity, retried each cycle, would wait.
    co_await wait_for(now() % 2 == 0 ? 2 : 1);
    for (std::int64_t served = 0; served < 2; ++served) {
      d.cc = served;
      d.n = served == 0 ? d.slice_ctrl : 1 - d.slice_ctrl;
      co_await call_built<ids::manage_L3_bank_requests_gpsctrlx, &manage_L3_bank_requests>(c, c.object);
    }
    d.slice_ctrl = 1 - d.slice_ctrl;
  }
}

void manage_L3_bank_requests(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  L3_slice_tag& s = g.L3_slice[d.n];
  d.a = 0;
  d.b = 0;
  // A slice with no bank read, no bank castout and no command to move this
  // cycle: both tests would answer no at once, the read test leaving its
  // index at 0.
  if (s.read_B3_num <= 0 && s.castout_B3_num == 0 && (t % 4 != 0 || s.command_L3_num == 0) &&
      bank_tests_stand_built()) {
    d.i = 0;
    return;
  }
  bool read = false;
  bool castout = false;
  if (t % 8 == 0) {
    castout = test_built_here<ids::test_castout_to_B3_gpsctrlx, &test_castout_to_B3>(c, c.object);
    if (!castout) read = test_built_here<ids::test_read_from_B3_gpsctrlx, &test_read_from_B3>(c, c.object);
  } else {
    read = test_built_here<ids::test_read_from_B3_gpsctrlx, &test_read_from_B3>(c, c.object);
    if (!read) castout = test_built_here<ids::test_castout_to_B3_gpsctrlx, &test_castout_to_B3>(c, c.object);
  }
  if (read) {
    ++stat_of(g).RUVAN_GPS_REJ[s.read_B3[d.i].cmd == 4 ? 1 : 0][4].count;
    remove_entry(s.read_B3, s.read_B3_num, d.i, "read_B3");
  }
  if (castout) remove_entry(s.castout_B3, s.castout_B3_num, 0, "castout_B3");
  if (t % 4 == 0) run_built_here<ids::move_L3_commands_gpsctrlx, &move_L3_commands>(c);
}

bool test_read_from_B3(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  L3_slice_tag& s = g.L3_slice[d.n];
  d.a = 0;
  for (d.i = 0; d.i < s.read_B3_num; ++d.i) {
    const Request_tag& e = s.read_B3[d.i];
    if (g.one_L3_bus_to_L2 != 0) {
      d.o = e.request_id;
      return false;  // no read starts while the bus is taken, in either slice
    }
    Bbusy_time_tag& bank = g.L3_bank[l3_bank(e.addr)];
    if (e.ready_time > t || bank.bbusy_time >= t) continue;
    bank.bbusy_time = t + kBankBusy;
    g.one_L3_bus_to_L2 = 1;
    hand_on_request(d, e);
    d.from = kFromL3;
    ++stat_of(g).RUVAN_GPS_MISC[3].count;
    spawn(e.other_core == 0 ? ids::send_beats_to_L2_gpsctrlx : ids::send_beats_to_OC_L2_gpsctrlx, c.object);
    --g.L3_dir_fetch[l3_class(e.addr)].bbusy;  // the class no longer waits for this hit
    d.a = 1;
    return true;
  }
  return false;
}

// Writes the installed line into the directory way its command names, gives
// back its install machine and wakes the castouts that waited for one.
void install(gps& g, L3_slice_tag& s, const Request_tag& e, std::int64_t t) {
  ++stat_of(g).RUVAN_GPS_MISC[4].count;
  L3_dir_tag& way = g.L3_dir[l3_class(e.addr)][e.replace];
  way.addrx = l3_tag(e.addr);
  way.Haddrx = e.Haddr;
  way.tstamp = t;
  way.sector[0].valid = e.cast_out == kNoLineCastout ? 0 : 1;
  way.sector[0].modified = e.modified;
  way.sector[0].l_flags = e.l_flags;
  way.sector[0].re_use = e.re_use;
  way.sector[0].line_state = e.line_state;
  if (s.ci3_machines == 0) {
    std::fprintf(stderr, " castout into L3 c13 == 0 req_id %d t %f \n", w(e.request_id), pass_time());
    stop();
  }
  --s.ci3_machines;
  for (std::int64_t k = 0; k < s.castout_L3_num; ++k)
    if (s.castout_L3[k].state == kWaitsForInstall) s.castout_L3[k].state = kEligible;
}

bool test_castout_to_B3(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  L3_slice_tag& s = g.L3_slice[d.n];
  if (s.castout_B3_num == 0) return false;
  const Request_tag& e = s.castout_B3[0];
  if (t < e.ready_time) return false;
  Bbusy_time_tag& bank = g.L3_bank[l3_bank(e.addr)];
  if (bank.bbusy_time >= t) return false;
  bank.bbusy_time = t + kBankBusy;
  if (e.cmd == kVictimCastout) {
    d.c = kL3VictimWrite;
    d.d = 0;
    d.a = e.addr;
    d.g = e.Haddr;  // the L4 castout lookup compares the high word
    spawn(ids::send_castout_to_mem_gpsctrlx, c.object);
  } else if (e.cmd == kInstall) {
    install(g, s, e, t);
  } else {
    std::fprintf(stderr, " FAILEDcastout cmd %d req %d iid %d addr %8x Haddr %8x totcast %d t %f \n", w(e.cmd),
                 w(e.request_id), w(e.iid), hex(e.addr), hex(e.Haddr), w(s.castout_L3_num), pass_time());
    stop();
  }
  d.b = 1;
  return true;
}

void move_L3_commands(Ctx c) {
  L3_slice_tag& s = c.self<gps>()->L3_slice[c.data<gpsctrlx>()->n];
  if (s.command_L3_num == 0 || s.command[0].ready_time > now()) return;
  const Request_tag& head = s.command[0];
  const bool moved = head.cmd == kInstall || head.cmd == kVictimCastout
                         ? append_entry(s.castout_B3, s.castout_B3_num, head)
                         : append_entry(s.read_B3, s.read_B3_num, head);
  if (moved) remove_entry(s.command, s.command_L3_num, 0, "the L3 command queue");
}

const bool defined = define_method<&manage_L3_banks>(ids::manage_L3_banks_gpsctrlx) &&
                     define_method<&manage_L3_bank_requests>(ids::manage_L3_bank_requests_gpsctrlx) &&
                     define_method<&test_read_from_B3>(ids::test_read_from_B3_gpsctrlx) &&
                     define_method<&test_castout_to_B3>(ids::test_castout_to_B3_gpsctrlx) &&
                     define_method<&move_L3_commands>(ids::move_L3_commands_gpsctrlx);

}  // namespace
}  // namespace model::nest
