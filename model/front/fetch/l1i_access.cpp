// The L1I access agent: one per fetched group. It translates the fetch
// address through the instruction ERAT, looks the line up in the L1I and
// either makes the group stageable (a hit) or turns the miss into a
// translation, a wait for a request already in flight or a new miss request
// to the nest. It ends as soon as its thread's fetch is flushed.
#include "kernel/method.hpp"
#include "kernel/parm_replace.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/l1i_access.hpp"
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/stager_stamps.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/front/fetch/used_buffers.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

constexpr std::int32_t kSerial = 11901;
constexpr std::int64_t kGuardedCode = 36;  // random parameter code of `guarded`
constexpr std::int64_t kFlushedMark = 500;
constexpr std::int64_t kTranslationMissMark = 503;
constexpr std::int64_t kMissMark = 511;
constexpr std::int64_t kInvalidatedMark = 521;
constexpr std::int64_t kLastTranslationWait = 249;
constexpr std::int64_t kTouched = 999999999;
constexpr std::int64_t kBackground = 1;
constexpr std::int64_t kTouch = 2;

bool redirect_under_way(const ifetch_unit& ifu) {
  return ifu.fetch_state == 3 || ifu.fetch_state == 4 || ifu.fetch_state == 6;
}

void clear_prefetch_mark(ref& r) {
  if (r.prefetch == 3) r.prefetch = 0;
}

// The counts of a hit (the look-up's too), and the instructions' source for
// the completion trace.
void count_hit(Access& a) {
  ++a.st.POWER_ICACHE_STATS[a.t][1].count;
  if (a.st.write_cmpl_trace_mode != 0 && a.g.i_data_src == 0) a.g.i_data_src = 1;
  ++a.st.IC[a.r.wg][a.r.branch_taken][1].count;
  ++a.st.IC_PROB[a.r.wg][a.r.branch_taken][1].count;
}

void count_ea_search(Access& a, int found) {
  ++a.st.POWER_EAD[a.ifu.trace_if + 1][found].count;
  ++a.st.POWER_EAD[0][found].count;
}

// A translation miss: fetch waits for the translation of this group, which
// is read again (another access may have installed it) or translated.
Task<> translate_group(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ref& r = *c.data<ref>();
  Group& g = ifu.decode_buf[r.buf_index];
  fetch_milestone(kTranslationMissMark, u.t, r.fetch_id);
  ifu.fetch_state = 8;
  u.st->flush_ifetching[u.t].xtime = now();
  u.st->fetch_state = 5;
  u.st->smart_fetcher[u.t].ierat_miss_time = now();
  drop_younger(ifu, g.fetch_count);
  refer(ifu.trans_decode_buf, ifu, &g);
  r.prob_itlb = 0;
  r.start_wait_time = now();
  g.schedule = 0;
  r.z = (r.addr >> 12) & 0xffff;
  r.c = r.i_addr_b;
  r.a = 0;
  if (r.ipage_size != 0) co_await call(methods::L2cache::get_v_ipage_num_ref, ifu.L2);
  co_await call(methods::ifetch_unit::read_ierat_ref, c.object);
  if (r.missed_ierat == 1) {
    g.schedule = 0;
    clear_prefetch_mark(r);
    co_await call(methods::ifetch_unit::translate_ref, c.object);
  } else {
    u.st->next_to_last_ierat_hit[u.t].size = u.st->last_ierat_hit[u.t].size;
    u.st->last_ierat_hit[u.t].size = r.a;
    r.x = 3;
    co_await call(methods::ifetch_unit::thread_wait_x_ref, c.object);
  }
  g.schedule = 1;
  clear_prefetch_mark(r);
  co_await call(methods::ifetch_unit::spin_till_my_turn_ref, c.object);
  g.trans_valid_time = now() + 1;
  const std::int64_t w = now() - r.start_wait_time;
  auto& waits = u.st->IFETCH_TRAN_WAIT;
  if (static_cast<std::uint64_t>(w) < kLastTranslationWait) {
    ++waits[w].count;
  } else {
    ++waits[kLastTranslationWait].count;
    waits[kLastTranslationWait + 1].count += w;
  }
  r.missed_ierat = 0;
}

