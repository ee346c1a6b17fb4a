// The account of L1.5 work that core requests keep blocking: each block is
// counted by victim, location and blocker, and once the blocks repeat the
// victim's future cycles are marked in the block ring, where core requests
// may not be dispatched. A victim that already owns four marked cycles in a
// row loses its marks. An interrupted castout read goes back to stage 1.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

inline constexpr std::int64_t kRing = std::extent_v<decltype(gps::block_ciu_dispatch)>;
inline constexpr std::int64_t kRepeatedBlocks = 4;  // class-1 blocks that only count
inline constexpr int kStarvingRun = 4;               // marked cycles in a row that end the marking
inline constexpr std::int64_t kCastout = 8;

// The blocking account's index of a victim command; -1 for the others.
int victim_index(std::int64_t v) {
  switch (v) {
    case 4: return 0;
    case 8: return 1;
    case 14: return 2;
    case 9: return 3;
    case 10: return 4;
    default: return -1;
  }
}

bool marked(const gps& g, Cycle t) { return u(g.block_ciu_dispatch[t % kRing].xt) == t; }

// Marks cycle now + k for victim `id`; a cycle already marked keeps its
// first victim.
void mark(gps& g, std::int64_t k, std::int64_t id) {
  const Cycle t = cycle() + u(k);
  Block_ciu_dispatch_tag& e = g.block_ciu_dispatch[t % kRing];
  if (u(e.xt) == t) return;
  e.xt = s(t);
  e.iid = id;
}

void check_block_ciu(Ctx c) {
  auto* g = c.self<gps>();
  const std::int64_t id = c.data<gpsctrlx>()->o;
  const std::int64_t v = g->ciu_block_victim, l = g->ciu_block_location, blocker = g->ciu_blocker;
  const int index = victim_index(v);
  if (v != 0 && index < 0)
    nest::stop(" block victim ? %d location %d blocker %d id %d t %f ", nest::w(v), nest::w(l), nest::w(blocker),
               nest::w(g->ciu_blocker_id), pass_time());
  if (v == 0 || (v == 4 && g->ciu_victim_master == 3)) return;

  std::int64_t type = 0;
  int klass = 0;
  switch (blocker) {
    case 0: return;
    case 1:
    case 2:
    case 3:
    case 6:
    case 7:
      type = blocker;
      klass = 1;
      break;
    case 5: type = 5; break;
    case 33: type = 4; break;
    case 100: type = 0; break;
    case 4:
    case 9:
    case 10:
    case 14:
      nest::stop(" id %d type %d blocked at location %d by ciu type ? %d t %f ", nest::w(id), nest::w(v), nest::w(l),
                 nest::w(blocker), pass_time());
    case 8:
      nest::stop(" id %d type %d blocked at location %d by ciu type ? %d id %d t %f ", nest::w(id), nest::w(v),
                 nest::w(l), nest::w(blocker), nest::w(g->ciu_blocker_id), pass_time());
    default:
      kernel::fail_body(15, here().value);
      return;
  }
  if (l < 0 || l > 2) {
    kernel::fail_body(15, here().value);
    return;
  }
  ++g->ciu_block_op[klass].cnt;
  auto& st = stat_of(*g);
  ++st.block_op[l][index][type].count;
  ++st.block_op_loc[l][index].count;

  const bool repeated = g->ciu_block_op[1].cnt > kRepeatedBlocks;
  if (g->ciu_block_op[0].cnt == 0 && !repeated) return;
  const int level = 1 + (repeated ? 1 : 0) + (g->ciu_block_op[0].cnt != 0 ? 1 : 0);
  ++st.block_ciu[index][l][level - 1].count;
  ++st.block_ciu_loc[index][l].count;

  const std::int64_t ops = g->ciu_block_op_count;
  const bool like_refused = l == 0 || (kFourThreads && l == 1 && (v == 4 || v == 9 || v == 10));
  if (like_refused) {
    switch (v) {
      case 8:
        mark(*g, 4, id);
        if (ops >= 3) mark(*g, 6, id);
        break;
      case 14:
        if (ops > 2) nest::stop(" op count %d for rejected store id %d t %f ", nest::w(ops), nest::w(id), pass_time());
        mark(*g, 4, id);
        break;
      default:
        mark(*g, 4, id);
        mark(*g, 6, id);
        if (ops >= 3) mark(*g, 8, id);
    }
  } else if (l == 1) {
    mark(*g, v == 4 || v == 9 || v == 10 ? 6 : 4, id);
  } else if (v != 14) {
    mark(*g, 4, id);
    if (v != 8) mark(*g, 6, id);
  }

  // A victim that owns a run of four marked cycles ahead is starving the
  // core requests: its marks go.
  int run = 0;
  for (int k = 0; k < 10; ++k) {
    run = marked(*g, cycle() + 2 * u(k)) ? run + 1 : 0;
    if (run < kStarvingRun) continue;
    for (Block_ciu_dispatch_tag& e : g->block_ciu_dispatch)
      if (e.iid == id) e.xt = 0;
    return;
  }
  g->ciu_block_op[0].cnt = 0;
  if (repeated) g->ciu_block_op[1].cnt = 0;
}

