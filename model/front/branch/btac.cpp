// The branch target address cache of a thread: a two-way, 64-set table from
// a fetch group's address to the target of a taken branch in it. Its lookup
// at the stage step (and an ideal one), its update screen, its write with
// replacement and the random windows that block writes. Nothing in the model
// starts the lookups or the update.
#include "model/front/branch/btac.hpp"

#include <type_traits>

#include "model/front/branch/groups.hpp"
#include "model/inventory/steps.hpp"
#include "support/fetch_groups/lookup_writes.hpp"
#include "support/random/random_streams.hpp"

namespace model {
namespace branch {
namespace {

using namespace kernel;

constexpr std::int64_t kRing = std::extent_v<decltype(ifetch_unit::decode_buf)>;
constexpr std::int64_t kSets = std::extent_v<decltype(ifetch_unit::btac)>;
constexpr std::int64_t kBiqEntries = std::extent_v<decltype(ifetch_unit::BIQ)>;
constexpr std::int64_t kWriteRing = std::extent_v<decltype(ifetch_unit::btac_write)>;
constexpr std::int64_t kTagMask = 0x3ffff;      // bits 2 to 19 of the fetch address
constexpr std::int64_t kLowTarget = 0x3fffff;   // target bits an entry supplies
constexpr std::int64_t kBtacRedirect = 2;       // fetch_state
constexpr std::uint64_t kRandomWrites = 8;      // writes between random blocks: 0 to 7
constexpr std::uint64_t kLongestBlock = 7;      // cycles a random block lasts: 1 to 7

bool marked(const Xt_tag (&ring)[kWriteRing], std::int64_t cycle) {
  return ring[ring_index(cycle, kWriteRing)].xt == cycle;
}
void mark(Xt_tag (&ring)[kWriteRing], std::int64_t cycle) { ring[ring_index(cycle, kWriteRing)].xt = cycle; }

// The address a group is looked up and written by: its own on path 2, else
// the group's before it.
std::int64_t group_address(const Decode_buf_save0_tag& g) { return g.path == 2 ? g.fetch_addr : g.previous_fetch_addr; }

// Redirects fetch from the group to the target t (the fetch agent's BTAC
// redirect) and finds the group's branch that goes there.
Bad redirect(ifetch_unit& ifu, Decode_buf_save0_tag& g, std::int64_t t, std::int64_t br_pos) {
  const std::optional<GroupSpan> span = group_span(g);
  if (!span) return bad_here();
  ifu.fetch_state = kBtacRedirect;
  ifu.stage_state = 1;
  ifu.resolve_addr = t;
  ifu.resolve_taken = 1;
  ifu.bht_specs = {1, t};
  g.btac_br_pos = br_pos;
  g.btac_redirect = 1;
  fetch_group::lookup_inputs_written(ifu.trace_if);
  g.btac_trgt_addr = t;
  ifu.pending_BTAC_branch_id = 0;
  ifu.pending_BTAC_ifetch_count = ifu.stager_count;
  for (std::int64_t s = fetch_slot(g); s < span->end_slot; ++s) {
    const Inst_tag& r = g.inst[s];
    if ((r.br_type >= 2 || r.bcp8 == 10) && r.actually_taken != 0 && r.target_addr == t) {
      ifu.pending_BTAC_branch_id = r.id + 1;
      g.btac_redirect = r.id;
      break;
    }
  }
  return {};
}

bool btac_predict(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  const std::int64_t t = now();
  Decode_buf_save0_tag& g = ifu.decode_buf[ring_index(ifu.stager_count, kRing)];
  if (g.stager_valid_time != t || g.used != 1) return true;
  ptr_assign(&ifu.btac_decode_buf, header_of(&ifu), &g, header_of(&ifu));
  ifu.btac_decode_ptr = fetch_slot(g);
  const std::int64_t id = g.inst[ifu.btac_decode_ptr].id;
  if (id == 0 || id > kWrongPath) return true;
  g.btac_redirect = 0;
  fetch_group::lookup_inputs_written(ifu.trace_if);
  const std::int64_t a = group_address(g);
  const std::int64_t tag = (a >> 2) & kTagMask;
  g.btac_tag_h = tag;
  g.btac_index_h = (a >> 2) & (kSets - 1);
  if (marked(ifu.btac_write, t)) return true;  // a write occupies the table
  if ((g.origin == 2 || g.origin == 3) &&
      (marked(ifu.btac_write, t - 2) || marked(ifu.btac_write, t - 3) || marked(ifu.btac_redirect_record, t - 2)))
    return true;
  auto& set = ifu.btac[g.btac_index_h];
  Btac_tag* hit = nullptr;
  for (Btac_tag& e : set)
    if (hit == nullptr && e.path == g.path && e.ifar_address == tag) hit = &e;
  if (hit == nullptr) {
    for (const Btac_tag& e : set)
      if (e.ifar_address == tag) {
        ifu.btac_previous_tgt = e.trgt_address;
        ifu.btac_previous_xt = t;
        break;
      }
    return true;
  }
  ifu.btac_correct = 1;
  if (hit->ctr == 0) {
    ifu.btac_correct = 0;
    return true;
  }
  const std::int64_t target = (hit->trgt_address & kLowTarget) | (g.fetch_addr & ~kLowTarget);
  if (Bad bad = redirect(ifu, g, target, hit->br_pos)) {
    stop_at(bad);
    return false;
  }
  return true;
}

// The ideal lookup: the group's first taken branch with an immediate target
// that does not link redirects fetch.
bool btac_predicts_perf(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto* group = static_cast<Decode_buf_save0_tag*>(ifu.btac_decode_buf.addr);
  if (group == nullptr) return true;
  Decode_buf_save0_tag& g = *group;
  const std::optional<GroupSpan> span = group_span(g);
  if (!span) {
    fail_unhandled();
    return false;
  }
  for (std::int64_t s = fetch_slot(g); s < span->end_slot; ++s) {
    const Inst_tag& r = g.inst[s];
    const bool qualifies = r.id >= 1 && r.id <= kWrongPath && (r.br_type == 2 || r.br_type == 3) &&
                           r.branch_and_link == 0 && r.bcp8 != 11;
    if (!qualifies || r.actually_taken == 0) continue;
    if (Bad bad = redirect(ifu, g, r.target_addr, s)) {
      stop_at(bad);
      return false;
    }
    g.btac_redirect = r.id;  // the chosen branch, whichever branch the search met first
    break;
  }
  return true;
}

// The update's eligibility screen. An ineligible branch ends the update; the
// model defines no eligible case, which stops the run.
bool update_btac(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& b = *c.data<inst>();
  b.my_BIQ = ifu.BIQ[ring_index(b.btag, kBiqEntries)];
  const bool ineligible =
      b.br_type == 4 || b.br_type == 5 || b.br_type == 6 || b.br_type == 7 || b.my_BIQ.path == 3 ||
      (b.image & 2) != 0 ||
      ((b.br_type == 2 || b.br_type == 3) && ((b.iaddr >> 22) & 0x1f) != ((b.my_BIQ.target_addr >> 22) & 0x1f)) ||
      b.branch_and_link != 0 || b.bcp8 == 10 || b.bcp8 == 11 || b.id > kWrongPath || b.my_BIQ.ifar_address == 0;
  b.a = ineligible ? 0 : 1;
  if (b.current_state != 0 && b.current_state != 1) {
    fail_unhandled();
    return false;
  }
  if (!ineligible) {
    fail_unhandled();
    return false;
  }
  return true;
}

// Blocks writes for the next 1 to 7 cycles.
bool block_btac_write_window(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  const std::int64_t t = now();
  const auto k = static_cast<std::int64_t>(1 + select_random(kLongestBlock));
  for (std::int64_t j = 1; j <= k; ++j) mark(ifu.btac_write_kill, t + j);
  return true;
}

const bool defined = define_method<&btac_predict>(methods::ifetch_unit::btac_predict_ctrl) &&
                     define_method<&btac_predicts_perf>(methods::ifetch_unit::btac_predicts_perf_ctrl) &&
                     define_method<&update_btac>(methods::ifetch_unit::update_btac_inst) &&
                     define_method<&block_btac_write_window>(methods::ifetch_unit::block_btac_write_window_inst);

}  // namespace

Task<> write_btac(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  auto& b = *c.data<inst>();
  if (marked(ifu.btac_write_kill, now())) {
    ifu.btac_write_killed = 1;
    co_return;
  }
  if (ifu.btac_random_count == 0) {
    ifu.btac_random_count = static_cast<std::int64_t>(select_random(kRandomWrites));
    ifu.btac_write_killed = 1;
    co_await call(methods::ifetch_unit::block_btac_write_window_inst, c.object);
    co_return;
  }
  ifu.btac_write_killed = 0;
  ifu.btac_random_count -= 1;
  mark(ifu.btac_write, now() + 1);
  co_await wait_for(1);

  const std::int64_t t = now();
  if (b.a < 0 || b.a >= kSets) co_await unhandled_value();
  auto& set = ifu.btac[b.a];
  b.v = b.my_BIQ.path;
  ifu.replace_btac = 0;
  if (b.c == 1) {
    Btac_tag* hit = nullptr;
    for (Btac_tag& e : set)
      if (hit == nullptr && e.ifar_address == b.b) hit = &e;
    if (hit == nullptr) {
      ifu.replace_btac = 1;
    } else if (b.y == 2) {
      hit->ctr = 0;
    } else {
      hit->iid = b.id;
      hit->set_t = t;
      hit->path = b.v;
      hit->br_pos = b.val1;
      if (hit->trgt_address == b.target_addr) {
        if (hit->ctr == 0) hit->ctr = 1;
      } else {
        hit->trgt_address = b.target_addr;
        hit->ctr = 1;
      }
    }
  } else if (b.c == 0) {
    for (Btac_tag& e : set)
      if (e.ctr != 0 && e.ifar_address == b.b) {
        e.ctr -= 1;
        break;
      }
  } else {
    co_await unhandled_value();
  }
  if (ifu.replace_btac != 1) co_return;
  // The oldest way (way 1 on a tie); path 2 always takes way 0.
  Btac_tag& victim = b.v == 2 || set[0].set_t < set[1].set_t ? set[0] : set[1];
  victim.ifar_address = b.b;
  victim.trgt_address = b.target_addr;
  victim.iid = b.id;
  victim.set_t = t;
  victim.path = b.v;
  victim.br_pos = b.val1;
  victim.ctr = 1;
}

}  // namespace branch
}  // namespace model