// An EA alias: the line is refetched after a translation-style restart of
// the group, whose younger groups give their buffers back.
Task<> restart_after_alias(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ref& r = *c.data<ref>();
  Group& g = ifu.decode_buf[r.buf_index];
  ifu.fetch_state = 8;
  u.st->flush_ifetching[u.t].xtime = now();
  u.st->fetch_state = 5;
  ++u.st->IC[r.wg][r.branch_taken][8].count;
  drop_younger(ifu, g.fetch_count);
  refer(ifu.trans_decode_buf, ifu, &g);
  g.trans_valid_time = 0;
  g.schedule = 0;
  r.a = g.fetch_time;
  const std::int64_t penalty = unstamp_younger(ifu, r.a);
  ifu.ifu_clb[ring_index(now() + 1 + u.bru->missed_icache, kClbRing)].miss_corr += penalty;
  r.x = 3;
  co_await call(methods::ifetch_unit::thread_wait_x_ref, c.object);
  g.schedule = 1;
  co_await call(methods::ifetch_unit::spin_till_my_turn_ref, c.object);
  g.trans_valid_time = now() + 1;
}

// After a hit of a thread that is due an instruction touch: three quiet
// cycles, then a touch request when a nest tag is free. True to hand the
// agent over to the request.
Task<bool> due_touch(Ctx c) {
  Unit u(c.object);
  ifetch_unit& ifu = *u.ifu;
  ref& r = *c.data<ref>();
  for (int cycle = 0; cycle < 3; ++cycle) {
    co_await wait_for(1);
    if (redirect_under_way(ifu) || u.flushed_now()) co_return false;
  }
  if (ifu.fetch_state == 12 || ifu.fetch_state == 7) co_return false;
  gps& nest = *deref<gps>(ifu.newgps);
  L1_5_ifu_touch_tag& touch = nest.L1_5_ifu_touch[u.t];
  if (free_nest_tag(nest, now()) < 0 || now() < touch.xt || u.ic->a_gps_fetch_req != 0) co_return false;
  touch.xt = kTouched;
  touch.misses = 0;
  r.under_bht = kTouch;
  co_return true;
}

