// The L2 side of an L1.5 castout: the receiver of the castout signals (a
// castin query goes to directory queue 1, castout data find their castin
// machine and go to cache-array queue 1 or, for a prefetched line, past the
// L2 to memory), the answers to the query and to the finished castin, and
// the release of a castin/castout machine.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/fb/fb_words.hpp"
#include "model/nest/l2/l2_queues.hpp"
#include "model/nest/memory/memory_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

// With 3, a `PF` of 3 still goes to the cache array and 4 is the first to bypass it.
constexpr std::int64_t kBypassedPrefetch = 3;      // a `PF` above this goes to memory
constexpr std::int64_t kCastoutsToMemory = 16;     // at most this many in flight
constexpr std::int64_t kQueryAnswerDelay = 10;
constexpr std::int64_t kBankMask = kFourThreads ? 3 : 7;

// Answers leave on odd cycles, while the L1.5 side sends its castout signals on even ones.
bool odd(std::int64_t t) { return t % 2 != 0; }

// Starts from the L1.5 machine's own request, then overwrites the words the signal carries. The
// caller must have range-checked the machine id, which indexes rc_L1_5 here.
void queue_castin_query(gps& g, const core& k) {
  Request_tag& q = append_to_dir_queue(g, kCastinQueryQueue, g.rc_L1_5[k.L1_5C_L2_rc_id]);
  q.cmd = 4;
  q.addr = k.L1_5C_L2_addr_low;
  q.Haddr = k.L1_5C_L2_addr_high;
  q.L1_5_rc_id = k.L1_5C_L2_rc_id;
  q.modified = k.L1_5C_L2_modified;
  // In a query the state word holds the L1.5 request's id; in a data signal it holds the castin
  // id.
  q.request_id = k.L1_5C_L2_state;
  q.line_state = k.L1_5C_L2_line_state;
  q.PF = k.L1_5C_L2_PF;
  q.cast_out = 0;
}

Task<> receive_castout_request(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const core& k = core_of(g);
  if (k.L1_5C_L2_cmd == 1) {
    if (k.L1_5C_L2_rc_id < 0 || k.L1_5C_L2_rc_id >= size_of(g.rc_L1_5)) co_await unhandled_value();
    queue_castin_query(g, k);
    co_return;
  }
  if (k.L1_5C_L2_cmd != 2) co_await unhandled_value();
  d.n = 0;
  d.x = -1;
  auto& machines = l2_machines(g);
  // The castin id names the machine, but only a cmd 4 entry counts; the scan ends at the first
  // match.
  for (std::int64_t m = 0; m < size_of(machines) && d.x < 0; ++m)
    if (machines[m].cmd == 4 && machines[m].request_id == k.L1_5C_L2_state) d.x = m;
  if (d.x < 0) {
    d.o = k.L1_5C_L2_state;
    co_await kernel::call<&stop_without_machine>(c.object, " ci cac couldnt find rc id %d t %f \n");
  }
  Request_tag& m = machines[d.x];
  if (m.addr != k.L1_5C_L2_addr_low || m.Haddr != k.L1_5C_L2_addr_high) {
    std::fprintf(stderr, " ci cant find rc addr - rc num %d addr %8x ci id %d t %f \n", w(d.x),
                 hex(k.L1_5C_L2_addr_low), w(k.L1_5C_L2_state), pass_time());
    co_await call(ids::look_at_rcs_gpsctrlx, c.object);
  }
  if (m.L1_5_rc_id != k.L1_5C_L2_rc_id) {
    std::fprintf(stderr, " ci cant find rc num addr %8x id %d t %f \n", hex(k.L1_5C_L2_addr_low),
                 w(k.L1_5C_L2_state), pass_time());
    co_await call(ids::look_at_rcs_gpsctrlx, c.object);
  }
  // These words must be set before the route is chosen: PF decides it, and both routes work from
  // this machine.
  m.modified = k.L1_5C_L2_modified;
  m.PF = k.L1_5C_L2_PF;
  m.l_flags = k.L1_5C_L2_l_flags;
  m.re_use = k.L1_5C_L2_re_use;
  m.line_state = k.L1_5C_L2_line_state;
  m.maintenance_start = now();
  // Four-thread builds never bypass. Otherwise the bank comes from the line address: 0x680 >> 7 is
  // 13, giving bank 5 under mask 7 and bank 1 under mask 3.
  if (!kFourThreads && m.PF > kBypassedPrefetch)
    co_await transfer(ids::bypass_L2_castout_to_mem_gpsctrlx, c.object);
  else
    append_to_cac_queue(g, kCacWrites, m).cac_bank = (m.addr >> 7) & kBankMask;
}

