// The decode stage of one hardware thread (ifetch_unit::decode_ctrl). Run as
// a thread's root agent it sets up the master decoder (thread 0) or ends; run
// by the master decoder as a sub-call, it performs one decode cycle of the
// thread and answers 1.
#include <cstdio>

#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/front/decode/decode_callees.hpp"
#include "model/front/decode/decode_cycle.hpp"
#include "model/front/decode/decode_step.hpp"
#include "model/front/decode_pipe/pipe.hpp"
#include "model/front/decode/register_writers.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/built_calls.hpp"
#include "support/fatal/java_exit.hpp"
#include "support/threads/thread_groups.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace decode;

inline constexpr int kCmplRateColumns = static_cast<int>(std::extent_v<decltype(stat_::CMPL_RATE), 1>);
inline constexpr int kGroupEndColumns = static_cast<int>(std::extent_v<decltype(stat_::GROUP_END), 1>);
static_assert(std::extent_v<decltype(ifetch_unit::decode_buf)> == kRules.buffers);

// Whether every completion count the histograms take is 0: nothing completed
// since the last thread's decode step, as every thread's step after the
// first of a cycle mostly finds.
bool no_completions_counted(const mapper& map) {
  std::int64_t any = map.grp_cmpl_count;
  for (int t = 0; t < CORVANE_THREADS; ++t) any |= map.grp_cmpl_count_tr[t].count;
  for (const Count_tag& g : map.grp_cmpl_count_trg) any |= g.count;
  return any == 0;
}

// Completion-rate histograms of the cycle; the mapper's completion counts
// start again. With every count 0 each row takes a cycle in column 0 and the
// counts stay as they are.
void count_completion_rates(stat_& st, mapper& map) {
  if (no_completions_counted(map)) {
    st.CMPL_RATE[all_threads_row()][0].count += 1;
    for (int t = 0; t < CORVANE_THREADS; ++t) st.CMPL_RATE[t][0].count += 1;
  } else {
    if (map.grp_cmpl_count >= 0 && map.grp_cmpl_count < kCmplRateColumns)
      st.CMPL_RATE[all_threads_row()][map.grp_cmpl_count].count += 1;
    for (int t = 0; t < CORVANE_THREADS; ++t) {
      const std::int64_t n = map.grp_cmpl_count_tr[t].count;
      if (n >= 0 && n < kCmplRateColumns) st.CMPL_RATE[t][n].count += 1;
      map.grp_cmpl_count_tr[t].count = 0;
    }
    for (Count_tag& g : map.grp_cmpl_count_trg) g.count = 0;
    map.grp_cmpl_count = 0;
  }
  map.grp_cmpl_attempt = 0;
}

// Clears the counters and flags of the group that starts.
void open_group(ifetch_unit& u, mapper& map) {
  u.fpus_per_grup = u.vmxs_per_grup = u.fxus_per_grup = u.lsus_per_grup = 0;
  u.brus_per_grup = u.brus_tak_per_grup = u.brl_per_grup = 0;
  u.brlc_per_grup = u.brlc_per_grup_br = u.brlc_per_grup_nonbr = u.slot0_per_grup = 0;
  u.slot2_used = u.slot5_used = u.reg_read_total = u.cracked_2_way = 0;
  for (Count_tag& s : u.spr_reader_in_group) s.count = 0;
  u.serializer_in_group = u.isync_in_group = u.end_group_on_stwcx = u.end_group_on_lwarx = 0;
  u.actual_number_in_group = u.assigned_next_grup = u.grup_end = 0;
  if (map.fuse_any != 0) free_writers(writers_of(map, u.trace_if));
}

// The first instruction of a cycle waits while the link and count writers
// decoded this cycle by all threads are at their limits.
bool link_count_writer_fits(const Inst_tag& i, const mapper& map) {
  for (const std::int64_t r : {i.reg_write_A, i.reg_write_B}) {
    if (!link_or_count(r)) continue;
    bool fits = map.brlc_per_grup + 1 <= 3;
    if (i.br_type != 0)
      fits = fits && map.brlc_per_grup_br + 1 <= 2 && (r != 300 || map.brl_per_grup + 1 <= 1);
    else
      fits = fits && map.brlc_per_grup_nonbr + 1 <= 1;
    if (!fits) return false;
  }
  return true;
}

