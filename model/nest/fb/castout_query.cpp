// The L1.5 side of a castout into the L2: the decision for the victim of an
// L1.5 miss, the castin query that asks the L2 whether it needs the line (it
// claims a castout machine on offer and waits for the answer), and the
// sending of the castout data once the L2 has named its castin id.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/fb/fb_words.hpp"
#include "model/nest/l15/l15.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

// Rows of the L1.5 grant histogram: the query's wait for its answer and for
// its sending.
constexpr int kAnswerGrantRow = 9, kSendGrantRow = 11;
constexpr std::int64_t kModifiedState = 2;  // line state M
constexpr std::int64_t kQueryDelay = 4, kDataDelay = 4;
constexpr std::int64_t kQuery = 1, kCastoutData = 2;  // L1_5C_L2_cmd

bool even(std::int64_t t) { return t % 2 == 0; }

Task<> determine_castout(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  Request_tag* rc = l15_machine(g, d.x);
  if (rc == nullptr || rc->replace < 0 || rc->replace >= l15::kWays) co_await unhandled_value();
  const L1_5_dir_tag& victim = g.L1_5_dir[l15_set(rc->addr)][rc->replace];
  if (victim.valid != 0 && victim.cmdx != 7) {
    if (g.co_inv_request_num < 0 || g.co_inv_request_num >= size_of(g.co_inv_queue))
      l15::queue_full("co_inv_queue", static_cast<int>(size_of(g.co_inv_queue)), rc->request_id);
    g.co_inv_queue[g.co_inv_request_num++] = victim;
  }
  if (victim.valid == 0) co_return;
  d.a = rc->addr;  // the castout read finds the same victim by the request's address
  d.f = victim.addrx;
  d.g = victim.Haddrx;
  d.h = victim.modified;
  d.n = victim.line_state;
  d.e = victim.PF;
  d.o = rc->request_id;
  d.bb = 0;
  if (victim.line_state == kModifiedState) {
    d.bb = 1;
    spawn(ids::read_L1_5_co_line_gpsctrlx, c.object);  // a modified line is read out at once
  }
  rc->cast_out = 1;
  rc->get_ci = 0;
  rc->co_addr = victim.addrx;
  rc->co_Haddr = victim.Haddrx;
  d.r = now();
  const bool hit = co_await call(ids::L1_5_castout_to_L2_query_gpsctrlx, c.object) == 1;
  if (hit) {
    d.d = 0;
    rc->cast_out = 0;
    co_await call(ids::co_unsuspend_gpsctrlx, c.object);
  } else {
    d.d = 1;
    rc->get_ci = core_of(g).L2_L1_5C_ci_id;
  }
  l15::record_grant(stat_of(g), kAnswerGrantRow, static_cast<l15::Cycle>(now() - d.r));
  if (d.d == 1 && d.bb == 0) co_await transfer(ids::read_L1_5_co_line_gpsctrlx, c.object);
}

// The castout machine the query may claim now: -1 on an odd cycle, while the
// castout signals are blocked or taken, or when no machine is on offer; -2
// for a block word no rule knows.
std::int64_t query_turn(gps& g, const gpsctrlx& d) {
  const core& k = core_of(g);
  const std::int64_t t = now();
  if (!even(t)) return -1;
  if (k.L2_L1_5C_block == 1 || k.L2_L1_5C_block == 3) return -1;
  if (k.L2_L1_5C_block != 0 && k.L2_L1_5C_block != 2) return -2;
  if (k.L1_5C_L2_valid != 0) return -1;
  return claim_ci_co_machine(g, ci_co_interleave(d.f), kCastoutMachine, d.o, t) ? 1 : -1;
}

Task<std::int64_t> castout_query(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (l15_machine(g, d.x) == nullptr) co_await unhandled_value();
  co_await wait_for(kQueryDelay);
  for (std::int64_t turn; (turn = query_turn(g, d)) < 0;) {
    if (turn == -2) co_await unhandled_value();
    co_await wait_for(1);
  }
  l15::record_grant(stat_of(g), kSendGrantRow, static_cast<l15::Cycle>(now() - d.r));
  d.r = now();
  core& k = core_of(g);
  k.L1_5C_L2_valid = 1;
  k.L1_5C_L2_cmd = kQuery;
  k.L1_5C_L2_addr_low = d.f;
  k.L1_5C_L2_addr_high = d.g;
  k.L1_5C_L2_rc_id = d.x;
  k.L1_5C_L2_state = d.o;
  k.L1_5C_L2_modified = d.h;
  k.L1_5C_L2_line_state = d.n;
  k.L1_5C_L2_PF = d.e;
  k.L1_5C_L2_thread_id = g.rc_L1_5[d.x].thread_id;
  auto answered = [&k, x = d.x] { return k.L2_L1_5C_valid == 1 && k.L2_L1_5C_rc_id == x; };
  if (!answered()) co_await wait_until(answered);
  k.L2_L1_5C_valid = 0;
  if (k.L2_L1_5C_hit == 1) ++stat_of(g).POWER_GPS[14].count;
  else if (k.L2_L1_5C_hit != 0) co_await unhandled_value();
  co_return k.L2_L1_5C_hit;
}

