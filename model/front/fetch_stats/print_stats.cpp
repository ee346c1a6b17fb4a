// The statistics step, run by thread 0's stage agent once a cycle: the hang
// watchdog, the per-cycle sampling, the completed total, and the warm-up
// reset, the end of the run and the interval report points.
#include <algorithm>
#include <cstdio>

#include "decode/settings/settings.hpp"
#include "kernel/agents.hpp"
#include "kernel/driver/run_state.hpp"
#include "kernel/driver/trace_end.hpp"
#include "kernel/method.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "model/common/common.hpp"
#include "model/front/fetch_stats/oldest_wait.hpp"
#include "model/front/fetch_stats/sampling.hpp"
#include "model/front/fetch_stats/statistics_step.hpp"
#include "model/inventory/built_steps.hpp"
#include "model/inventory/steps.hpp"
#include "stats/report.hpp"
#include "stats/report_gates.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int32_t kSerial = 11884;
constexpr std::int32_t kBadModeReport = 127810;
constexpr std::int32_t kBadResetCount = 127811;
constexpr std::int32_t kBadEndCount = 127812;
constexpr std::uint64_t kHangCycles = 1000000;
constexpr std::int64_t kPrefetchedLine = 11;

// Thread t's trace ring.
const trace_read& ring_of(const mapper& map, std::int64_t t) {
  return *deref<trace_read>(deref<ifetch_unit>(map.traces[t].ifu)->trace_read);
}

// Whether the end by traces is done with every one of `threads`.
bool every_thread_done(const stat_& st, const mapper& map, int threads) {
  for (int t = 0; t < threads; ++t)
    if (!driver::thread_done(st, ring_of(map, t), t)) return false;
  return true;
}

// The first thread without a completion for more than a million cycles: its
// hang line, every thread's state on both streams, a report and the debug
// dumps, the last of which ends the run. A thread the end by traces is done
// with is not hung however long ago it completed: the run goes on for the
// threads whose traces are longer.
void check_for_hang(Header* self, const ifetch_unit& ifu, const mapper& map, std::uint64_t now) {
  for (std::int64_t t = 0; t < map.the_real_number_of_traces; ++t) {
    const Hang_detect_tag& h = map.hang_detect[t];
    if (!(static_cast<std::uint64_t>(h.last_cmpl_time) + kHangCycles < now)) continue;
    if (driver::thread_done(stat_of(map), ring_of(map, t), static_cast<int>(t))) continue;
    for (std::FILE* f : {stderr, stdout})
      std::fprintf(f,
                   "THREAD %d is HUNG: last cmpl id %d last cmpl time %d current time %f, thanks for playing ....\n",
                   static_cast<int>(t), static_cast<int>(h.last_cmpl_id), static_cast<int>(h.last_cmpl_time),
                   pass_time());
    for (std::FILE* f : {stderr, stdout}) print_oldest_wait(f, t, h.last_cmpl_id);
    spawn(methods::mapper::print_biqs_all_inst, ifu.cmpl);
    for (std::int64_t u = 0; u < map.the_real_number_of_traces; ++u)
      for (std::FILE* f : {stderr, stdout})
        std::fprintf(f, "STATE of THREAD %d: last cmpl id %d last cmpl time %d current time %f\n", static_cast<int>(u),
                     static_cast<int>(map.hang_detect[u].last_cmpl_id),
                     static_cast<int>(map.hang_detect[u].last_cmpl_time), pass_time());
    write_stats(1, 0, pass_time());
    spawn(methods::L1Dcache::look_at_SRQs_inst, ifu.dcache);
    spawn(methods::mapper::look_at_lsqa_srq_lrq_inst, ifu.cmpl);
    spawn(methods::mapper::look_at_lsqa_store_merge_inst, ifu.cmpl);
    spawn(methods::ifetch_unit::look_at_gps_req_ctrl, self);
    spawn(methods::gps::dump_gps_look_at_gpsctrlx, ifu.newgps);
    spawn(methods::mapper::dump_core_look_at_inst, ifu.cmpl);
    return;
  }
}

