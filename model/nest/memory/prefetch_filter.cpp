// The memory-side prefetch filters of the read intake: a memory-side (type A)
// L2 prefetch that arrives while more than 16 requests keep memory busy is
// dropped and its L2 read/claim machine released; the instruction-prefetch
// filter and the demand-priority search of the same family, which nothing
// calls.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/memory/memory_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kBusyLimitTypeA = 16;
constexpr std::int64_t kBusyLimitIfetch = 32;

// Takes the in-transit read at `mem_bottom` into the context: `g` its
// position, `c` and `s` its command and sub-command.
const Request3_tag& arriving_read(gps& g, gpsctrlx& d) {
  d.g = g.mem_req_buf[0].mem_bottom;
  const Request3_tag& e = g.mem_req_buf[0].in_transit[d.g];
  d.c = e.cmd;
  d.s = e.sub_cmd;
  return e;
}

bool test_type_A(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request3_tag& e = arriving_read(g, d);
  if (e.cmd != 5 || e.sub_cmd != 1) return false;
  d.o = e.request_id;
  d.core = e.other_core;
  d.a = busy_reads(g.mem_req[0]) + g.mem_request[0].write;
  if (d.a <= kBusyLimitTypeA) return false;
  d.o = e.request_id;
  d.h = e.other_core;
  d.x = e.addr;
  run_now<ids::drop_type_A_gpsctrlx>(c.object);
  if (kernel::failed()) return false;
  return true;
}

void drop_type_A(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.h != 0) return;  // the other-core path holds nothing here
  ++g.pf2_num;
  if ((d.x & 0x80) == 0)
    ++g.pf2_num_e;
  else
    ++g.pf2_num_o;
  d.n = 0;
  const std::int64_t k = machine_with_id(l2_machines(g), d.o);
  if (k < 0) {
    stop_without_machine(c, " 33couldnt find rc id %d t %f \n");
    return;
  }
  const std::int64_t i = d.i;
  const std::int64_t position = d.g;
  d.x = k;
  run_now<ids::rc_release_gpsctrlx>(c.object);
  if (kernel::failed()) return;
  d.i = i;
  d.g = position;
}

Task<bool> test_ifu_prefetch(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  const Request3_tag& e = arriving_read(g, d);
  if (e.cmd >= 3 || e.sub_cmd != 3) co_return false;
  d.s = 1;
  d.o = e.request_id;
  d.core = e.other_core;
  const bool own = d.core == 0;
  if (own) {
    // The cancel check leaves the fetch machine's command in c, which picks
    // the statistics row of every outcome below: 1 or 2, or no row.
    const bool may_cancel = co_await test(ids::check_cancel_ifu_request_gpsctrlx, c.object);
    if (d.c != 1 && d.c != 2) co_await unhandled_value();
    if (!may_cancel) {
      ++st.spec_ifetch[d.c - 1][2][0].count;
      co_return false;
    }
  }
  d.a = busy_reads(g.mem_req[0]);
  if (d.a > kBusyLimitIfetch) {
    if (own) {
      d.s = 1;
      spawn(ids::cancel_ifu_request_gpsctrlx, c.object);
      ++st.spec_ifetch[d.c - 1][2][1].count;
    }
    co_return true;
  }
  if (own) ++st.spec_ifetch[d.c - 1][2][2].count;
  co_return false;
}

void examine_type_A(Ctx) {}

// The oldest demand read (command 1 or 3) that may start, as `x`.
bool search_mem_pri(Ctx c) {
  const gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  const Mem_req_tag& q = g.mem_req[0];
  d.x = q.bottom;
  do {
    const Request3_tag& e = q.request[d.x];
    if ((e.cmd == 1 || e.cmd == 3) && (g.chiplet_bw_on == 0 || t >= g.chiplet_rd_bus[e.other_core].ready_time))
      return true;
    d.x = ring_next(d.x, kReadQueueSize);
  } while (d.x != q.top);
  return false;
}

const bool defined = define_method<&test_type_A>(ids::test_type_A_gpsctrlx) &&
                     define_method<&drop_type_A>(ids::drop_type_A_gpsctrlx) &&
                     define_method<&test_ifu_prefetch>(ids::test_ifu_prefetch_gpsctrlx) &&
                     define_method<&examine_type_A>(ids::examine_type_A_gpsctrlx) &&
                     define_method<&search_mem_pri>(ids::search_mem_pri_gpsctrlx);

}  // namespace
}  // namespace model::nest
