// The L1.5 side's receipt of the FB answers, sub-calls of the core-interface
// latch: a data beat is counted on its L1.5 machine and posted on a reload
// bus for the return path (announced, then its data 4 cycles later); a dcbz
// answer reloads the line as modified; a background kill or declaim answer
// releases an operation of its machine; the final setting of a held last
// beat writes the line state. Also the receipt of the direct L2 reload
// signals, which the model does not call.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/fb/fb_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kRing = 50;
constexpr std::int64_t kDataLead = 4;     // the data entry follows the announcement
constexpr std::int64_t kFbBeatId = 19;    // `request_id_cc` of an FB beat
constexpr std::int64_t kFromL2 = 1;       // `stat_source` of a direct L2 reload
constexpr std::int64_t kModifiedState = 2;
constexpr std::int64_t kFinalOperation = 1;

void fill_beat(Recycle_queue_tag& e, const Request_tag& rc, const gpsctrlx& d, std::int64_t source) {
  e.xtime = d.b;
  e.addr = d.y + 32 * d.z;
  e.Haddr = rc.Haddr;
  e.lmqid = rc.lmqid;
  e.iid = rc.iid;
  e.thread_id = rc.thread_id;
  e.slice = d.n;
  e.id = 0;
  e.request_id = d.o;
  e.request_id_cc = kFbBeatId;
  e.stat_source = source;
  e.cmd = rc.cmd;
  e.beat = d.a;
  e.ciu_queue = rc.ciu_queue;
  e.bus = rc.cmd > 2 ? 1 : 0;
}

// Posts beat `a` (sector `z`) of machine `x` on reload bus `r`: announced in
// cycle `b`, its data 4 cycles later.
void post_beat(gps& g, gpsctrlx& d, const Request_tag& rc, std::int64_t source, bool modified) {
  Reload_bus_tag& bus = g.reload_bus[d.r];
  d.y = rc.addr & ~std::int64_t{127};
  d.c = d.b % kRing;
  fill_beat(bus.coming[d.c], rc, d, source);
  d.b += kDataLead;
  d.c = d.b % kRing;
  Recycle_queue_tag& data = bus.valid[d.c];
  fill_beat(data, rc, d, source);
  data.modified = modified ? 1 : 0;
}

// Counts a received beat on its machine (`a` is the count before it).
void count_beat(gpsctrlx& d, Request_tag& rc) {
  d.o = rc.request_id;
  d.a = rc.beat;
  ++rc.beat;
}

// The background kill or declaim machine's time in `gps_store_miss_t` row
// `row`, then the release of its operation.
Task<> finish_store_maintenance(Ctx c, std::int64_t row) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const Request_tag& rc = g.rc_L1_5[d.x];
  d.o = rc.request_id;
  auto& times = stat_of(g).gps_store_miss_t[row];
  times[0].count += now() - rc.dispatched_t;
  ++times[1].count;
  co_await call(ids::decrement_rc_op_count_gpsctrlx, c.object);
}

Task<> fb_answer_receipt(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const core& k = core_of(g);
  d.x = k.FB_L1_5_rc_id;
  Request_tag* rc = l15_machine(g, d.x);
  if (rc == nullptr) co_await unhandled_value();
  switch (k.FB_L1_5_cmd) {
    case 1:
      d.b = now();
      d.z = k.FB_L1_5_sector;
      d.r = 0;
      count_beat(d, *rc);
      if (rc->beat == 4 && k.FB_L1_5_hold == 1) {
        rc->op_count += kFinalOperation;
        if (g.test_fbf_interface != 0) spawn(ids::test_final_fb_setting_gpsctrlx, c.object);
      }
      post_beat(g, d, *rc, k.FB_L1_5_source, k.FB_L1_5_modified != 0);
      break;
    case 2: {
      d.o = rc->request_id;
      if (rc->dcbz == 0) stop(" dcbz id %d reload but rc not marked t %f \n", w(d.o), pass_time());
      rc->modified = 1;
      rc->line_state = kModifiedState;
      d.a = rc->addr;
      d.r = l15_set(d.a);
      d.z = rc->replace;
      if (d.z < 0 || d.z >= size_of(g.L1_5_dir[0])) co_await unhandled_value();
      L1_5_dir_tag& way = g.L1_5_dir[d.r][d.z];
      way.pending = d.o;
      way.from = kFromMemory;
      spawn(ids::L1_5_reload_gpsctrlx, c.object);
      break;
    }
    case 3: co_await kernel::call<&finish_store_maintenance>(c.object, 3); break;
    case 4: co_await kernel::call<&finish_store_maintenance>(c.object, 4); break;
    default: co_await unhandled_value();
  }
}

Task<> final_fb_receipt(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.x = core_of(g).FB_L1_5F_rc_id;
  const Request_tag* rc = l15_machine(g, d.x);
  if (rc == nullptr || rc->replace < 0 || rc->replace >= size_of(g.L1_5_dir[0])) co_await unhandled_value();
  d.a = rc->addr;
  d.r = l15_set(d.a);
  d.z = rc->replace;
  g.L1_5_dir[d.r][d.z].line_state = rc->line_state;
  d.o = rc->request_id;
  co_await call(ids::decrement_rc_op_count_gpsctrlx, c.object);
}

Task<> l2_reload_receipt(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const core& k = core_of(g);
  d.x = k.L2_L1_5_rc_id;
  Request_tag* rc = l15_machine(g, d.x);
  if (rc == nullptr) co_await unhandled_value();
  rc->line_state = k.L2_L1_5_line_state;
  if (rc->dcbz != 0 && k.L2_L1_5_hit != 0 && k.L2_L1_5_line_state_only == 1)
    spawn(ids::dcbz_L2_reload_gpsctrlx, c.object);
  if (k.L2_L1_5_line_state_only == 1) co_return;
  d.b = now();
  d.z = k.L2_L1_5_sector;
  d.r = 1;
  count_beat(d, *rc);
  if (k.L2_L1_5_hit == 2) rc->PF = 6;
  if (rc->cmd == 3) {
    if (k.L2_L1_5_hit < 1 || k.L2_L1_5_hit > 3) co_await unhandled_value();
    co_await kernel::call<&report_to_lmq_or_stop>(c.object, k.L2_L1_5_hit == 3 ? 8 : 2, rc->lmqid);
  }
  post_beat(g, d, *rc, kFromL2, k.L2_L1_5_modified != 0);
}

const bool defined = define_method<&fb_answer_receipt>(ids::seltra_fb_reload_receive_gpsctrlx) &&
                     define_method<&final_fb_receipt>(ids::seltra_fb_final_reload_receive_gpsctrlx) &&
                     define_method<&l2_reload_receipt>(ids::seltra_L2_reload_receive_gpsctrlx);

}  // namespace
}  // namespace model::nest
