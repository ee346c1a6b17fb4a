// The staging of one fetched group into branch prediction: its viewer marks,
// its stamps, the prediction of its branches and its effective-address-table
// entry; and the viewer marks of a staged group (assign_valid_times_ctrl).
#include <cstdio>

#include "kernel/agents.hpp"
#include "model/front/fetch/eat.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/stager_stamps.hpp"
#include "model/front/stage/stage.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::stage {

using namespace kernel;
using fetch::first_slot;
using fetch::Group;
using model::kDecodeBufs;
using fetch::now;

namespace {

constexpr std::int64_t kWrongPathIds = 800000000;

// The id the EAT keeps for a group: the architected id of its first
// instruction, or the instruction's own id on the wrong path.
std::int64_t group_id(const Inst_tag& i) { return i.id < kWrongPathIds ? i.arch_id : i.id; }

Eat_tag* free_eat_entry(Thread_complete_tag& table) {
  for (Eat_tag& e : table.eat)
    if (e.iid == 0 && now() >= e.rel_t) return &e;
  return nullptr;
}

void assign_valid_times(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  const Group& g = ifu.decode_buf[c.data<ctrl>()->x];
  const int t = static_cast<int>(ifu.trace_if);
  ifu.br_stager_ptr = first_slot(g);
  for (;;) {
    const Inst_tag& i = g.inst[ifu.br_stager_ptr];
    if (i.id == 0 || i.id >= kWrongPathIds) return;
    ifu.total_sectors = 1;
    switch (g.duble) {
      case 0:
        ifu.end_slot = 8 * ifu.total_sectors;
        break;
      case 1:
        ifu.total_sectors = 2;
        ifu.end_slot = 16;
        break;
      case 2:
        ifu.end_slot = first_slot(g) + 8;
        break;
      case 3:
        ifu.end_slot = 12;
        break;
      default:
        return kernel::fail_body(15, kBadDouble);
    }
    fetch::fetch_milestone(2, t, i.id);
    for (std::int64_t k = 1; k < i.expand_max; ++k) fetch::fetch_milestone(2, t, i.id + k);
    if (i.br_type > 1 && i.actually_taken == 1) return;
    if (++ifu.br_stager_ptr == ifu.end_slot) return;
  }
}

}  // namespace

void stage_next_group(Ctx c) {
  fetch::Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ctrl& d = *c.data<ctrl>();
  const std::int64_t n = now();
  if ((u.st->sscroll_pipe != 0 || u.st->tolvane2 != 0) && fetch::StagerStamps::may_hold(ifu, n)) {
    for (std::int64_t k = 0; k < kDecodeBufs; ++k) {
      if (ifu.decode_buf[k].stager_valid_time != n || ifu.decode_buf[k].fetch_iid == 0) continue;
      d.x = k;
      run_now<methods::ifetch_unit::assign_valid_times_ctrl>(c.object);
      if (kernel::failed()) return;
      break;
    }
  }
  const std::int64_t s = decode::buffer_slot(ifu.stager_count);
  Group& g = ifu.decode_buf[s];
  if (g.used != 1 || g.stager_valid_time == 0 || n < g.stager_valid_time) return;
  // Staging predicts from the group's records: an unfilled group's are stale,
  // and a stale branch's redirect would flush from its old id.
  if (!decode::driver_filled(ifu, g)) return;

  Ifu_clb_tag& fetched = ifu.ifu_clb[ring_index(n - 1, fetch::kClbRing)];
  fetched.fetch_time = fetched.ifx_fetch_time = n - 1;
  fetched.dec_buf_num = s;
  g.ifx_fetch_time = n - 1;
  u.st->clb_entries_alloc[u.t].count += g.quartets_used;
  g.btcalc_valid_time = n + 1;
  fetch::refer(ifu.btcalc_decode_buf, ifu, &g);
  run_now<methods::ifetch_unit::btcalc_inspect_ctrl>(c.object);
  if (kernel::failed()) return;

  if (g.get_eat != 0) {
    ifu.br_stager_ptr = first_slot(g);
    const Inst_tag& first = g.inst[ifu.br_stager_ptr];
    if (g.fetch_addr % 128 == 0 && g.get_eat == 1) ++u.st->POWER_IFU[35 + u.t].count;
    Eat_tag* e = free_eat_entry(u.cmpl->complete[u.t]);
    if (!e) {
      std::fprintf(stderr, " could NOT get eat id %d tr %d t %f \n", static_cast<int>(group_id(first)), u.t,
                   pass_time());
      run_now<methods::ifetch_unit::look_at_eats_ctrl>(c.object);
      if (kernel::failed()) return;
      java_exit(pass_time());
    }
    *e = {.iid = group_id(first), .iid_op = first.id, .acq_t = n, .rel_t = 0, .normal = g.get_eat};
    fetch::EatCount::wrote(u.t);
  }
  g.get_eat = 0;
  ++ifu.stager_count;
  Group& next = fetch::ring_entry(ifu, ifu.stager_count);
  next.btcalc_valid_time = next.valid_time = 0;
}

namespace {
const bool defined = define_method<&assign_valid_times>(methods::ifetch_unit::assign_valid_times_ctrl);
}  // namespace

}  // namespace model::stage