Task<> L1I_access(Ctx c) {
  Unit u(c.object);
  // Kept in the frame: the compiler would work them out again from the
  // context after every wait.
  ifetch_unit& ifu = *operands::pinned(u.ifu);
  ref& r = *operands::pinned(c.data<ref>());
  L1Icache& ic = *operands::pinned(u.ic);
  stat_& st = *operands::pinned(u.st);
  const int t = u.t;

  // Start.
  ic.icache_port_time = now() + 1;
  r.trace = ifu.trace_if;
  r.gtag = r.id = ++ifu.fetch_req_id;
  r.demand = 1;
  if (group(ifu.istage_decode_buf) == nullptr) co_await fail(15, Line{__LINE__});
  const Group& fetched = *group(ifu.istage_decode_buf);
  r.addr = r.addr_end = fetched.fetch_addr;
  r.wg = st.wg_if[t].x;
  r.prefetch = 0;
  r.buf_index = decode::buffer_slot(fetched.fetch_count);
  r.shared = kBuild.shared;
  r.under_bht = 0;
  r.ics = r.lcs = (r.addr >> 5) & 3;
  std::int64_t guarded = kGuardedCode;
  r.guarded = T_parm_replace(&guarded);
  if (r.wg != 0 && r.wg != 1) co_await fail(15, Line{__LINE__});
  if (r.branch_taken != 0 && r.branch_taken != 1) co_await fail(15, Line{__LINE__});
  auto& counts = st.IC[r.wg][r.branch_taken];
  ++counts[0].count;
  if (ifu.fetch_state == 7 || ifu.fetch_state == 8 || ifu.fetch_state == 12) {
    ++counts[19].count;
    co_return;
  }

  // Translation.
  r.missed_ierat = 0;
  if (st.i_translate != 0) {
    r.z = (r.addr >> 12) & 0xffff;
    r.c = r.i_addr_b;
    r.a = st.last_ierat_hit[t].size;
    if (r.a != 0) co_await call(methods::L2cache::get_v_ipage_num_last_ref, ifu.L2);
    co_await call(methods::ifetch_unit::read_ierat_ref, c.object);
    if (r.missed_ierat == 0) {
      st.next_to_last_ierat_hit[t].size = st.last_ierat_hit[t].size;
      st.last_ierat_hit[t].size = r.a;
    }
  }
  Group& g = ifu.decode_buf[r.buf_index];
  if (st.write_cmpl_trace_mode != 0 && r.missed_ierat == 0 && g.i_trans_src == 0) g.i_trans_src = 1;
  Access a{ifu, r, g, ic, *deref<gps>(ifu.newgps), st, t};

  for (;;) {
    // Look-up: the re-entry point after every wait.
    const RealLine line = real_line(r);
    auto& power = st.POWER_ICACHE_STATS[t];
    ++power[0].count;
    ++st.icache_read;
    if (RealLine{ic.last_line[t].tag1, ic.last_line[t].r_addr_b} == line) ++power[4].count;
    r.y = (r.addr >> 3) & 3;
    ++power[5 + r.y].count;
    ic.last_line[t].tag1 = line.tag1;
    ic.last_line[t].r_addr_b = line.tag2;
    if (r.missed_ierat != 1) {
      // The fetch was counted once on entry; a look-up again after a wait
      // is not another fetch.
      ++st.IC_PROB[r.wg][r.branch_taken][0].count;
      g.used = 1;
      UsedBuffers::mark(ifu, g);
      r.a = l1i_set_of(r.addr);
      r.z = l1i_ea_tag_of(r.addr);
      L1iSet& set = ic.dir[r.a];
      const std::int64_t now = fetch::now();

      if (st.inf_IL1 != 0) {
        r.x = way_holding(set, line);
        if (r.x != kNoWay) {
          set[r.x].tstamp = now;
          if (set[r.x].sector[r.ics].valid == 0) set[r.x].sector[r.ics].valid = 1;
        } else {
          r.x = oldest_way(set);
          L1iWay& w = set[r.x];
          w.tag1 = line.tag1;
          w.tag2 = line.tag2;
          w.ea_tag = r.z;
          w.tstamp = now;
          w.trace_field = ic.all_threads;
          for (Valid_tag& s : w.sector) s.valid = 1;
        }
        if (kBuild.misaligned_test) co_await call(methods::ifetch_unit::test_misalligned_fetch_ref, c.object);
        if (g.stager_valid_time == 0) fetch::StagerStamps::stamp(ifu, g, fetch::now() + 1);
        count_hit(a);
        count_ea_search(a, 1);
        co_return;
      }

      r.y = ic.thread[t].bits;
      const bool search = ea_searched(set, r.z, r.y);
      r.x = search ? first_ea_match(set, r.z, r.y) : kNoWay;
      if (search) count_ea_search(a, r.x != kNoWay ? 1 : 0);
      if (r.x != kNoWay) {
        L1iWay& w = set[r.x];
        const std::int64_t valid = w.sector[r.ics].valid;
        if (valid != 0 && valid != 1) co_await fail(15, Line{__LINE__});
        if (holds(w, line) && valid == 1) {
          if (g.stager_valid_time == 0) {
            fetch::StagerStamps::stamp(ifu, g, now + 1);
            if (kBuild.misaligned_test) co_await call(methods::ifetch_unit::test_misalligned_fetch_ref, c.object);
            w.tstamp = fetch::now();
            ++w.line64[(r.r_addr_a >> 6) & 1].hit;
          }
          if (w.trace_ic != t) {
            ++st.POWER_ICACHE_SHARE;
            ++counts[2].count;
          }
          count_hit(a);
          if (!kBuild.touch_request || fetch::now() < a.nest.L1_5_ifu_touch[t].xt) co_return;
          if (co_await kernel::call<&due_touch>(c.object))
            co_await transfer(methods::ifetch_unit::make_gps_request_ref, c.object);
          co_return;
        }
      }
      if (holds_invalidated(set, line)) fetch_milestone(kInvalidatedMark, t, r.fetch_id);
    }
    co_await wait_for(1);

    // A miss settles for three cycles; a redirect of this thread ends it, a
    // BHT or BTAC redirect leaves a translated access running in the background.
    for (int settling = 0; settling < 2; ++settling) {
      if (settling == 1 && r.missed_ierat == 0) fetch_milestone(kMissMark, t, r.fetch_id);
      if (u.flushed_now()) {
        if (st.fetch_state != 2 || r.missed_ierat != 0) {
          ++counts[19].count;
          fetch_milestone(kFlushedMark, t, r.fetch_id);
          co_return;
        }
        r.under_bht = kBackground;
      }
      if (settling == 1) ic.gps_request[ring_index(fetch::now() + 1, 5)].xt = fetch::now() + 1;
      co_await wait_for(1);
    }
    ifu.retry_gps_request = ifu.retry_gps_request_itag = ifu.retry_gps_request_part = 0;
    if (u.flushed_now()) {
      ++ifu.ifetch_gps_requests;
      fetch_milestone(kFlushedMark, t, r.fetch_id);
      co_return;
    }
    if (redirect_under_way(ifu)) {
      fetch_milestone(kFlushedMark, t, r.fetch_id);
      co_return;
    }

    if (r.missed_ierat == 1) {
      if (r.under_bht != 0) co_return;
      co_await kernel::call<&translate_group>(c.object);
      continue;
    }

    // A translated group that missed: an EA alias restarts the group.
    clear_prefetch_mark(r);
    r.a = l1i_set_of(r.addr);
    r.z = l1i_ea_tag_of(r.addr);
    r.y = ic.thread[t].bits;
    r.x = ea_alias(ic.dir[r.a], r.z, r.y, real_line(r));
    if (r.x != kNoWay) {
      if (r.under_bht != 0) co_return;
      if (kBuild.direct_alias_clear)
        ic.dir[r.a][r.x].trace_field &= ~ic.thread[t].bits;
      else
        co_await call(methods::L1Icache::reduce_valids_ref, ifu.icache);
      co_await kernel::call<&restart_after_alias>(c.object);
      continue;
    }

    // The nest wait: once a cycle until the access ends, looks up again or
    // hands itself over to a new request.
    Next next{};
    for (;;) {
      if (u.flushed_now() || redirect_under_way(ifu)) {
        fetch_milestone(kFlushedMark, t, r.fetch_id);
        co_return;
      }
      if (r.id < ifu.L2ifar_id) {
        ++counts[19].count;
        co_return;
      }
      if (r.under_bht == 0) {
        if (g.stager_valid_time != 0) co_return;  // a reload delivered the group
        ifu.fetch_state = 12;
        ifu.imiss_start_time = fetch::now();
        st.flush_ifetching[t].xtime = fetch::now();
        st.fetch_state = 4;
        st.smart_fetcher[t].icache_miss_time = fetch::now();
        drop_younger(ifu, g.fetch_count);
        refer(ifu.gps_decode_buf, ifu, &g);
        g.schedule = 0;
      }
      r.abcd = 0;
      const std::int64_t code = co_await call(methods::mapper::check_ifu_cg_hold_ref, ifu.cmpl);
      next = act_on_coverage(a, code, fetch::now());
      if (next.kind != Next::Again) break;
      co_await wait_for(1);
    }
    switch (next.kind) {
      case Next::Request:
        co_await transfer(methods::ifetch_unit::make_gps_request_ref, c.object);
        co_return;
      case Next::Relookup:
        if (next.cycles != 0) {
          r.x = next.cycles;
          co_await call(methods::ifetch_unit::thread_wait_x_ref, c.object);
        }
        if (Group* waiting = group(ifu.gps_decode_buf)) waiting->schedule = 1;
        co_await call(methods::ifetch_unit::spin_till_my_turn_ref, c.object);
        continue;
      case Next::Bad:
        co_await fail(15, Line{__LINE__});
        co_return;
      default:
        co_return;
    }
  }
}

const bool defined = define_method<&L1I_access>(methods::ifetch_unit::L1I_access_ref, kSerial);

}  // namespace
}  // namespace model
