// The dispatch process of an operation (its agent, started by decode): the
// store-hit-load check and the load-store-only rule, the group log, the
// decode pipe, the thread group's serializer, the admission of a group by
// its leading op, the store records, source and target mapping, the
// completion-table entry, a mailbox, and the hand-off to the issue-queue
// manager of its unit class, in which its life goes on.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/admission.hpp"
#include "model/mapper/dispatch/dispatch_build.hpp"
#include "model/mapper/dispatch/gct.hpp"
#include "model/mapper/dispatch/handoff.hpp"
#include "model/mapper/dispatch/mailbox_mark.hpp"
#include "model/mapper/dispatch/pools.hpp"
#include "model/mapper/dispatch/post_dispatch.hpp"
#include "model/mapper/dispatch/process_callees.hpp"
#include "model/mapper/dispatch/registers.hpp"
#include "model/mapper/dispatch/serializer.hpp"
#include "model/mapper/dispatch/source_counts.hpp"
#include "model/mapper/dispatch/target_map.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;
namespace mm = methods::mapper;

constexpr std::int64_t kStoreRecords = std::extent_v<decltype(mapper::issue_srq)>;
constexpr std::int64_t kRecentGroups = std::extent_v<decltype(mapper::last_dsp), 1>;
constexpr std::int64_t kCountCap = 200;  // ops and aops count no further
constexpr std::int64_t kNoTargetSkip = 0x40000;  // issue_flag: the op maps no targets
constexpr std::int64_t inst::*kSources[] = {&inst::reg_read_A, &inst::reg_read_B, &inst::reg_read_C,
                                            &inst::reg_read_D, &inst::reg_read_E};
constexpr std::int64_t inst::*kTargets[] = {&inst::reg_write_A, &inst::reg_write_B, &inst::reg_write_C};

// The debug lines of the dispatch process, written out of line: the process
// runs for every operation and the lines are rarely on.
[[gnu::cold, gnu::noinline]] void write_gtag_line(const Dispatch& d, const char* what) {
  std::fprintf(stderr, "%s - id %d trace %d gtag %d at %f\n", what, w(d.op->id), w(d.op->trace), w(d.op->gtag),
               pass_time());
}

void gtag_line(const Dispatch& d, const char* what) {
  if (debug(*d.st, d.st->gct_debug > 1)) [[unlikely]]
    write_gtag_line(d, what);
}

[[gnu::cold, gnu::noinline]] void write_group_line(const Dispatch& d, const char* what) {
  std::fprintf(stderr, "%s - id %d trace %d for group %d at %f\n", what, w(d.op->id), w(d.op->trace),
               w(d.op->gtag), pass_time());
}

void group_line(const Dispatch& d, const char* what) {
  if (debug(*d.st, d.st->gct_debug > 1)) [[unlikely]]
    write_group_line(d, what);
}

[[gnu::cold, gnu::noinline]] void write_progress_line(const Dispatch& d, const char* what) {
  std::fprintf(stderr, "%s - id %d trace %d gtag %d, prev_gtag %d prev_trace %d my_grup.trace %d at %f\n", what,
               w(d.op->id), w(d.op->trace), w(d.op->gtag), w(d.map->prev_gtag_decoder), w(d.map->prev_trace),
               w(d.group()->ttrace), pass_time());
}

void progress_line(const Dispatch& d, const char* what) {
  if (debug(*d.st, d.st->gct_debug > 1)) [[unlikely]]
    write_progress_line(d, what);
}

[[gnu::cold, gnu::noinline]] void write_shl_line(const Dispatch& d, const char* what) {
  std::fprintf(stderr, "%s SHL @ DSP - id %d trace %d for group %d at %f\n", what, w(d.op->id), w(d.op->trace),
               w(d.op->gtag), pass_time());
}

void shl_line(const Dispatch& d, const char* what) {
  if (debug(*d.st, d.st->shl_debug != 0)) [[unlikely]]
    write_shl_line(d, what);
}

[[gnu::cold, gnu::noinline]] void write_pending_kill_line(const inst& op, const Flush_tag& f) {
  std::fprintf(stderr, " mapper_in : pend kill id %d trace %d pend_t %d pend_id %d at %f\n", w(op.id), w(op.trace),
               w(f.pend_t), w(f.pend_id), pass_time());
}

