// A data beat of the nest for the core: a table-walk beat counts its
// sectors for the walk; a load beat marks its sectors of the load-miss-queue
// entry, records its bank writes and latencies, and starts the line's claim
// at the first data and its install once the line is complete.
#include <cstdint>
#include <cstdio>

#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d_receive/receive.hpp"
#include "support/threads/thread_groups.hpp"

namespace model::nest_return {

using namespace kernel;

namespace {

// The sectors a table-walk beat brings; -1 for a code no rule handles.
std::int64_t walk_sectors(std::int64_t source) {
  if (kFourThreads) return 1;
  switch (source) {
    case 1:
    case 5:
      return 2;
    case 4:
    case 7:
    case 11:
    case 15:
      return 1;
    default:
      return -1;
  }
}

constexpr std::int64_t kDataArrived = 142;

// The latency index of a source (code modulo 10) from a base for the L1.5:
// L1.5, L2, L3, memory; -1 for any other source.
std::int64_t latency_index(std::int64_t source, std::int64_t l15_index) {
  switch (source % 10) {
    case 5:
      return l15_index;
    case 1:
      return l15_index + 1;
    case 4:
      return l15_index + 2;
    case 7:
      return l15_index + 3;
    default:
      return -1;
  }
}

// PTEG debug lines are in every build, in the print window.
bool walk_prints(const stat_& st) { return st.print_emq_status >= 2 && in_window(st); }

// A beat of a prefetched table walk: the walk's sector count, and its source
// once all four sectors are back.
void take_prefetched_walk(Ctx c) {
  Receive r(c.object);
  const Datu_back_tag& back = r.ci->datu_back;
  const std::int64_t records = size_of(r.tlb->tlb_pteg_prefetch);  // 2 in the four-thread build
  for (std::int64_t k = 0; k < records; ++k) {
    Tlb_pteg_prefetch_tag& walk = r.tlb->tlb_pteg_prefetch[k];
    if (walk.lmqid != back.valid_lmqid) continue;
    const std::int64_t n = walk_sectors(back.stat_source);
    if (n < 0) return fail_body(15, here().value);
    walk.sectors_back += n;
    if (walk.sectors_back != 4) break;
    const std::int64_t source = back.stat_source % 10, all = all_threads_row();
    if (walk.i_d_type == 1) {
      ++r.st->IC_TRANS_GPS[walk.trace_pt][2][source].count;
      ++r.st->IC_TRANS_GPS[all][2][source].count;
    } else if (walk.i_d_type == 2) {
      ++r.st->DC_TRANS_GPS[walk.trace_pt][6][source].count;
      ++r.st->DC_TRANS_GPS[all][6][source].count;
    } else {
      return fail_body(15, here().value);
    }
    break;
  }
}

// A beat of an instruction-side (800 + i) or data-side (900 + i) table walk.
void take_walk(Ctx c, std::int64_t i, bool data_side) {
  Receive r(c.object);
  Datu_back_tag& back = r.ci->datu_back;
  const std::int64_t n = walk_sectors(back.stat_source);
  if (n < 0) return fail_body(15, here().value);
  L1Dcache& dc = *r.dc;
  if (!data_side) {
    dc.ptegs_back_i[i].count += n;
    if (walk_prints(*r.st))
      std::fprintf(stderr, "PTEG back Iside trace %d count %d at %f\n", w(i), w(dc.ptegs_back_i[i].count), pass_time());
    dc.ptegs_back_i_L2 = back.stat_source % 10;
    return;
  }
  Ptegs_back_d_tag& walk = dc.ptegs_back_d[i];
  walk.count += n;
  if (walk_prints(*r.st))
    std::fprintf(stderr, "PTEG back Dside trace %d count %d at %f\n", w(walk.trcx), w(walk.count), pass_time());
  if (walk.count <= 3 && r.tlb->tlb_pteg_fetch_on[1][walk.trcx].on != 0) {
    auto* d = c.data<ref>();
    d->trace = walk.trcx;
    d->trace_grup = calc_trace_grup(static_cast<std::uint64_t>(d->trace));
    d->a = 0;
    // The miss notice of a walk still waiting for parts: the four-thread core
    // has its own.
    if constexpr (kFourThreads)
      spawn(methods::L1Dcache::false_update_d_erat_ref, c.object);
    else
      spawn(methods::L1Dcache::update_d_erat_cosk_ref, c.object);
  }
  dc.ptegs_back_d_L2 = back.stat_source % 10;
  if constexpr (kFourThreads) {
    Dbankw_tag& bank = dc.dbankw[(now() + 4) % 10];
    bank.bbusy_time = now() + 4;
    bank.addr = back.valid_addr;
    bank.type = 2;
  } else {
    dc.dbankwx[0][now() % 10] = {now(), back.valid_addr, back.valid_addr + 28, 2, 0, walk.trcx, 1};
  }
}

// The data-source code of the completion trace for the first (`first`) and
// the second record of an operation.
std::int64_t trace_source(std::int64_t source, bool first) {
  const std::int64_t s = source % 10;
  if (s == 5) return 2;
  if (s >= 1 && s <= 3) return first ? 3 : 2;
  if (s == 4 || s == 6) return 4;
  if (s >= 7) return first ? 5 : 4;
  return 0;
}

void note_trace_source(stat_& st, LMQ_tag& e, std::int64_t source) {
  if (st.write_cmpl_trace_mode == 0 || e.inst_id > kLastTracedId) return;
  for (auto [id, first] : {std::pair{e.arch_id, true}, std::pair{e.arch_id2, false}}) {
    Cmpl_trace_info_tag& rec = st.cmpl_trace_info[e.trace_lmq][id % 600];
    if (rec.d_data_src == 0 && id != 0 && id == rec.arch_id) rec.d_data_src = trace_source(source, first);
    e.arch_id = 0;
  }
}

// The entry's line has `field` set in all four sectors, a sectored line in
// both sectors of the 64-byte half of its miss.
bool line_in(const LMQ_tag& e, bool sectored, std::int64_t Sector3_tag::*field) {
  if (sectored) {
    const std::int64_t k = (e.miss_addr >> 5) & 3;
    return e.sector[k].*field != 0 && e.sector[k ^ 1].*field != 0;
  }
  std::int64_t n = 0;
  for (const Sector3_tag& sector : e.sector) n += sector.*field != 0;
  return n == 4;
}

// Marks sector s of the entry arrived from `source`; 1 when it is the sector
// of the miss address.
int mark_sector(LMQ_tag& e, std::int64_t s, std::int64_t source) {
  Sector3_tag& sector = e.sector[s];
  sector.valid = sector.written_t = now();
  sector.src = source;
  return s == ((e.miss_addr >> 5) & 3) ? 1 : 0;
}

// The first data wakes the operations held after a reject.
void wake_rejected(Receive& r, LMQ_tag& e, std::int64_t entry, std::int64_t valid, std::int64_t source) {
  if (e.wake_up != 0 || e.seen_reject == 0) return;
  e.wake_up = now();
  r.st->lmq_suspend_busy = 0;
  r.st->lmq_suspend_wake_time = now();
  if (r.st->print_hold_lmq != 0 && in_print_window(*r.st))
    std::fprintf(stderr,
                 source % 10 == 5 ? "WAKE UP L1.5 %d VALID - LMQ[%d] inst id %d trace %d at %f\n"
                                  : "WAKE UP NON-L1.5 %d VALID - LMQ[%d] inst id %d trace %d at %f\n",
                 w(valid), w(entry), w(e.inst_id), w(e.trace_lmq), pass_time());
}

// A load beat for entry `entry`.
void take_load_beat(Ctx c, std::int64_t entry) {
  Receive r(c.object);
  L1Dcache& dc = *r.dc;
  stat_& st = *r.st;
  const Datu_back_tag& back = r.ci->datu_back;
  LMQ_tag& e = dc.LMQ[entry];
  const std::int64_t t = now(), source = back.stat_source, a = back.valid_addr, s = (a >> 5) & 3;
  if (!takes_beat(e, a)) return;
  const bool sectored = dc.sectored_dcache == 1;
  const bool was_complete = sectored && line_in(e, sectored, &Sector3_tag::valid);
  entry_milestones(dc, e, kDataArrived);
  dc.write_back_busy = 1;
  dc.critical_sector = mark_sector(e, s, source);
  std::int64_t other = -1;
  if (two_sectors(source)) {
    c.data<ref>()->x = s;
    run_now<methods::L1Dcache::get_complement_sector_ref>(c.object);
    if (failed()) return;
    other = c.data<ref>()->x;
    dc.critical_sector += mark_sector(e, other, source);
  }
  if (e.prefetched == 0 && dc.critical_sector != 0) {
    const std::int64_t index = latency_index(source, 12);
    if (index < 0) return fail_body(15, here().value);
    for (std::int64_t k : {index, std::int64_t{19}}) {
      st.total_load_miss_wait_time[k].count += t - e.start_wait_time;
      ++st.total_load_miss[k].count;
    }
  }
  ++st.POWER_DCACHE_WRITE[e.trace_lmq].count;
  note_trace_source(st, e, source);
  if constexpr (kFourThreads) {
    Dbankw_tag& bank = dc.dbankw[(t + 4) % 10];
    bank.bbusy_time = t + 4;
    bank.addr = a;
    bank.type = 0;
    bank.sectors = 1;
  } else {
    dc.dbankwx[0][t % 10] = {t, a, a + 28, 0, e.inst_id, e.trace_lmq, other >= 0 ? 2 : 1};
    if (other >= 0) {
      const std::int64_t b = a - 32 * s + 32 * other;
      dc.dbankwx[1][t % 10] = {t, b, b + 28, 0, e.inst_id, e.trace_lmq, 2};
    }
  }
  std::int64_t valid = 0;
  for (const Sector3_tag& sector : e.sector) valid += sector.valid != 0;
  e.valid_source = source % 10;
  wake_rejected(r, e, entry, valid, source);

  if ((two_sectors(source) && valid == 2) || valid == 1) {
    e.assign_cache_line_time = t + 2;
    e.dval = 1;
    e.L2_miss_pending = 0;
    const std::int64_t l = t - e.using_time;
    const std::int64_t last = size_of(st.LOAD_MISS_WAIT) - 1;
    ++st.LOAD_MISS_WAIT[l < 0 ? 0 : (l < last ? l : last)].count;
    const std::int64_t index = latency_index(source, 2);
    if (index < 0) return fail_body(15, here().value);
    for (std::int64_t k : {index, std::int64_t{9}}) {
      st.total_load_miss_wait_time[k].count += l;
      ++st.total_load_miss[k].count;
    }
  }
  // A sectored line is complete once, with the half of its miss; the nest
  // may bring the other half first.
  if (!was_complete && line_in(e, sectored, &Sector3_tag::valid)) {
    if (line_in(e, sectored, &Sector3_tag::written_t)) e.update_directory_time = t + 5;
    dc.ruvan_dir_bus[(t + 5) % 10].bbusy_time = t + 5;
    const std::int64_t from = source % 10, all = all_threads_row();
    if (from_summary_l2(from)) ++st.DC[e.prefetched][3].count;
    if (beyond_summary_l2(from)) ++st.DC[e.prefetched][4].count;
    ++st.DC_GPS[e.trace_lmq][e.prefetched][from].count;
    ++st.DC_GPS[all][e.prefetched][from].count;
  }
}

// A return index that names none of the table's places stops the run.
[[noreturn]] void stop_unknown_index(std::int64_t index) {
  std::fprintf(stderr, "ERROR: nest data return for index %d, which names no load-miss-queue entry or table walk t %f\n",
               w(index), pass_time());
  stop();
}

}  // namespace

void entry_milestones(const L1Dcache& dc, const LMQ_tag& e, std::int64_t value) {
  if (!kScrollPrints) return;
  if (e.prefetched == 0 && e.inst_id <= kLastTracedId) milestone(value, e.trace_lmq + 100, e.inst_id);
  // A prefetch that no stream sent (a delta request's touch, stream 1000)
  // has no stream whose load the milestone could name.
  if (e.prefetch_alloced != 0 && e.ddcbt == 0 && e.streamm >= 0 && e.streamm < size_of(dc.L1_base_addr)) {
    const std::int64_t id = dc.L1_base_addr[e.streamm].L1_id;
    if (id <= kLastTracedId) milestone(value, e.trace_lmq + 210, id);
  }
}

void take_data_return(Ctx c) {
  Receive r(c.object);
  Datu_back_tag& back = r.ci->datu_back;
  if (back.valid != 1) return;
  const std::int64_t index = back.valid_lmqid;
  const std::int64_t inst_walks = size_of(r.dc->ptegs_back_i);
  const std::int64_t data_walks = size_of(r.dc->ptegs_back_d);
  if (index > kNothingToDo) {
    kernel::invoke<&take_prefetched_walk>(c.object);
  } else if (index >= kInstWalkBase && index < kInstWalkBase + inst_walks) {
    kernel::invoke<&take_walk>(c.object, index - kInstWalkBase, false);
  } else if (index >= kDataWalkBase && index < kDataWalkBase + data_walks) {
    kernel::invoke<&take_walk>(c.object, index - kDataWalkBase, true);
  } else if (index >= 0 && index < kLmqEntries) {
    return kernel::invoke<&take_load_beat>(c.object, index);
  } else if (index != kNothingToDo) {
    stop_unknown_index(index);
  }
  if (failed()) return;
  back.valid = 0;
}

}  // namespace model::nest_return
