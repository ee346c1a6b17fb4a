// The retry machine of the direction-table writes: every cycle it re-issues
// one blocked write per write queue, each queue at most every five cycles.
#include "kernel/method.hpp"
#include "model/front/branch/direction_tables.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

constexpr std::int64_t kRetryGap = 5;

// The first entry of a queue with more than two blocked attempts, and whether
// it belongs to a mispredicted branch; -1 when there is none.
template <class Entry>
int most_blocked(const Entry (&q)[4]) {
  for (int x = 0; x < 4; ++x)
    if (q[x].collision > 2) return x;
  return -1;
}

// Starts the retry of the queue's next blocked entry from its retry pointer.
template <class Entry>
void retry_next(Ctx c, const Entry (&q)[4], std::int64_t queue, std::int64_t& colln_ptr, Br_candidate_tag& cand) {
  for (int k = 0; k < 4; ++k) {
    const std::int64_t x = (colln_ptr + k) % 4;
    if (q[x].collision == 0) continue;
    Header* data = spawn_on_copy(methods::br_unit::collision_update_BHT_GHT_inst, c.agent_data, c.object);
    auto& r = *static_cast<inst*>(user_part(data));
    r.a = queue;
    r.x = x;
    r.v = q[x].collision;
    cand.ok = 1;
    cand.select = x;
    cand.index = q[x].collision;
    cand.ready_time = now() + kRetryGap;
    colln_ptr = (x + 1) % 4;
    return;
  }
}

void update_BHT_GHT_machine(Ctx c) {
  auto& bru = *c.self<br_unit>();
  const std::int64_t t = now();
  for (Br_candidate_tag& cand : bru.br_candidate) {
    cand.ok = cand.ready_time <= t;
    cand.select = 0;
  }
  bru.mispredicted_collision = 0;
  if (bru.br_candidate[0].ok) {
    if (int x = most_blocked(bru.last_br_bht); x >= 0) {
      bru.colln_ptr_bht = x;
      if (bru.last_br_bht[x].correct == 0) bru.mispredicted_collision = 1;
    }
  }
  if (bru.br_candidate[1].ok) {
    if (int x = most_blocked(bru.last_br_ght); x >= 0) {
      bru.colln_ptr_ght = x;
      if (bru.last_br_ght[x].correct == 0) bru.mispredicted_collision = 1;
    }
  }
  if (bru.br_candidate[0].ok) retry_next(c, bru.last_br_bht, 0, bru.colln_ptr_bht, bru.br_candidate[0]);
  if (bru.br_candidate[1].ok) retry_next(c, bru.last_br_ght, 1, bru.colln_ptr_ght, bru.br_candidate[1]);
}

// One retried write of queue `a`, entry `x`, with `v` blocked attempts so far;
// the third and later retries may release the entry.
Task<> collision_update_BHT_GHT(Ctx c) {
  auto& bru = *c.self<br_unit>();
  auto& r = *c.data<inst>();
  r.rejected = 0;
  r.stage = r.v > 2 ? kThirdRetryStage : kRetryStage;
  // The indices travel in u (local), w (global) and z (selector).
  if (r.a == 1) {
    const Last_br_ght_tag& e = bru.last_br_ght[r.x & 3];
    r.guess_info.ght_bits = e.g_bits;
    r.guess_info.arb_bits = e.a_bits;
    r.w = e.gl_ind;
    r.z = e.al_ind;
    r.id = e.iid;
    r.iaddr = e.addrx;
    if (e.w_ght) r.rejected |= kGht.want;
    if (e.w_aht) r.rejected |= kSelector.want;
  } else if (r.a == 0) {
    const Last_br_bht_tag& e = bru.last_br_bht[r.x & 3];
    r.guess_info.bht_bits = e.b_bits;
    r.guess_info.barb_bits = e.ba_bits;
    r.u = e.bl_ind;
    r.id = e.iid;
    r.iaddr = e.addrx;
    if (e.w_bht) r.rejected |= kBht.want;
  } else {
    co_await unhandled_value();
  }
  co_await wait_for(2);
  bru.b_ind = r.u;
  bru.g_ind = r.w;
  bru.a_ind = r.z;
  co_await call(methods::br_unit::update_BHT_GHT_inst, c.object);
  co_await call(methods::br_unit::collision_update_value_inst, c.object);
}

const bool defined = define_method<&update_BHT_GHT_machine>(methods::br_unit::update_BHT_GHT_machine_inst) &&
                     define_method<&collision_update_BHT_GHT>(methods::br_unit::collision_update_BHT_GHT_inst);

}  // namespace
}  // namespace model