// Expects the L2 machine index in `x` and the slice in `n`, both left there by the receiver.
Task<> bypass_to_memory(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.x < 0 || d.x >= size_of(l2_machines(g))) co_await unhandled_value();
  const Request_tag& m = l2_machines(g)[d.x];
  d.o = m.request_id;
  L2_slice_tag& slice = g.L2_slice[d.n];
  auto room = [&slice] { return slice.castout_L2_num < kCastoutsToMemory; };
  if (!room()) co_await wait_until(room);
  // The castout sender set this to kNever to hold back later castout data; the current cycle ends
  // that hold.
  g.L1_5_bus_to_L2_busy = now();
  if (g.L2_castin_num != 1)
    stop(" bypass fail dcbz L2_castin_num %d id %d t %f \n", w(g.L2_castin_num), w(d.o), pass_time());
  g.L2_castin_num = 0;
  // No wait separates the room test from this increment, so this path cannot push the count past
  // 16.
  ++slice.castout_L2_num;
  d.c = kCastoutWrite;
  d.a = m.addr;
  d.d = m.dcbz;
  d.g = m.Haddr;  // the L4 castout lookup compares the high word
  spawn(ids::send_castout_to_mem_gpsctrlx, c.object);
  spawn(ids::rd_release_gpsctrlx, c.object);
  // From here `x` is the L1.5 machine, no longer the L2 one.
  d.x = m.L1_5_rc_id;
  spawn(ids::drop_L1_5_co_machine_gpsctrlx, c.object);
  // 2 selects a castout machine in drop_ci_co_machine, which also needs the address in `a` and the
  // request id in `o`, both set above.
  d.cc = 2;
  co_await call(ids::drop_ci_co_machine_gpsctrlx, c.object);
}

// The waiting query accepts valid 1 with its own machine id, then clears the latch. On a hit it
// drops the castout; on a miss it keeps the castin id for sending the data.
Task<> reply_to_query(Ctx c) {
  core& k = core_of(*c.self<gps>());
  const gpsctrlx& d = *c.data<gpsctrlx>();
  co_await wait_until(kQueryAnswerDelay, [&k] { return odd(now()) && k.L2_L1_5C_valid == 0; });
  k.L2_L1_5C_valid = 1;
  k.L2_L1_5C_rc_id = d.x;
  k.L2_L1_5C_hit = d.h;
  k.L2_L1_5C_ci_id = d.cc;
}

// Shares the latch with the query answer, so it also waits for valid 0. The value 2 keeps a
// waiting query from taking it as its own answer.
Task<> reply_to_castin_complete(Ctx c) {
  core& k = core_of(*c.self<gps>());
  auto free_answer = [&k] { return odd(now()) && k.L2_L1_5C_valid == 0; };
  if (!free_answer()) co_await wait_until(free_answer);
  k.L2_L1_5C_valid = 2;
  k.L2_L1_5C_rc_id = c.data<gpsctrlx>()->cc;
}

// Finds the machine by request id and kind within the interleave of address `a`. A second release
// of the same machine finds cmd 0 and ends in the stop below.
void drop_ci_co_machine(Ctx c) {
  gps& g = *c.self<gps>();
  const gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.cc < 0 || d.cc > 2) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  // 0 means a fill machine; 1 and 2 both mean a castout machine.
  const std::int64_t kind = d.cc == 0 ? kFillMachine : kCastoutMachine;
  const std::int64_t interleave = ci_co_interleave(d.a);
  for (Request_tag& m : g.L2_ci_co_mach[interleave]) {
    if (m.cmd == 0 || m.request_id != d.o || m.cast_out != kind) continue;
    m.cmd = 0;
    m.cast_out = kReleasedMachine;
    m.ready_time = now() + 2;
    L2_ci_co_mach_used_tag& used = g.L2_ci_co_mach_used[interleave];
    // Each kind has its own count per interleave, so the decrement must follow the kind that was
    // matched.
    --(kind == kCastoutMachine ? used.co : used.pf);
    return;
  }
  stop(" couldnt find ci_co id %d cc %d a %8x t %f \n", w(d.o), w(d.cc), hex(d.a), pass_time());
}

const bool defined =
    define_method<&receive_castout_request>(ids::seltra_receive_castout_request_Bren_gpsctrlx) &&
    define_method<&bypass_to_memory>(ids::bypass_L2_castout_to_mem_gpsctrlx) &&
    define_method<&reply_to_query>(ids::reply_to_castout_query_gpsctrlx) &&
    define_method<&reply_to_castin_complete>(ids::reply_to_castout_complete_gpsctrlx) &&
    define_method<&drop_ci_co_machine>(ids::drop_ci_co_machine_gpsctrlx);

}  // namespace
}  // namespace model::nest