// Counts the castouts in state M (and those of them modified) and the
// modified castouts in other states.
void count_castout_state(gps& g, const gpsctrlx& d) {
  auto& misc = stat_of(g).RUVAN_GPS_MISC;
  if (d.n == kModifiedState) {
    ++misc[17].count;
    if (d.f != 0) ++misc[18].count;
  } else if (d.f != 0) {
    ++misc[19].count;
  }
}

// The L2 read/claim machine of castin id `bb`, or -1.
std::int64_t castin_machine(gps& g, std::int64_t id) {
  const auto& machines = l2_machines(g);
  for (std::int64_t k = 0; k < size_of(machines); ++k)
    if (machines[k].cmd == 4 && machines[k].request_id == id) return k;
  return -1;
}

Task<> castout_data(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  core& k = core_of(g);
  Request_tag* rc = l15_machine(g, d.x);
  if (rc == nullptr) co_await unhandled_value();
  rc->cast_out = 2;
  d.from = rc->thread_id;
  d.o = rc->request_id;
  static_cast<gpsctrlx*>(user_part(spawn(ids::delay_decrement_rc_op_count_gpsctrlx, c.object)))->h = 1;
  if (rc->get_ci == 0) co_await wait_until([rc] { return rc->get_ci != 0; });
  d.bb = rc->get_ci;
  co_await wait_for(kDataDelay);
  for (;;) {
    if (!even(now())) {
      co_await wait_for(1);
      continue;
    }
    d.cc = castin_machine(g, d.bb);
    if (d.cc < 0) co_await kernel::call<&stop_without_machine>(c.object, " ci cac couldnt find rc id %d t %f \n");
    if (l2_machines(g)[d.cc].cast_out != 0) {
      co_await wait_for(1);
      continue;
    }
    if (now() < g.L1_5_bus_to_L2_busy) k.L2_L1_5C_block = 2;
    if (k.L2_L1_5C_block == 0 || k.L2_L1_5C_block == 1) break;
    if (k.L2_L1_5C_block != 2 && k.L2_L1_5C_block != 3) co_await unhandled_value();
    const bool release_block = k.L2_L1_5C_block == 2;
    co_await wait_for(1);
    if (release_block) k.L2_L1_5C_block = 0;
  }
  g.L1_5_bus_to_L2_busy = kNever;
  auto free_to_send = [&k] { return even(now()) && k.L1_5C_L2_valid == 0; };
  if (!free_to_send()) co_await wait_until(free_to_send);
  Request_tag& machine = l2_machines(g)[d.cc];
  ++g.L2_castin_num;
  d.o = machine.request_id;
  machine.state = 4;
  k.L1_5C_L2_valid = 1;
  k.L1_5C_L2_cmd = kCastoutData;
  k.L1_5C_L2_addr_low = d.a;
  k.L1_5C_L2_addr_high = d.b;
  k.L1_5C_L2_rc_id = d.x;
  k.L1_5C_L2_state = d.bb;
  k.L1_5C_L2_modified = d.f;
  k.L1_5C_L2_PF = d.g;
  k.L1_5C_L2_l_flags = d.h;
  k.L1_5C_L2_re_use = d.m;
  k.L1_5C_L2_line_state = d.n;
  k.L1_5C_L2_thread_id = d.from;
  count_castout_state(g, d);
}

const bool defined = define_method<&determine_castout>(ids::determine_L1_5_castout_gpsctrlx) &&
                     define_method<&castout_query>(ids::L1_5_castout_to_L2_query_gpsctrlx) &&
                     define_method<&castout_data>(ids::L1_5_castout_to_Bren_L2_gpsctrlx);

}  // namespace
}  // namespace model::nest
