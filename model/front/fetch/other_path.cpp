// Fetch control of a second fetch path: resetting the thread's branch queue
// and redirecting fetch to the second path, giving the queue's credits back,
// and cancelling second-path control after a flush. No agent of the running
// model starts them.
#include "kernel/method.hpp"
#include "model/front/branch/biq_busy.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

constexpr std::int64_t kNoBranchId = 800000001;

// Frees the entries first, then restarts the branch numbering: the next tag handed out is 1, the
// resolved tag is 0, and entry 0 carries an id that marks it as no branch.
void reset_branch_queue(ifetch_unit& ifu) {
  branch::free_all_biq_entries(ifu);
  ifu.alloc_btag = 1;
  ifu.number_br_link_ctr = 0;
  ifu.number_br_and_link = 0;
  ifu.resolve_btag = 0;
  ifu.BIQ[0].id = kNoBranchId;
}

// Clearing the flush id here also makes check_control_ifetch_flush return at once for this thread
// until a new flush is recorded.
void initialize_other_path(Ctx c) {
  Unit u(c.object);
  u.ifu->fetch_state = 3;
  u.ifu->pending_BHT_redirect = 0;
  u.cmpl->flush[u.t].id = 0;
  u.cmpl->flush[u.t].on = 0;
  u.ifu->resolve_addr = u.map->control_ifetcher[u.t].addr;
  reset_branch_queue(*u.ifu);
  u.map->control_ifetcher[u.t].go = 2;
}

void terminate_other_path(Ctx c) {
  Unit u(c.object);
  u.ifu->fetch_state = 3;
  u.st->decoder[u.t].milli = 0;
  u.ifu->resolve_addr = 0;
  // The walk reads the used flags, so it must run before reset_branch_queue frees the entries. A
  // used entry gives back one credit of the total (index 4) and, with confidence 0 to 3, one of
  // its own class: confidences 2 and 7 lower index 2 by one and index 4 by two.
  for (const My_BIQ_tag& e : u.ifu->BIQ) {
    if (e.used == 0) continue;
    if (e.br_confidence >= 0 && e.br_confidence <= 3) --u.bru->shared_biqs[e.br_confidence].count;
    --u.bru->shared_biqs[4].count;
  }
  reset_branch_queue(*u.ifu);
}

void check_control_ifetch_flush(Ctx c) {
  Unit u(c.object);
  const std::int64_t flush_id = u.cmpl->flush[u.t].id;
  if (flush_id == 0) return;
  Control_ifetcher_tag* control = u.map->control_ifetcher;
  // A thread other than 0 touches only its own control entry, and leaves even that alone while it
  // is the predicted trace. Thread 0 goes on to check the entries of all threads.
  if (u.t != 0) {
    if (u.t != u.map->predicted_trace) {
      control[u.t].clbs = 0;
      control[u.t].go = 0;
    }
    return;
  }
  // Read before the loop, which may zero control[0].iid and so spoil the comparison after it.
  const std::int64_t first_iid = control[0].iid;
  for (int k = 0; k < kBuild.threads; ++k)
    if (control[k].number != 0 && control[k].iid >= flush_id) {
      control[k].iid = 0;
      control[k].go = 3;
      control[k].clbs = 0;
    }
  // Strictly less: a flush at 50 with thread 0's iid at 60 resets the predicted trace and replaces
  // the clbs the loop may have zeroed; with the iid at 50 the loop still cancels the entry, but
  // this branch is not taken.
  if (flush_id < first_iid) {
    control[0].iid = 0;
    control[0].clbs = 10000000;
    u.map->predicted_trace = 0;
  } else if (u.map->predicted_trace != 0) {
    control[0].clbs = 0;
  }
}

const bool defined =
    define_method<&initialize_other_path>(methods::ifetch_unit::initialize_other_path_ctrl) &&
    define_method<&terminate_other_path>(methods::ifetch_unit::terminate_other_path_ctrl) &&
    define_method<&check_control_ifetch_flush>(methods::ifetch_unit::check_control_ifetch_flush_ctrl);

}  // namespace
}  // namespace model