[[gnu::cold, gnu::noinline]] void write_targets_line(const inst& op) {
  std::fprintf(stderr, "dispatch id %d trace %d gtag %d dtag %d write: A %d B %d C %d at %f\n", w(op.id),
               w(op.trace), w(op.gtag), w(op.dtag), w(op.reg_write_A), w(op.reg_write_B), w(op.reg_write_C),
               pass_time());
}

// Whether the op may hit a store in the store-hit-load table: the address
// part of a store.
bool asks_shl(const inst& op) {
  return !kFourThreads && op.expand_max <= 2 && unit_class(op) == 8 && op.access == 0 &&
         (op.really_a_storagen == 1 || has(op.etype, 0x10) || has(op.etype, 0x20));
}

// The load-store-only rule: store data of the fixed-point class moves to the
// load-store class; a load-store op without a load-store role is an error
// (four threads: it gets the role of its access).
void load_store_only_rule(const Dispatch& d) {
  inst& op = *d.op;
  const std::int64_t u = d.st->use_lsu_only;
  if (!kFourThreads && u == 0 && op.access == 2 && unit_class(op) == 4) {
    op.etype = ((op.etype & 0xbfffffff) | 0x80000000) & 0xffffffff;
    op.issue_flag |= 0x200;
  }
  if (u != 0 && op.access == 2 && unit_class(op) == 8) op.issue_flag |= 0x200;
  if (u > 1 && unit_class(op) == 8 && !has(op.etype, 0x100) && !has(op.etype, 0x1000) && !has(op.etype, 0x100000)) {
    if constexpr (kFourThreads) {
      op.etype |= op.access == 0 ? 0x1000 : op.access == 1 ? 0x100000 : 0x100;
    } else {
      std::fprintf(stderr,
                   "ERROR invalid units: id %d trace %d seq/max %d/%d image %08x etype %08x flags %08x at "
                   "%f\n",
                   w(op.id), w(op.trace), w(op.expand_seq), w(op.expand_max), static_cast<unsigned>(op.image),
                   static_cast<unsigned>(op.etype), static_cast<unsigned>(op.inst_flags),
                   pass_time());
      stop_run();
    }
  }
}

// The completion trace's address record of the op's instruction.
void record_addresses(const Dispatch& d) {
  const inst& op = *d.op;
  if (d.st->write_cmpl_trace_mode == 0 || op.id < 1 || op.id > kLastTracedId) return;
  Cmpl_trace_info_tag& e = d.st->cmpl_trace_info[op.trace][ring_index(op.arch_id, 600)];
  if (op.expand_seq == 1) e.xaddr_a = op.xaddr_a;
  if (e.addr == 0 && op.access != 0) e.addr = op.xaddr_a;
  const std::int64_t end = op.addr_end + op.xaddr_a - op.addr;
  if (op.access != 0 && end > e.addr_end) e.addr_end = end;
}

void stamp_reservations(const Dispatch& d) {
  inst& op = *d.op;
  Lwarx_stwcx_tag& l = d.st->lwarx_stwcx[op.trace];
  if (op.lwarx == 2 || op.lwarx == 4) {
    op.lwarx_dispatch_time = now();
    l.lwarx_id_at_dispatch = op.id;
  }
  if (op.lwarx == 5 || op.store_agen_for_stwcx == 1) op.lwarx_dispatch_time = l.lwarx_id_at_dispatch;
}

