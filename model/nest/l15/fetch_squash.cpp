// Instruction fetches in the L1.5 directory stage: a request the fetch unit
// withdrew from its core queue leaves the stage without a trace, a passing
// fetch of a whole line queues a clone for the other half, and an
// instruction prefetch the fetch unit no longer waits for is cancelled at the
// level it has reached (still in the stage, or holding an L1.5 and an L2
// machine).
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/directory_stage.hpp"

namespace model::l15 {
namespace {

using namespace kernel;
namespace ids = methods::gps;

inline constexpr int kFetchClones = 10, kPrefetchClones = 12;  // core queues of the clones of commands 1 and 2
inline constexpr std::int64_t kHalfLine = 64;

bool check_ifu_squash(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  Request_tag& r = g->car34[0];
  d->i = r.ciu_queue;
  d->o = r.request_id;
  if (d->i < 0 || d->i >= kCoreQueues) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  const int j = queue_entry_of(*g, static_cast<int>(d->i), d->o);
  if (j >= 0) {
    d->j = j;
    return false;
  }
  if (r.state == 1) drop_planned_return(*g, r.request_id);
  r.cmd = 0;
  return true;
}

void propagate_clone(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  int queue = 0;
  switch (r.cmd) {
    case 1: queue = kFetchClones; break;
    case 2: queue = kPrefetchClones; break;
    default:
      kernel::fail_body(15, __LINE__);
      return;
  }
  Request_tag& clone = append_core_queue(*g, queue, r);
  const std::int64_t line = r.addr & ~std::int64_t{0x7f};
  clone.partial_hit = 0;
  clone.addr = (r.addr & kHalfLine) == 0 ? line + kHalfLine : line;
  clone.clone = 1;
  clone.request_id = g->gps_scroll_id++;
  d->o = clone.request_id;
}

// The fetch words of a request for the fetch unit: its tag, thread, command
// and id.
void take_fetch_words(gpsctrlx& d, const Request_tag& r) {
  d.cc = r.itag;
  d.g = r.thread_id;
  d.c = r.cmd;
  d.o = r.request_id;
}

// Calls a method of the fetch unit of thread `g` of the context; its result.
Task<std::int64_t> ask_fetch_unit(Ctx c, MethodId id) {
  auto* g = c.self<gps>();
  const std::int64_t t = c.data<gpsctrlx>()->g;
  if (t < 0 || t >= nest::size_of(g->traces) || g->traces[t].ifu.addr == nullptr) co_await unhandled_value();
  co_return co_await call(id, g->traces[t].ifu);
}

// The fetch unit dropped the request: its fetch tag is free.
Task<> drop_fetch(Ctx c) {
  auto* g = c.self<gps>();
  co_await kernel::call<&ask_fetch_unit>(c.object, methods::ifetch_unit::drop_gps_request_gpsctrlx);
  const std::int64_t tag = c.data<gpsctrlx>()->cc;
  if (tag < 0 || tag >= nest::size_of(g->ifetch_itag)) co_await unhandled_value();
  g->ifetch_itag[tag].used = 0;
}

// The L1.5 machine of request `o` at level 1; it must be there.
Task<std::int64_t> level1_machine(Ctx c, const char* message) {
  auto* g = c.self<gps>();
  const std::int64_t id = c.data<gpsctrlx>()->o;
  const int m = rc_machine_of(*g, id);
  if (m >= 0) co_return m;
  co_await call(ids::look_at_L1_5_rcs_gpsctrlx, c.object);
  nest::stop(message, nest::w(id), pass_time());
}

// The fetch unit's answer: 1 when it no longer waits for the request.
Task<std::int64_t> check_cancel_ifu_request(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  switch (d->s) {
    case 0: take_fetch_words(*d, g->car34[0]); break;
    case 1: {
      const std::int64_t m =
          co_await kernel::call<&level1_machine>(c.object, " check_cancel_ifu_request disappeared id %d t %f \n");
      take_fetch_words(*d, g->rc_L1_5[m]);
      break;
    }
    default: co_await unhandled_value();
  }
  co_return co_await kernel::call<&ask_fetch_unit>(c.object, methods::ifetch_unit::check_gps_request_gpsctrlx);
}

// Level 0: the request leaves its core queue; the fetch unit drops it, or
// only its half of a cloned line, whose other half is still queued.
Task<> cancel_in_stage(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Request_tag& r = g->car34[0];
  co_await kernel::call<&leave_own_queue>(c.object);
  take_fetch_words(*d, r);
  if (r.clone == 0) {
    co_await kernel::call<&drop_fetch>(c.object);
    co_return;
  }
  d->a = r.addr;
  co_await kernel::call<&ask_fetch_unit>(c.object, methods::ifetch_unit::drop_partial_gps_request_gpsctrlx);
  if (r.clone == 2) co_await call(ids::propagate_clone_gpsctrlx, c.object);
}

// Level 1: the L2 machine is released, the fetch dropped, and the L1.5
// machine freed once it owns no castout.
Task<> cancel_in_machines(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const std::int64_t id = d->o;
  const std::int64_t l2 = nest::machine_with_id(nest::l2_machines(*g), id);
  if (l2 < 0)
    co_await kernel::call<&nest::stop_without_machine>(c.object, " cancel_ifu_request couldnt find L2 rc id %d t %f \n");
  d->n = 0;
  d->x = l2;
  co_await call(ids::rc_release_gpsctrlx, c.object);
  d->o = id;
  const std::int64_t m =
      co_await kernel::call<&level1_machine>(c.object, " cancel_ifu_request L1 rc disappeared id %d t %f \n");
  take_fetch_words(*d, g->rc_L1_5[m]);
  co_await kernel::call<&drop_fetch>(c.object);
  if (g->rc_L1_5[m].cast_out != 0) co_await wait_until([g, m] { return g->rc_L1_5[m].cast_out == 0; });
  Request_tag& rc = g->rc_L1_5[m];
  if (rc.op_count == 0)
    std::fprintf(stderr, " ALREADY 0 cancelled ifu request %d cmd %d rc %d tr %d level %d itag %d  t %f \n",
                 nest::w(id), nest::w(rc.cmd), nest::w(m), nest::w(rc.thread_id), nest::w(d->s), nest::w(rc.itag),
                 pass_time());
  rc.op_count = 1;
  d->o = id;
  co_await call(ids::decrement_rc_op_count_gpsctrlx, c.object);
}

Task<> cancel_ifu_request(Ctx c) {
  switch (c.data<gpsctrlx>()->s) {
    case 0: co_await kernel::call<&cancel_in_stage>(c.object); break;
    case 1: co_await kernel::call<&cancel_in_machines>(c.object); break;
    default: co_await unhandled_value();
  }
}

const bool defined = define_method<&check_ifu_squash>(ids::check_ifu_squash_gpsctrlx) &&
                     define_method<&propagate_clone>(ids::propagate_clone_gpsctrlx) &&
                     define_method<&check_cancel_ifu_request>(ids::check_cancel_ifu_request_gpsctrlx) &&
                     define_method<&cancel_ifu_request>(ids::cancel_ifu_request_gpsctrlx);

}  // namespace
}  // namespace model::l15