// Decode state 0: takes the next buffer when it is valid; false when the
// cycle ends.
bool take_buffer(ifetch_unit& u, ctrl& d, stat_& st, const mapper& map, bool& failed) {
  const std::int64_t t = u.trace_if;
  const auto now = static_cast<std::int64_t>(cycle());
  u.decode_slot_ptr = 0;
  st.decoder[t].milli = 0;
  compute_logjam(u, map);
  if (u.decode_hold_time == now) {
    st.state_ds[t].x = 0;
    return false;
  }
  const Decode_buf_save0_tag& b = current_buffer(u);
  if (!decodable(u, b, now)) {
    st.state_ds[t].x = 0;
    if (u.decode_cache_idu_bypass == 1)
      u.decode_cache_idu_bypass = 0;
    else if (u.decode_cache_idu_bypass != 0)
      failed = true;
    return false;
  }
  u.decode_slot_ptr = start_slot(b);
  const Inst_tag& first = b.inst[u.decode_slot_ptr];
  d.abcd = 1;
  if (wrong_path(first.id)) d.abcd = 0;
  if (first.br_type > 1) d.abcd = 2;
  if (first.expand_type == 1) d.abcd = 3;
  d.dummy = b.origin;
  return true;
}

// The first decode stage holds an op of the thread, as the decode pipe marks
// it (in the one-thread build the unit's own stage table).
bool decode_stage_busy(ifetch_unit& u, stat_& st, mapper& map) {
  if (!decode_pipe::stage_marked(u, map, decode_pipe::stage_column(u.trace_if, u.trace_grup_if), 0)) return false;
  st.state_ds[u.trace_if].x = u.logjam + 4;
  map.decode_rotate_sel -= 1;
  return true;
}

// Decode state 1 past its stalls: opens the group of the cycle at the current
// instruction. Out of line: in line it parts the stalled cycles' path.
[[gnu::noinline]] std::int64_t open_decode_group(Ctx c, ifetch_unit* u, stat_* st, mapper* map) {
  auto* d = c.data<ctrl>();
  const auto now = static_cast<std::int64_t>(cycle());
  st->state_ds[u->trace_if].x = 1;
  u->bb_count += 1;
  u->decodes_this_cycle = u->cracked_this_cycle = u->instrs_this_cycle = 0;
  if (u->decode_slot_ptr < 0 || u->decode_slot_ptr > 15) return stop_here();
  const Inst_tag& first = current_buffer(*u).inst[u->decode_slot_ptr];
  d->dummy = first.id;
  if (kRules.lr_ctr_limits && !link_count_writer_fits(first, *map))
    return static_cast<std::int64_t>(AfterGroup::kCycleEnds);
  u->ifu_clb[ring_index(now - 2, 10)].decode_t = now - 2;
  return decode_group(c);
}

// Decode state 1: a busy decode stage or a branch flush's block ends the
// cycle, else the group opens.
std::int64_t decode_buffer(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* st = deref<stat_>(u->stat_);
  auto* map = deref<mapper>(u->mapper);
  u->expand_misalligned = 0;
  st->decoder[u->trace_if].milli = 0;
  if (!compute_logjam(*u, *map)) return stop_here();
  if (decode_stage_busy(*u, *st, *map)) return static_cast<std::int64_t>(AfterGroup::kCycleEnds);
  if (static_cast<std::int64_t>(cycle()) <= u->block_decode_on_br_flush_t) {
    st->state_ds[u->trace_if].x = 0;
    return static_cast<std::int64_t>(AfterGroup::kCycleEnds);
  }
  return open_decode_group(c, u, st, map);
}

