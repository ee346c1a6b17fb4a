// The contest for the return path among the nest's replies: a retry replay,
// a castout invalidation of the L1 caches, a sync completion and a
// store-conditional completion; the winner is drawn at random, and a reply
// reserves the core's result buses.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/return_path/return_path.hpp"
#include "support/random/random_streams.hpp"

namespace model::return_path {
namespace {

using namespace kernel;

// Each call rebuilds the list of replies that may go this cycle, draws one slot of it and acts on
// the head of the winner's queue. A castout invalidation, sync or store-conditional that wins
// takes the selected bus, writes its result into the core record and leaves its queue. Losers stay
// queued and are tested again at the next call. A winning retry changes nothing here.
enum Contestant : std::int64_t { kRetry = 0, kCastoutInvalidation = 1, kSync = 2, kStoreConditional = 3 };
inline constexpr std::int64_t kReplyDelay = 4;
inline constexpr std::int64_t kContestWin = 4;  // selected_bus_num of a contest winner

void enter(gps& g, Contestant who) { g.contestant[g.num_contestants++].id = who; }

}  // namespace

// The count restarts at zero, so no contestant carries over from an earlier call. Only queue heads
// are tested: a sync with ready time 100 enters from cycle 104, and one behind it waits however
// old it is. A retry block time equal to t still keeps the retry out.
std::int64_t enter_contestants(gps& g, Cycle t) {
  g.num_contestants = 0;
  if (g.retry_request_num != 0 && u(g.retry_queue[0].xtime) <= t && u(g.retry_block_t) < t) enter(g, kRetry);
  if (g.co_inv_request_num != 0) enter(g, kCastoutInvalidation);
  if (g.sync_request_num != 0 && t >= u(g.sync_queue[0].ready_time) + kReplyDelay) enter(g, kSync);
  if (g.stwcx_request_num != 0 && t >= u(g.stwcx_queue[0].ready_time) + kReplyDelay) enter(g, kStoreConditional);
  return g.num_contestants;
}

namespace {

void reserve_result_buses(gps& g) {
  g.selected_bus = 1;
  g.selected_bus_num = kContestWin;
  spawn(methods::mapper::stupid_lsu_gpsctrlx, g.cmpl);
}

void invalidate_castout_line(gps& g) {
  const L1_5_dir_tag& e = g.co_inv_queue[0];
  core& io = l15::core_of(g);
  g.selected_bus = 1;
  g.selected_bus_num = kContestWin;
  // Commands 3 and 4 invalidate the line on the data side as well; other commands reach only the
  // instruction side.
  if (e.cmdx == 3 || e.cmdx == 4) {
    spawn(methods::mapper::stupid_lsu_gpsctrlx, g.cmpl);
    io.datu_back.dcbi_valid = 1;
    io.datu_back.dcbi_addr = e.addrx;
    io.datu_back.dcbi_Haddr = e.Haddrx;
    io.datu_back.iid = e.iid;
    io.datu_back.valid_iid = e.cmdx;
  }
  io.inst_back.icbi_valid = 1;
  io.inst_back.icbi_addr = e.addrx;
  io.inst_back.icbi_Haddr = e.Haddrx;
  io.inst_back.iid = e.iid;
  io.inst_back.valid_iid = e.cmdx;
  // Removal comes last because e refers to entry 0, which the shift overwrites with the next
  // entry.
  remove_entry(g.co_inv_queue, g.co_inv_request_num, 0, "co_inv_queue");
}

void duke_it_out(Ctx c) {
  auto* g = c.self<gps>();
  const Cycle t = cycle();
  if (enter_contestants(*g, t) == 0) return;
  const auto w = select_random(static_cast<std::uint64_t>(g->num_contestants));
  core& io = l15::core_of(*g);
  // The draw is a list slot, not an id: with only sync and store-conditional entered, slot 1 holds
  // id 3.
  switch (g->contestant[w].id) {
    case kRetry: break;  // the replay follows in the selection
    case kCastoutInvalidation: invalidate_castout_line(*g); break;
    case kSync:
      reserve_result_buses(*g);
      io.gps_sync[g->sync_queue[0].thread_id].done = 1;
      remove_entry(g->sync_queue, g->sync_request_num, 0, "sync_queue");
      break;
    case kStoreConditional: {
      reserve_result_buses(*g);
      const Request_tag& reply = g->stwcx_queue[0];
      if (reply.cmd != 4 || reply.sub_cmd != 2)
        nest::stop(" id %d not a stwcx ? t %f ", static_cast<int>(reply.request_id), pass_time());
      // A zero reply word leaves done untouched, yet the entry still uses the buses and is
      // removed.
      if (reply.reply != 0) io.gps_stwcx[reply.thread_id].done = 1;
      remove_entry(g->stwcx_queue, g->stwcx_request_num, 0, "stwcx_queue");
      break;
    }
    default: kernel::fail_body(15, here().value);
  }
}

const bool defined = define_method<&duke_it_out>(methods::gps::duke_it_out_gpsctrlx);

}  // namespace
}  // namespace model::return_path