// The store records of the store-hit-load checks: the address part of a
// store claims the next record, its data part the youngest record its
// thread's address part claimed in this cycle.
void claim_store_records(const Dispatch& d) {
  mapper& map = *d.map;
  inst& op = *d.op;
  const std::int64_t now = dispatch::now();
  const bool lines = debug(*d.st, d.st->shl_debug != 0);
  if (op.uses_a_srq == 1) {
    const std::int64_t k = map.issue_srq_index;
    Issue_srq_tag& r = map.issue_srq[k];
    d.point(op.issue_srq_held, &r);
    r = {op.id, op.id, op.trace, now, 0, 0, r.type, op.addr, op.addr_end, op.addr_b, op.iaddr, op.iaddr_d};
    map.issue_srq_index = (k + 1) % kStoreRecords;
    if (lines)
      std::fprintf(stderr, "Claim agen issue_srq[%d] by id %d trace %d at %f\n", w(k), w(op.id), w(op.trace),
                   pass_time());
  }
  if ((op.access == 2 && op.noop == 0) || op.norm_store_forward > 100) {
    std::int64_t k = -1;
    for (std::int64_t i = 0; i < kStoreRecords; ++i) {
      const Issue_srq_tag& r = map.issue_srq[i];
      if (r.tstamp != now || r.ttrace != op.trace) continue;
      if (k < 0 || static_cast<std::uint64_t>(r.agen_iid) >= static_cast<std::uint64_t>(map.issue_srq[k].agen_iid))
        k = i;
    }
    if (k < 0) return;
    Issue_srq_tag& r = map.issue_srq[k];
    d.point(op.issue_srq_held, &r);
    r.iid = op.id;
    r.ttrace = op.trace;
    r.tstamp = now;
    r.issue_t = 0;
    r.type = op.reg_read_A / 100 == 1 ? 1 : 0;
    if (lines)
      std::fprintf(stderr, "Claim data issue_srq[%d] by id %d trace %d at %f\n", w(k), w(op.id), w(op.trace),
                   pass_time());
  }
}

// The dispatch tag: a new one per (group tag, thread) pair, counted per thread.
void tag_dispatch(const Dispatch& d) {
  mapper& map = *d.map;
  inst& op = *d.op;
  if (op.gtag == map.prev_dgtag && op.trace == map.prev_dtrace) {
    op.dtag = map.prev_dtag[op.trace].dtag;
    return;
  }
  op.dtag = ++map.prev_dtag[op.trace].dtag;
  map.prev_dgtag = op.gtag;
  map.prev_dtrace = op.trace;
}

// The op's mailbox, the lowest free one, by which the issue logic reaches it;
// none free stops the run. The search starts at the lowest-free mark; the
// boxes above it are mostly free.
void take_mailbox(const Dispatch& d) {
  inst& op = *d.op;
  stat_& st = *d.st;
  for (std::uint64_t k = MailboxMark::start(st); k < std::size(st.mail); ++k) {
    Mail_tag& m = st.mail[k];
    if (m.iid != 0) continue;
    MailboxMark::took(st, k);
    op.x = static_cast<std::int64_t>(k);
    ptr_assign(&op.mailbox, header_of(&op), &m, d.map->stat_.hdr);
    m.go = 2;
    m.message = 0;
    m.iid = op.id;
    m.reject_him = 0;
    m.trace_ml = op.trace;
    m.half = 0;
    return;
  }
  ptr_assign(&op.mailbox, header_of(&op), nullptr, nullptr);
  std::fprintf(stderr, " ran out of mailboxes time %f \n", pass_time());
  stop_run();
}

// The dispatch of an op whose group passed: the counts of live ops.
void count_dispatched(const Dispatch& d) {
  const inst& op = *d.op;
  stat_& st = *d.st;
  if (op.id != 0) {
    take_mailbox(d);
    if (st.ops < kCountCap) ++st.ops;
  }
  if (op.expand_seq == 1) {
    ++st.dispatched_ppc[op.trace].count;
    if (op.id != 0 && st.aops < kCountCap) ++st.aops;
  }
}