// Decode state 2: the millicode stall, then one group of the expansion. True
// when the cycle ends, false when the thread may start another group. Out of
// line: few cycles reach it, and in line it parts the decode cycle's hot code.
[[gnu::noinline]] bool millicode(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* st = deref<stat_>(u->stat_);
  auto* map = deref<mapper>(u->mapper);
  const std::int64_t t = u->trace_if;
  const auto now = static_cast<std::int64_t>(cycle());
  if (!compute_logjam(*u, *map)) return stop_here();
  if (decode_stage_busy(*u, *st, *map)) {
    st->POWER_UCODE_STALL += 1;
    return true;
  }
  trace_read& tr = ring_of(*u);
  if (u->milli_stalls != 0 || now < map->bypass_ucode_time) {
    u->last_decode_milli_stall_time = now;
    if (u->milli_stalls != 0) u->milli_stalls -= 1;
    const std::int64_t id = tr.I[u->decode_milli_ptr % ring::kSlots].id;
    if (kScrollPrints && id > 0 && !wrong_path(id)) milestone(6, t + 100, id);
    st->POWER_UCODE += 1;
    st->state_ds[t].x = 2;
    return true;
  }
  st->state_ds[t].x = 3;
  u->bb_count += 1;
  u->decodes_this_cycle = 0;
  const bool correct_path = !wrong_path(u->decode_milli_ptr);
  if (u->first_milli == 1) {
    u->grps_per_milli = 0;
    const auto slot = static_cast<std::size_t>(u->decode_milli_ptr % ring::kSlots);
    const Inst_tag* r = nullptr;
    if (correct_path || st->send_wg_inst2 == 2)
      r = &tr.I[slot];
    else if (st->send_wg_inst2 == 1 || st->send_wg_inst2 == 3)
      r = &tr.Iw[slot];
    else
      return stop_here();
    u->normal_milli = r->expand_seq == 1 ? 1 : 0;
  }
  return correct_path ? test_now<methods::ifetch_unit::correct_path_milli_ctrl>(c.object)
                      : test_now<methods::ifetch_unit::wrong_path_milli_ctrl>(c.object);
}

// One decode cycle of the thread, up to its end (the end-of-cycle step
// follows in the caller).
void decode_cycle(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(u->stat_);
  auto* map = deref<mapper>(u->mapper);
  u->decodes_this_cycle = 0;
  u->quad_word_done = 0;  // quad words decoded in this cycle
  count_completion_rates(*st, *map);
  bool bad = false;
  for (;;) {
    if (!eligible(*u, *d, *st, *map)) {
      if (u->decode_state == 0) u->decode_slot_ptr = 0;
      compute_logjam(*u, *map);
      u->assigned_next_grup = 0;
      return;
    }
    open_group(*u, *map);
    switch (u->decode_state) {
      case 0:
        if (!take_buffer(*u, *d, *st, *map, bad)) {
          if (bad) fail_unhandled();
          return;
        }
        [[fallthrough]];
      case 1:
        if (decode_buffer(c) == static_cast<std::int64_t>(AfterGroup::kCycleEnds) || kernel::failed()) return;
        [[fallthrough]];
      case 2:
        if (millicode(c) || kernel::failed()) return;
        continue;  // the expansion left room: another group may start in this cycle
      case 3:
        return;
      default:
        return fail_unhandled();
    }
  }
}

// A buffer that bypassed the IDU and became valid this cycle is marked so
// once the cycle decoded from it.
[[gnu::noinline]] void settle_bypassed_buffer(ifetch_unit& u) {
  Decode_buf_save0_tag& b = current_buffer(u);
  if (b.idu_bypassed == 1 && b.valid_time == static_cast<std::int64_t>(cycle())) {
    b.idu_bypassed = 2;
    b.idu_bypassed_t = 0;
  }
}

// The counts of the group the cycle formed. Out of line, as the buffer's
// mark: in line they part the stalled cycles' path.
[[gnu::noinline]] void count_formed_group(ifetch_unit* u, stat_* st, mapper* map) {
  u->backward_br_grup_cnt += 1;
  u->decode_cache_grup_cnt += 1;
  map->dual_dec[u->trace_grup_if].doubl = u->brus_per_grup > 1 || u->decodes_this_cycle - u->brus_per_grup > 3 ? 2 : 1;
  if (u->grup_end < 0 || u->grup_end >= kGroupEndColumns) return fail_unhandled();
  st->GROUP_END[u->trace_if][u->grup_end].count += 1;
  st->GROUP_END[all_threads_row()][u->grup_end].count += 1;
}