// The request-queue copy of castout `id`; -1 when it has none.
int castout_copy(const gps& g, std::int64_t id) {
  for (int k = 0; k < kRcQueue; ++k)
    if (g.rc_queue[k].cmd == kCastout && g.rc_queue[k].request_id == id) return k;
  return -1;
}

// A parked castout copy becomes eligible again.
void release(gps& g, int k) { g.rc_queue[k].ready_time = g.rc_queue[k].state; }

// The castout read in stage 1 slot 1 gives way: its copy in the request
// queue is released.
void release_stage1_castout(gps& g) {
  const Request_tag& held = g.stage1_L1_5[1];
  if (held.cmd == 0) return;
  const int k = castout_copy(g, held.request_id);
  if (k >= 0) {
    release(g, k);
    return;
  }
  if constexpr (kFourThreads)
    nest::stop(" replaced co read line id %d not in rc_queue t %f ", nest::w(held.request_id), pass_time());
  nest::stop(" replaced co read line id %d not in rc_queue %d t %f ", nest::w(held.request_id),
             nest::w(g.rc_request_num), pass_time());
}

void to_stage1(gps& g, const Request_tag& read) {
  g.stage1_L1_5[1] = read;
  g.stage1_L1_5[1].ready_time = nest::now();
}

void reject_co_read(Ctx c) {
  auto* g = c.self<gps>();
  const std::int64_t l = g->ciu_block_location;
  if constexpr (!kFourThreads) {
    if (l != 1 && g->stwcx_fast_path == 0)
      nest::stop("  co read line id %d reject at location %d t %f ", nest::w(g->stage3_L1_5[0].request_id), nest::w(l),
                 pass_time());
    release_stage1_castout(*g);
    to_stage1(*g, l == 0 && g->stwcx_fast_path != 0 ? g->stage2_L1_5[0] : g->stage3_L1_5[0]);
    return;
  }
  switch (l) {
    case 1:
      release_stage1_castout(*g);
      to_stage1(*g, g->stage3_L1_5[0]);
      break;
    case 0:
      release_stage1_castout(*g);
      to_stage1(*g, g->stage2_L1_5[0]);
      g->stage2_t[interleave(g->stage1_L1_5[1].addr)][0].ready_time = 0;
      break;
    case 2: {
      Request_tag& staged = g->stage2_L1_5[0];
      if (staged.cmd == kCastout) {
        const int k = castout_copy(*g, staged.request_id);
        if (k < 0)
          nest::stop(" replaced stage2 read line id %d not in rc_queue cmd %d t %f ", nest::w(staged.request_id),
                     nest::w(staged.cmd), pass_time());
        release(*g, k);
        staged.cmd = 0;
      }
      release_stage1_castout(*g);
      const std::int64_t bb = c.data<gpsctrlx>()->bb;
      if (bb < 0 || bb >= kRcQueue) {
        kernel::fail_body(15, here().value);
        return;
      }
      to_stage1(*g, g->rc_queue[bb]);
      break;
    }
    default:
      kernel::fail_body(15, here().value);
      return;
  }
  g->co_reject_wins_stage2t = nest::now();
}

const bool defined = define_method<&check_block_ciu>(methods::gps::check_block_ciu_gpsctrlx) &&
                     define_method<&reject_co_read>(methods::gps::reject_co_read_gpsctrlx);

}  // namespace
}  // namespace model::l15