// What the reset, end and report points count, by count_threadx: thread 0's
// or thread 1's completed instructions, all threads', or (4, at the reset and
// end points) cycles.
struct Counted {
  std::int64_t instructions;  // the reports' count; -1 for an unknown choice
  std::int64_t at_reset_and_end;
};

Counted counted(const stat_& st, std::int64_t now) {
  switch (st.count_threadx) {
    case 0:
      return {st.print_trace[0].number, st.print_trace[0].number};
    case 1:
      return {st.print_trace[1].number, st.print_trace[1].number};
    case 2:
    case 3:
      return {st.print_count, st.print_count};
    case 4:
      return {st.print_count, now};
    default:
      return {-1, -1};
  }
}

bool known_count(const stat_& st) { return st.count_threadx >= 0 && st.count_threadx <= 4; }

// The report of the chosen mode: 0 and 1 write it, 2 to 4 none.
void mode_report(Ctx c) {
  const stat_& st = *deref<stat_>(c.self<ifetch_unit>()->stat_);
  if (st.full_stats_mode < 0 || st.full_stats_mode > 4) return kernel::fail_body(15, kBadModeReport);
  if (st.full_stats_mode <= 1) write_stats(static_cast<int>(st.full_stats_mode), 0, pass_time());
}

int final_mode(const stat_& st) { return st.full_stats_mode == 3 ? 0 : 1; }

// L2 lines still held as prefetched at the end of the run.
void count_prefetched_lines(stat_& st, const gps& nest) {
  for (const auto& set : nest.L2_dir)
    for (const L2_dir_tag& line : set)
      if (line.valid != 0 && line.line_state == kPrefetchedLine) ++st.FDCP[149].count;
}

// The load pipe's request ports live for one cycle: the step clears them in
// its sampling. After the final report thread 0's stage agent does nothing
// but this while the other threads go on through the drain: it clears them
// once a cycle at the step's own place in the pass. A side's requests fall
// between two clears in the same cycles as before the end; an agent spawned
// for the clearing stood at the list's end, behind loads spawned before it,
// whose request in the cycle after the report found the bit of the cycle
// before and stopped the run as that side's second request of one cycle.
Task<> clear_load_ports(Ctx c) {
  L1Dcache& dc = *deref<L1Dcache>(c.self<ifetch_unit>()->dcache);
  for (;;) {
    co_await wait_for(1);
    dc.ld_requests = 0;
    dc.alloced_this_cycle_laddr = 0;
  }
}

// The step's part that never waits: the hang watchdog, the sampling, the
// completed total and, with several threads, the end point at the end of
// the first trace or, by traces, of the last. True where the cycle reaches a
// report point or the points find a count choice they do not know: the part
// that may wait.
bool sample_and_count(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  stat_& st = *deref<stat_>(ifu.stat_);
  mapper& map = *deref<mapper>(ifu.cmpl);
  const std::int64_t now = static_cast<std::int64_t>(cycle());

  check_for_hang(c.object, ifu, map, cycle());
  const bool code_given = stats::access_code_given();
  fetch_stats::Sampled s{ifu,
                         st,
                         map,
                         *deref<L1Dcache>(ifu.dcache),
                         *deref<br_unit>(ifu.bru),
                         *deref<gps>(ifu.newgps),
                         *c.data<ctrl>(),
                         static_cast<int>(ifu.trace_if),
                         now,
                         kernel::run_parameters.number_of_traces,
                         fetch_stats::power_rows_read(st, code_given),
                         code_given};
  fetch_stats::sample_cycle(s);

  st.print_count = 0;
  for (const Number_tag& n : st.print_trace) st.print_count += n.number;
  deref<core>(ifu.gps)->arch_inst_count = st.print_count;
  // With several threads, or with the end point in cycles, the first trace
  // to end ends the run once its thread has completed its last instruction;
  // with several threads by traces, once every thread is done: the end point
  // is this cycle's count.
  const int threads = static_cast<int>(kernel::run_parameters.number_of_traces);
  const int finished = driver::ends_at_finished_thread(st, threads) ? driver::finished_thread(st, threads) : -1;
  if (finished >= 0 && driver::ending_thread < 0) driver::ending_thread = finished;
  const bool ends_now =
      finished >= 0 || (driver::ends_when_every_thread_done(st, threads) && every_thread_done(st, map, threads));
  if (ends_now && known_count(st)) st.dump_max = std::min(st.dump_max, counted(st, now).at_reset_and_end);

  // The points' tests, in report_points' order: where none holds, it does nothing.
  if (st.zero_count != 0 && st.count_threadx != 3) return true;
  if (!known_count(st)) return true;
  const Counted n = counted(st, now);
  return n.at_reset_and_end >= st.dump_max || (st.last_print_out == 0 && n.instructions >= st.dump_count);
}