// The end of the thread's decode cycle: buffer occupancy and the group count.
void end_cycle(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* map = deref<mapper>(u->mapper);
  map->logjam = u->logjam;
  // A cycle that decoded nothing (most on a stalled thread) leaves the buffer
  // alone, so its count is tested before the buffer is looked up.
  if (u->decodes_this_cycle > 0) settle_bypassed_buffer(*u);
  run_built_here<methods::ifetch_unit::update_clb_count_ctrl, &update_clb_count>(c);
  if (kernel::failed()) return;
  u->spanning_clbs = 0;
  if (u->assigned_next_grup == 1) count_formed_group(u, deref<stat_>(u->stat_), map);
}

// A parameter file that sets initialied_centralized_decoder leaves every root
// decode agent without the master decoder that clears the per-cycle counters.
[[noreturn]] void refuse_preset_master() {
  std::fprintf(stderr,
               "ERROR: the mapper's initialied_centralized_decoder is 1 at the start of the run; the master decoder "
               "sets it itself, so remove it from the parameter file\n");
  java_exit(pass_time());
}

// The thread's words every decode step sets first.
void note_thread(ifetch_unit& u, ctrl& d) {
  d.dummy2 = u.trace_if;
  d.dummy = calc_trace_grup_ifu(static_cast<std::uint64_t>(u.trace_if));
  u.trace_grup_if = d.dummy;
}

// Before the model's start cycle the decode step waits for it.
bool before_model_start(const stat_& st) {
  return st.model_start_t != 0 && cycle() < static_cast<std::uint64_t>(st.model_start_t);
}

// The cycle's work of a sub-call: the decode cycle unless the stage word says
// it ran, then the end of the cycle.
bool cycle_work(Ctx c) {
  auto* d = c.data<ctrl>();
  if (d->stage == 0) {
    d->stage = 1;
    decode_cycle(c);
    if (kernel::failed()) return false;
  }
  end_cycle(c);
  return true;
}

Task<bool> decode(Ctx c) {
  auto* u = c.self<ifetch_unit>();
  auto* d = c.data<ctrl>();
  auto* st = deref<stat_>(u->stat_);
  auto* map = deref<mapper>(u->mapper);
  const bool root_agent = running.agent->top->caller == nullptr;
  note_thread(*u, *d);
  if (before_model_start(*st)) co_await wait_for(st->model_start_t);
  switch (map->initialied_centralized_decoder) {
    case 0:
      if (u->trace_if != 0) co_return false;  // only thread 0's agent carries on, as the master decoder
      for (int i = 0; i < 8; ++i) st->decoder[i].number = i;
      map->the_real_number_of_traces = CORVANE_THREADS;
      co_await call(methods::mapper::init_tr_grups_ctrl, u->cmpl);
      co_await transfer(methods::mapper::smt_decoder_ctrl, u->cmpl);
      co_return false;
    case 1:
      if (root_agent) refuse_preset_master();
      break;
    default:
      co_await fail(15, here());
  }
  co_return co_await kernel::call<&cycle_work>(c.object);
}

const bool defined = define_method<&decode>(methods::ifetch_unit::decode_ctrl);

constexpr auto kDecodeBody = &decode;  // named apart from the decode namespace below

}  // namespace

// A sub-call of the decode step runs it as decode's coroutine does where the
// coroutine would neither wait nor set up the master decoder.
bool decode::steps_run_as_function(const mapper& map, const stat_& st) {
  return body_stands_built<methods::ifetch_unit::decode_ctrl, kDecodeBody>() && running.list == 0 &&
         map.initialied_centralized_decoder == 1 && !before_model_start(st);
}

bool decode::decode_step(Ctx c) {
  const Ctx on_unit{c.object, c.object, c.agent_data};  // the context of the coroutine's own calls
  note_thread(*on_unit.self<ifetch_unit>(), *on_unit.data<ctrl>());
  return cycle_work(on_unit);
}

decode::DecodeStep decode::run_decode_step(Ctx c, Target unit, bool as_function) {
  if (!as_function) [[unlikely]]
    return DecodeStep(unit);
  running.agent->returned_value = decode_step(Ctx{unit.object, unit.locals, c.agent_data});
  return {};
}
}  // namespace model
