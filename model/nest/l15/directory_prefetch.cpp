// L2 prefetch requests (command 5) in the L1.5 directory stage: a prefetch of
// a line that is not in the L1.5 and collides with no work in flight goes to
// the L2 over the L1.5-to-L2 signals; any other is dropped and gives its
// store-prefetch machine back.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/directory_stage.hpp"

namespace model::l15 {

using namespace kernel;

Task<> directory_stage_prefetch(Ctx c) {
  auto* g = c.self<gps>();
  Request_tag& r = g->car34[0];
  const bool store_prefetch = r.sub_cmd == 4;
  if (r.L3_far == 0 && !store_prefetch) {
    co_await call(methods::gps::record_dispatch_times_gpsctrlx, c.object);
    co_await kernel::call<&leave_own_queue>(c.object);
  }
  g->dispatch_pass = 1;
  switch (r.state) {
    case 1:
      g->dispatch_pass = 0;
      if (!store_prefetch) ++stat_of(*g).OC_to_nest[r.thread_id][2][2].count;
      break;
    case 2:
      if (co_await test(methods::gps::prefetch_addr_compare_gpsctrlx, c.object)) g->dispatch_pass = 0;
      break;
    default: co_await fail(15, here());
  }
  switch (g->dispatch_pass) {
    case 1:
      signal_l2(*g, r,
                {.valid = 1, .cmd = 5, .rc_id = r.get_rc, .cancel = 0, .stq_id = r.stq_id, .PF = r.sub_cmd, .dcbz = 0});
      if (store_prefetch && r.stq_id == 0)
        nest::stop(" store L2 prefetch without stq id %d t %f \n", static_cast<int>(r.request_id), pass_time());
      if (!store_prefetch && r.stq_id != 0)
        nest::stop(" non-store L2 prefetch with stq id %d t %f \n", static_cast<int>(r.request_id), pass_time());
      break;
    case 0:
      if (r.get_rc < 0 || r.get_rc >= kPrefetchMachines) co_await fail(15, here());
      g->pf2[r.get_rc].cmd = 0;
      ++(interleave(r.addr) == 1 ? g->pf2_num_o : g->pf2_num_e);
      ++g->pf2_num;
      break;
    default: co_await fail(15, here());
  }
  r.cmd = 0;
}

}  // namespace model::l15
