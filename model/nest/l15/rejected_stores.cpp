// The list of rejected stores: each cycle the store slot of stage 1 takes the
// ready one rejected furthest down the pipeline, and every other ready one
// goes back to its store-queue group (or the prefetch copy) to be selected
// again by stage 0.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

// The ready entry with the largest location (the later one on equal
// locations) that stage 1 may take; -1 when none.
int store_to_reoffer(const gps& g, Cycle now) {
  int best = -1;
  for (int j = 0; j < g.rejected_store_num && j < kRejected; ++j) {
    const Request_tag& e = g.rejected_store[j];
    if (e.cmd != 0 && e.master < 3 && u(e.ready_time) <= now &&
        (best < 0 || e.location >= g.rejected_store[best].location))
      best = j;
  }
  return best;
}

// The entry of the group a returning store belongs to; -1 when it is gone.
int group_entry(const gps& g, const Request_tag& back) {
  for (int k = 0; k < kStoreQueue; ++k) {
    const Request_tag& e = back.master < 3 ? g.L1_5_store_q[k] : g.L1_5_store_q_pre[k];
    if (e.cmd == 0 || e.request_id != back.request_id) continue;
    if (back.master < 3 ? e.master != 0 : e.master == 3) return k;
  }
  return -1;
}

bool check_rejected_stores(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  d->cc = 0;
  if (d->i < 0 || d->i > 3) {
    kernel::fail_body(15, here().value);
    return false;
  }
  if (g->rejected_store_num == 0) return false;
  if (const int j = store_to_reoffer(*g, now); j >= 0) {
    d->j = j;
    d->cc = 1;
    const Request_tag& e = g->rejected_store[j];
    g->stage1_L1_5[d->i] = e;
    d->o = e.request_id;
    if (e.master == 2 && e.state == 4) ++g->stage0_stwcx[e.thread_id].in_progress;
    run_now<methods::gps::remove_j_from_reject_list_gpsctrlx>(c.object);
    if (kernel::failed()) return false;
  }
  for (d->j = 0; d->j < g->rejected_store_num;) {
    const Request_tag& back = g->rejected_store[d->j];
    if (u(back.ready_time) > now) {
      ++d->j;
      continue;
    }
    if (back.master > 3) {
      kernel::fail_body(15, here().value);
      return false;
    }
    const int k = group_entry(*g, back);
    if (k < 0) {
      kernel::fail_body(15, here().value);
      return false;
    }
    if (back.master < 3) {
      Request_tag& e = g->L1_5_store_q[k];
      e.state = back.state == 4 ? 4 : 5;
      e.location = 0;
      e.ready_time = s(now);
    } else {
      Request_tag& e = g->L1_5_store_q_pre[k];
      e.state = 5;
      e.location = 0;
      e.ready_time = s(now);
    }
    run_now<methods::gps::remove_j_from_reject_list_gpsctrlx>(c.object);
    if (kernel::failed()) return false;
  }
  return d->cc != 0;
}

// Deletes entry j; the later entries close up.
void remove_j_from_reject_list(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  if (d->j < 0 || d->j >= g->rejected_store_num || g->rejected_store_num > kRejected) {
    kernel::fail_body(15, here().value);
    return;
  }
  g->rejected_store_num -= 1;
  g->rejected_store[d->j].cmd = 0;
  for (std::int64_t n = d->j; n < g->rejected_store_num; ++n) {
    g->rejected_store[n] = g->rejected_store[n + 1];
    g->rejected_store[n + 1].cmd = 0;
  }
}

void look_at_rejected_stores(Ctx c) {
  auto* g = c.self<gps>();
  for (int j = 0; j < g->rejected_store_num && j < kRejected; ++j) {
    const Request_tag& e = g->rejected_store[j];
    std::fprintf(stderr, " num %d cmd %d id %d master %d ready %d state %d location %d t %f \n", j,
                 static_cast<int>(e.cmd), static_cast<int>(e.request_id), static_cast<int>(e.master),
                 static_cast<int>(e.ready_time), static_cast<int>(e.state), static_cast<int>(e.location),
                 pass_time());
  }
}

void reject_stage1(Ctx) {}

const bool defined = define_method<&check_rejected_stores>(methods::gps::check_rejected_stores_gpsctrlx) &&
                     define_method<&remove_j_from_reject_list>(methods::gps::remove_j_from_reject_list_gpsctrlx) &&
                     define_method<&look_at_rejected_stores>(methods::gps::look_at_rejected_stores_gpsctrlx) &&
                     define_method<&reject_stage1>(methods::gps::reject_stage1_gpsctrlx);

}  // namespace
}  // namespace model::l15
