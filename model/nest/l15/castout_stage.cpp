// The castout stage of the L1.5 directory pipeline: the request that passed
// the directory stage takes its RC machine, which learns how many operations
// to wait for; a store-read hit queues its store write, a miss starts the
// castout decision for its victim, and an instruction prefetch that hit the
// L1.5 cancels its fetch on the core interface.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/host_stores.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l15/l15.hpp"

namespace model::l15 {
namespace {

using namespace kernel;

// Moves the request in car56[0] into the RC machine chosen by the directory stage, sets from the
// request's state how many operations that machine waits for, and then empties the latch. States 1
// and 2 are core hits and misses, 3 and 4 store-read hits and misses, and 5 adds nothing.
// Follow-up methods find their inputs in the shared gpsctrlx fields, so these are written before
// each spawn or call.
inline constexpr int kAllThreadsColumn = 9;  // ICpre's all-threads column
inline constexpr std::int64_t kHitOperations = 4;
inline constexpr std::int64_t kMissOperations = 8;
inline constexpr std::int64_t kStoreHitOperations = 2;
inline constexpr std::int64_t kStoreMissOperations = 4;

bool instruction_prefetch(const Request_tag& r) { return r.cmd == 2 && r.sub_cmd == 1; }

// Each prefetch is counted twice, under its thread and in the all-threads column; outcome 0 is an
// L1.5 hit and 1 a miss.
void count_prefetch(gps& g, const Request_tag& rc, int outcome) {
  auto& pre = stat_of(g).ICpre[2][outcome];
  ++pre[rc.thread_id].count;
  ++pre[kAllThreadsColumn].count;
}

// Address bits 5 and 6 pick one of four counters: 0x1A0 >> 5 is 13, and 13 & 3 gives counter 1.
void count_sector(gps& g, const Request_tag& rc) { ++stat_of(g).L2_sector_cnt[(rc.addr >> 5) & 3].count; }


Task<> car56(Ctx c) {
  auto* g = c.self<gps>();
  auto* d = c.data<gpsctrlx>();
  const Cycle now = cycle();
  Request_tag& stage = g->car56[0];
  if (stage.cmd == 0) co_return;
  d->x = stage.get_rc;
  if (d->x < 0 || d->x >= kRcMachines) co_await fail(15, here());
  Request_tag& rc = g->rc_L1_5[d->x];
  if (rc.cmd != 0) {
    std::fprintf(stderr, " car56 id %d cant get rc %d t %f \n", static_cast<int>(stage.request_id),
                 static_cast<int>(d->x), pass_time());
    co_await call(methods::gps::look_at_L1_5_rcs_gpsctrlx, c.object);
    co_return;
  }
  // The directory stage may give a hit a machine whose earlier castout is not finished, so these
  // fields are put back after the copy; otherwise that castout could lose its address.
  const std::int64_t cast_out = rc.cast_out, co_addr = rc.co_addr, co_haddr = rc.co_Haddr;
  copy_shared(rc, stage);
  rc.cast_out = cast_out;
  rc.co_addr = co_addr;
  rc.co_Haddr = co_haddr;
  ++stat_of(*g).POWER_GPS[27].count;
  rc.state = 0;
  g->L1_5_rcq_num += 1;

  // The switch reads the latch's state because the machine's own copy has just been reset to 0.
  switch (stage.state) {
    case 1:
      if (stage.cmd != 1 && stage.cmd != 2 && stage.cmd != 3 && stage.cmd != 6 && stage.cmd != 7)
        co_await fail(15, here());
      if (!instruction_prefetch(stage)) {
        rc.op_count = kHitOperations;
        break;
      }
      rc.op_count = 1;
      d->h = 1;
      d->o = rc.request_id;
      spawn(methods::gps::delay_decrement_rc_op_count_gpsctrlx, c.object);
      count_prefetch(*g, rc, 0);
      // The core interface has room for one cancel here, so it is taken only when itag1_cancel is
      // 0; a cancel still pending stops the model instead of being overwritten.
      if (Inst_back_tag& back = core_of(*g).inst_back; back.itag1_cancel == 1) {
        nest::stop(" removing ciu ifu itag %d but tag %d already passed t %f \n", static_cast<int>(rc.itag),
                  static_cast<int>(back.itag1), pass_time());
      } else if (back.itag1_cancel != 0) {
        co_await fail(15, here());
      } else {
        back.itag1_cancel = 1;
        back.itag1 = rc.itag;
      }
      break;
    case 2:
      rc.op_count = kMissOperations;
      switch (stage.cmd) {
        case 1: count_sector(*g, rc); break;
        case 2:
          if (stage.sub_cmd == 1) {
            std::fprintf(stderr, " car56 iprefetch mru id %d tr %d itag %d misses L1.5 !!! t %f \n",
                         static_cast<int>(rc.request_id), static_cast<int>(rc.thread_id), static_cast<int>(rc.itag),
                         pass_time());
            count_prefetch(*g, rc, 1);
          }
          break;
        case 6:
        case 7: break;
        case 3:
          if (rc.PF == 0) count_sector(*g, rc);
          break;
        default: co_await fail(15, here());
      }
      spawn(methods::gps::determine_L1_5_castout_gpsctrlx, c.object);
      break;
    case 3:
      if constexpr (kFourThreads) {
        if (stage.op_count > 2) {
          d->g = 4;
          d->h = 0;
          d->o = stage.request_id;
          spawn(methods::gps::drop_L1_5_store_q_at_complete_gpsctrlx, c.object);
          d->c = 1;
          if (co_await call(methods::gps::L1_5_storew_to_rcq_gpsctrlx, c.object) != 1) co_await fail(15, here());
        }
        if (stage.dcbz != 0) rc.op_count = stage.sector_count;
      } else {
        // The count is only ever lowered here: 4 becomes 2, while 1 stays 1.
        if (rc.op_count > kStoreHitOperations) rc.op_count = kStoreHitOperations;
        // The queue entry is made from the machine's request and then gets its own command, state
        // and ready time; the machine keeps the store read's command.
        Request_tag& write = append_rc_queue(*g, rc);  // the store write, ready now
        write.ready_time = s(now);
        write.cmd = 10;
        write.state = 0;
      }
      break;
    case 4:
      rc.op_count = kStoreMissOperations;
      d->o = rc.request_id;
      if (stage.dcbz == 2) {
        d->o = stage.request_id;
        d->g = stage.thread_id;
        g->full_line_store_t = s(now);
      }
      spawn(methods::gps::determine_L1_5_castout_gpsctrlx, c.object);
      break;
    case 5: break;
    default: co_await fail(15, here());
  }
  // Cleared last, because the cases above still read the command, id and thread from the latch.
  stage.cmd = 0;
}

const bool defined = define_method<&car56>(methods::gps::L1_5_car56_gpsctrlx);

}  // namespace
}  // namespace model::l15