// The reset, end and interval report points.
Task<> report_points(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  stat_& st = *deref<stat_>(ifu.stat_);
  gps& nest = *deref<gps>(ifu.newgps);
  const std::int64_t now = static_cast<std::int64_t>(cycle());

  if (st.zero_count != 0 && st.count_threadx != 3) {
    if (!known_count(st)) co_await fail(15, Line{kBadResetCount});
    if (counted(st, now).at_reset_and_end >= st.zero_count) {
      co_await kernel::call<&mode_report>(c.object);
      print_reset_imix();
      co_await call(methods::gps::clear_L2_prefetches_ctrl, ifu.newgps);
      zero_stats(pass_time());
      restart_cpi_charges(*deref<mapper>(ifu.cmpl), pass_time());
      spawn(methods::L2::stat_reset_L2ctrl, ifu.gpsctrl);
      st.zero_count = 0;
      st.dump_count = counted(st, now).instructions + st.dump_interval2;
      ifu.cumulative_time = now;
      ifu.interval_time = 0;
    }
  }

  if (!known_count(st)) co_await fail(15, Line{kBadEndCount});
  if (counted(st, now).at_reset_and_end >= st.dump_max) {
    stopCount();
    if (!statistics_step_ends_at_report(st)) {
      if (st.last_print_out == 0) {
        write_stats(final_mode(st), 1, pass_time());
        co_await call(methods::ifetch_unit::check_preload_dump_ctrl, c.object);
      }
      st.last_print_out = 1;
      if (st.end_of_trace_option2 == 0) ifu.stage_state = 1;
      if (st.count_threadx > 2) end_run(pass_time());
      co_return;
    }
    nest.final_print = now;
    count_prefetched_lines(st, nest);
    spawn(methods::fx_unit::log_remaining_streams_inst, ifu.fxu1);
    write_stats(final_mode(st), 1, pass_time());
    st.last_print_out = 1;
    co_await call(methods::ifetch_unit::check_preload_dump_ctrl, c.object);
    if (st.count_threadx > 2) end_run(pass_time());
    co_await kernel::call<&clear_load_ports>(c.object);
  }

  if (st.last_print_out == 0 && counted(st, now).instructions >= st.dump_count) {
    if ((deref<L1Dcache>(ifu.dcache)->lsqa_debug & 4) != 0) spawn(methods::mapper::look_at_lsqa_srq_lrq_inst, ifu.cmpl);
    co_await kernel::call<&mode_report>(c.object);
    st.dump_count += st.dump_interval2;
  }
}

Task<> print_stats(Ctx c) {
  if (sample_and_count(c)) co_await kernel::call<&report_points>(c.object);
}

const bool defined = define_method<&print_stats>(methods::ifetch_unit::print_stats_ctrl, kSerial);

}  // namespace

FunctionStep fetch_stats::run_statistics_step(const kernel::Target& unit) {
  using kernel::running;
  if (!body_stands_built<methods::ifetch_unit::print_stats_ctrl, &print_stats>() || running.list != 0) [[unlikely]]
    return FunctionStep::by_id(methods::ifetch_unit::print_stats_ctrl, unit);
  const bool at_point = sample_and_count(kernel::Ctx{unit.object, unit.locals, running.agent->data});
  running.agent->returned_value = 1;  // what the void body's return leaves
  return at_point ? FunctionStep::part(&call_part<&report_points>, unit) : FunctionStep::ran(unit);
}

}  // namespace model
