// The installation of a returned line in the L1I: the victim way takes the
// line's tags and first sector, and the store-hit-load predictions of the
// evicted line are cleared. Beside it the one-thread build's search for the
// line under another thread mask, and the partner sector of a two-sector
// return.
#include "kernel/method.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/reload/reload.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace reload;
using fetch::now;

constexpr std::int64_t kPrefetchedColumn = 11, kFetchedColumn = 10;
constexpr std::int64_t kSharedColumn = 12, kSharedPrefetchColumn = 13;

Task<> get_new_line(Ctx c) {
  const fetch::Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ref& r = *c.data<ref>();
  L1Icache& ic = *u.ic;
  r.x = fetch::kL1iWays;
  co_await call(methods::L1Icache::binlru_L1I_ref, ifu.icache);
  if (r.repl_slot < 0 || r.repl_slot >= fetch::kL1iWays) co_await fail(15, Line{__LINE__});
  fetch::L1iWay& w = ic.dir[r.cache_index][r.repl_slot];
  const bool occupied = w.tstamp != 0;
  if (occupied) {
    if (w.i_prefetch != 0 && w.i_prefetch != 1) co_await fail(15, Line{__LINE__});
    const std::int64_t halves = (w.line64[0].hit != 0 ? 1 : 0) + (w.line64[1].hit != 0 ? 1 : 0);
    ++u.st->line64[0][w.i_prefetch][halves].count;
  }
  for (Valid_tag& s : w.sector) s.valid = 0;
  w.sector[r.y].valid = 1;
  for (Hit_tag& h : w.line64) h.hit = 0;
  if (r.z == 1) {
    r.a = (r.r_addr_a >> 6) & 1;
    w.line64[r.a].hit = 1;
    w.tstamp = now();
  } else if (!occupied) {
    w.tstamp = now();  // an occupied way keeps the victim's age
  }
  const fetch::RealLine line = fetch::real_line(r);
  w.tag1 = line.tag1;
  w.tag2 = line.tag2;
  w.trace_ic = r.trace;
  w.iid = r.lbuf_hit;
  r.z = w.ea_tag << 7;  // the evicted line's effective address
  spawn_on_copy(methods::fx_unit::store_hit_load_table_ref, c.agent_data, ifu.fxu1);
  w.ea_tag = ea_tag_of_line(r.e_tag);
  w.trace_field = ic.thread[r.trace].bits;
  w.i_prefetch = r.prefetch != 0 ? 1 : 0;
  ++u.st->IC[r.wg][r.branch_taken][r.prefetch != 0 ? kPrefetchedColumn : kFetchedColumn].count;
}

bool check_for_shared_line(Ctx c) {
  const fetch::Unit u(c.object);
  ref& r = *c.data<ref>();
  L1Icache& ic = *u.ic;
  fetch::L1iSet& set = ic.dir[set_of_line(r.e_tag)];
  const std::int64_t j = line_way(set, r, 0);
  if (j == fetch::kNoWay) return false;
  r.repl_slot = j;
  fetch::L1iWay& w = set[j];
  w.trace_field |= ic.thread[r.trace].bits;
  w.sector[r.y].valid = 1;
  if (r.z == 1) w.tstamp = now();
  ++u.st->IC[r.wg][r.branch_taken][r.prefetch != 0 ? kSharedPrefetchColumn : kSharedColumn].count;
  return true;
}

bool check_2nd_sector(Ctx c) {
  ref& r = *c.data<ref>();
  if (!kReload.second_sector || (r.sub_id != 1 && r.sub_id != 5)) return false;
  r.a = r.y ^ 1;
  return true;
}

const bool defined = define_method<&get_new_line>(methods::ifetch_unit::get_new_line_ref) &&
                     define_method<&check_for_shared_line>(methods::ifetch_unit::check_for_shared_line_ref) &&
                     define_method<&check_2nd_sector>(methods::ifetch_unit::check_2nd_sector_ref);

}  // namespace
}  // namespace model