Task<> in(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  // Kept in the frame: the compiler would work them out again from the
  // context after every step that waits. Declared g first, they lie so that
  // map, op, st and t share the one frame line a serializer cycle reads.
  const std::int64_t g = d.op->trace_grup_ifu;
  mapper& map = *operands::pinned(d.map);
  inst& op = *operands::pinned(d.op);
  stat_& st = *operands::pinned(d.st);
  const int t = d.t();

  // Entry and the decode pipe.
  if (kScrollPrints && op.sub_id != 0) co_await call(mm::make_new_java_inst, c.object);
  if (asks_shl(op)) {
    if (co_await test(methods::fx_unit::check_shl_hit_inst, map.cluster[0].fxu)) {
      if (op.reg_write_A == kNoRegisterField) {
        dispatch_milestone(136, op);
        op.reg_write_A = op.reg_read_A;
        if (kScrollPrints) annotate_16_32(11, op.reg_write_A, op.trace + 100, op.id);
        shl_line(d, "HIT ");
      }
    } else {
      shl_line(d, "MISS");
    }
  }
  load_store_only_rule(d);
  map.control_ifetcher[t].in_pipe = op.id;
  co_await call_built<mm::log_grup_properties_inst, &log_grup_properties>(c, c.object);
  co_await group_record(d);
  record_addresses(d);
  gtag_line(d, "LOGGED         ");
  st.in_dispatch_path_time = now() + 1;
  co_await call(methods::ifetch_unit::decode_pipe_inst, map.traces[t].ifu);
  if (op.id == 0) {
    ++st.dispatched_tot;
    co_await end_agent();
  }
  stamp_reservations(d);
  progress_line(d, "EXIT DECODE");

  // The serializer of the thread group. A held op repeats this cycle, which
  // reads the frame's own references (map, op, st, t), not d's copies of them:
  // d lies on other lines of the frame.
  for (;;) {
    if (flush_covers(map.flush[t], op.id)) {
      if constexpr (kBuild.flush_clears_has_trace) d.group()->has_trace[t].iid = 0;
      if (op.op_number != 0 || taken(map.serializer, g, t)) co_await end_agent();
      gtag_line(d, "clean_DSP ");
      take(map.serializer, g, op);
      take(map.dispatcher_busy, g, op);
      co_await end_dispatch(d);
    }
    const Flush_tag& f = map.flush[t];
    if (map.delayed_flushing != 0 && f.pend_t != 0) {
      const std::uint64_t now = cycle();
      if (map.delayed_flushing_debug == 1 && static_cast<std::uint64_t>(st.scroll_begin2) <= now &&
          now <= static_cast<std::uint64_t>(st.scroll_end2))
        write_pending_kill_line(op, f);
      co_await end_agent();
    }
    if (map.logjam != 0) st.in_dispatch_path_time = now() + 1;
    if (!taken(map.serializer, g, t)) break;
    mark_stage_slot(d, st, 1);
    ++op.dispatch_held;
    co_await wait_for(1);
  }
  take(map.serializer, g, op);
  progress_line(d, "PAST SERALIZER");

  // The group's leader tests the group until it may dispatch. An op of the
  // group whose ops dispatch at present goes on: the last op past the
  // admission had its tag and thread. Group tags are counted per thread, so
  // the tag with the thread of the last GCT allocation can name another
  // thread's group, and a leader would skip its group's test.
  if (op.gtag == map.prev_gtag_decoder && op.trace == map.prev_trace_decoder) {
  } else if (op.trace != d.group()->ttrace) {
    group_line(d, "FOLLOW  TEST");
  } else {
    take(map.dispatcher_busy, g, op);
    group_line(d, "   NEW TO TEST");
    map.test_grup_time = now();
    op.x = kSampleOwnThread;
    co_await call_built<mm::update_delay_array_inst, &update_delay_array>(c, c.object);
    mark_stage_slot(d, st, 1);
    st.dispatched_grup_thread = t;
    map.first_try_dsp = 1;
    for (;;) {
      map.dispatch_info[g].testing = op.id;
      group_line(d, "   LOOP TO TEST");
      ++st.dispatched_attempt;
      if (co_await test(mm::test_grup_properties_inst, c.object)) break;
      if (flush_covers(map.flush[t], op.id)) co_await end_dispatch(d);
    }
    ++st.dispatched_number;
    map.dispatch_info[g].dispatched = now();
    map.dispatch[t].dispatch_state = 1;
    count_stall(st, op, 0);
    kernel::spawn<&count_post_dsp<bb>>(type_id::bb, c.object);
    st.dispatched_grup = 1;
    st.dispatched_grup_thread = t;
    map.dispatched_grup[t].xtime = now();
    op.c = 1;
    if (!co_await test_built<mm::test_virtual_hold_inst, &test_virtual_hold>(c, c.object)) block_next_cycle(d);
    const Grup_tag& gr = *d.group();
    map.last_dsp[op.trace_grup][ring_index(now(), kRecentGroups)] = {gr.loads, gr.stores, now()};
    group_line(d, "PASSED  TEST");
  }
  co_await call_built<mm::count_dsp_ops_inst, &count_dsp_ops>(c, c.object);
  map.prev_gtag_decoder = op.gtag;
  map.prev_trace_decoder = op.trace;

  // Store records, sources, the dispatch tag and targets.
  if (op.id <= kLastTracedId) claim_store_records(d);
  op.issue_flag &= ~std::int64_t{0x8000};
  if constexpr (!kFourThreads) count_sources(d);
  op.j = 0;
  // Unrolled: a field that names no register costs its load, its test and
  // the count, with no loop position kept in the frame across the steps.
#pragma clang loop unroll(full)
  for (std::int64_t inst::*source : kSources) {
    op.reg = op.*source;
    // A field that names no register maps nothing and passes: the mapping
    // is not called for it.
    if (op.reg >= kNoRegister ||
        co_await test_built<mm::setup_read_dependency_inst, &setup_read_dependency>(c, c.object))
      ++op.j;
  }
  if constexpr (!kFourThreads) count_missed_sources(d);
  co_await call_built<mm::log_dsp_dsp_inst, &log_dsp_dsp>(c, c.object);
  tag_dispatch(d);
  if (debug(st, st.issue_debug != 0)) [[unlikely]]
    write_targets_line(op);
  if (!has(op.issue_flag, kNoTargetSkip)) {
#pragma clang loop unroll(full)
    for (std::int64_t k = 0; k < 3; ++k) {
      op.j = k;
      op.reg = op.*kTargets[k];
      if (op.reg >= kNoRegister) continue;  // names no register: nothing to map
      // A flush of the op's thread ends it here.
      if (waits_for_entry(d)) co_await kernel::call<&wait_for_entry>(c.object);
      if (!co_await test_built<mm::setup_write_dependency_inst, &setup_write_dependency>(c, c.object))
        co_await end_agent();
    }
  }
  st.lj_rename_pool = 0;
  op.j = 0;

  // The completion-table entry.
  if constexpr (kFourThreads) {
    const std::uint64_t q = static_cast<std::uint64_t>(map.unified_queue_count[ring_index(op.myside, 2)].count);
    op.issue_flag = 24 - q <= 3 ? op.issue_flag | 0x20 : op.issue_flag & ~std::int64_t{0x20};
  } else if (has(op.etype, 0x10000)) {
    st.isync_dispatched[t].count = 1;
  }
  if (!co_await test_built<mm::allocate_gct_inst, &allocate_gct>(c, c.object))
    co_await kernel::call<&await_free_entry>(c.object);
  Cmpl_tag& entry = table_at(map.cmpl, op, "cmpl", map.cur_cmpl_index);
  if constexpr (kFourThreads) {
    if (co_await test_built<mm::check_for_egpr_inst, &check_for_egpr>(c, c.object)) entry.egpr = 1;
  }
  if (co_await test_built<mm::check_for_ecr_inst, &check_for_ecr>(c, c.object)) entry.ecr = 1;
  op.my_grup_has_branch = d.group()->has_branch[t].iid;

  // The mailbox, the release of the serializer and the hand-off.
  count_dispatched(d);
  release(map.serializer, g);
  release(map.dispatcher_busy, g);
  dispatch_milestone(7, op);
  op.cycle_dispatched = now();
  if (op.noop != 0) co_await transfer(mm::noop_complete_inst, c.object);
  const HandOff h = hand_off(op);
  if (h.fault == HandOff::stop) handoff_stop(op);
  if (h.fault == HandOff::no_case) co_await fail(15, here());
  if (h.fx_first) co_await call_built<mm::get_fx_issue_q_inst, &get_fx_issue_q>(c, c.object);
  apply_hand_off(d, h);
  if (h.late_biq && op.btag == 0) co_await call(methods::ifetch_unit::assign_late_biq_inst, map.traces[t].ifu);
  if (h.fp_queue) co_await call_built<mm::get_fp_issue_q_inst, &get_fp_issue_q>(c, c.object);
  if (h.fx_queue) co_await call_built<mm::get_fx_issue_q_inst, &get_fx_issue_q>(c, c.object);
  if (h.ls_queue) co_await call(mm::get_load_store_q_inst, c.object);
  if (st.reg_usage != 0) co_await call_built<mm::report_dsp_mapped_inst, &report_dsp_mapped>(c, c.object);
  co_await transfer(h.route, c.object);
}

const bool defined = define_method<&in>(mm::in_inst);

}  // namespace
}  // namespace model
