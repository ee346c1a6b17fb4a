// The directory write of an operation that has started in the L2 arrays: it
// enters the directory pipeline through directory queue 8, and its machine
// waits for it to pass (the directory read of the write releases it).
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/array_side.hpp"
#include "model/nest/l2/dir_write_waiters.hpp"
#include "model/nest/l2/l2_queues.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;

constexpr std::int64_t kWriteDelay = 4;          // the write may leave queue 8 after this many cycles

void put_on_dir_write_q(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& op = g.L2_cac_test[0];
  d.j = kWriteTransitQueue;
  d.k = g.L2_dir_queue[kWriteTransitQueue].request_num;
  append_to_dir_queue(g, kWriteTransitQueue, op).ready_time = now() + kWriteDelay;
  d.o = op.request_id;
  d.h = op.cmd;
  d.n = 0;
  const std::int64_t x = machine_of_operation(g, d.h, d.o);
  if (x < 0) return;  // the write is queued all the same
  Request_tag& machine = l2_machines(g)[x];
  machine.state = DirWriteWaiters::kState;  // until then
  DirWriteWaiters::mark(g, x);
  machine.location = 0;
}

const bool defined = define_method<&put_on_dir_write_q>(methods::gps::put_on_dir_write_q_gpsctrlx);

}  // namespace

kernel::Task<> release_after_update(kernel::Ctx c) {
  if constexpr (kFourThreads)
    spawn(methods::gps::rd_release_gpsctrlx, c.object);
  else
    co_await call(methods::gps::put_on_dir_write_q_gpsctrlx, c.object);
}

}  // namespace model::nest
