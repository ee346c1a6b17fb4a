// The thread's EAT count: after a flush the entries of the flushed groups are
// released, then the entries in use are counted every cycle (kept between
// walks: EatCount).
#include "kernel/agents.hpp"
#include "kernel/method.hpp"
#include "model/front/fetch/eat.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/fetch_callees.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

}  // namespace

void Bren_eat_update(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  Thread_complete_tag& table = u.cmpl->complete[u.t];
  const std::int64_t now = fetch::now();

  // The entries of flushed groups are free from the next cycle on: they still
  // count in this one.
  std::int64_t flushed = 0;
  const bool flush = ifu.fetch_state == 3 || ifu.fetch_state == 6 || (ifu.fetch_state == 4 && u.flush_live());
  if (flush) {
    const auto first_flushed = static_cast<std::uint64_t>(u.cmpl->flush[u.t].id + 1);
    for (Eat_tag& e : table.eat)
      if (e.iid != 0 && static_cast<std::uint64_t>(e.iid_op) >= first_flushed) {
        e.iid = 0;
        e.rel_t = now;
        EatCount::wrote(u.t);
        flushed += e.acq_t <= now;
      }
  }
  ifu.ifu_eat_count = EatCount::in_use(ifu, table, now) + flushed;
  // A consistency stop: the count cannot pass the table's size.
  if (ifu.ifu_eat_count > kEat) {
    run_now<methods::ifetch_unit::look_at_eats_ctrl>(c.object);
    if (kernel::failed()) return;
    run_now<methods::ifetch_unit::look_at_ifu_clb_ctrl>(c.object);
    if (kernel::failed()) return;
    ifu.ifu_eat_count = kEat;
    java_exit(pass_time());
  }
}

namespace {

const bool defined = define_method<&Bren_eat_update>(methods::ifetch_unit::Bren_eat_update_ctrl);

}  // namespace
}  // namespace model
