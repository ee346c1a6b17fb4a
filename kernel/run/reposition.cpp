// Repositioning: after a flush the model sets a reader's do_ifetch and
// resolve (the id to fetch again from); before time advances the driver moves
// the reader's head there, or onto the wrong path, and refills the decode
// buffer that fetch is filling.
#include <cstdio>
#include <cstdlib>

#include "kernel/parms/run_parameters.hpp"
#include "kernel/run/cycle_steps.hpp"
#include "kernel/run/driver_state.hpp"
#include "stats/report.hpp"
#include "support/fetch_groups/fetch_groups.hpp"
#include "support/fetch_groups/lookup_writes.hpp"
#include "support/wrong_path/fetch_group_layout.hpp"
#include "support/wrong_path/wrong_path.hpp"

namespace run {
namespace {

constexpr std::int64_t kLastFlushTarget = 799999999;
constexpr std::int64_t kWraparoundMargin = 1995;
constexpr std::int64_t kWrongGuessFetch = 100;  // why_fetch: fetch resumes after a flush

struct Repositioning {
  int thread;
  model::trace_read& reader;
  model::Decode_buf_save0_tag& buffer;
  int group;  // insts_per_fetch_group
  double time;

  // Wrong-path filler from slot k to the end of the fetch group at position m.
  void fill(int k, int m) { fill_with_crap(&reader, k, m, time); }
  model::Inst_tag* head() { return &reader.I[reader.head_count % kRingSize]; }
};

// The head moves to a valid flush target, on to the first iop of an
// instruction (but not past the records read so far).
void move_head_to_target(model::trace_read& r) {
  if (r.resolve < 1 || r.resolve > kLastFlushTarget) return;
  r.wrong_guess = 0;
  r.pdb = 0;
  r.head_count = r.resolve;
  if (r.resolve < r.tail_count - kWraparoundMargin) std::fputs("Wraparound warning\n", stderr);
  while (r.head_count < r.tail_count && r.I[r.head_count % kRingSize].expand_seq != 1) ++r.head_count;
  r.resolve = 0;
  if (r.why_fetch > 2) r.why_fetch = kWrongGuessFetch;
}

void fill_wrong_path(Repositioning& x) {
  if (x.reader.resolve > driver::kFirstWrongPathId) x.reader.resolve = 0;
  x.fill(static_cast<int>((x.buffer.fetch_addr / 4) & (x.group - 1)), 0);
  if (x.buffer.duble != 0) x.fill(0, x.group);
}

// The wrong-guess ring: refreshed and used at the intervals the run parameters set.
void serve_wrong_guess_ring(Repositioning& x) {
  const kernel::RunParameters& p = kernel::run_parameters;
  if ((p.send_wg_inst != 1 && p.send_wg_inst != 3) || p.wg_refresh_time <= 0) return;
  model::trace_read& r = x.reader;
  const int now = static_cast<int>(x.time);
  if (now > r.wg_refresh_time) {
    fill_wg_inst_buffer(&r);
    r.wg_refresh_time += p.wg_interval_time;
  }
  if (r.why_fetch != kWrongGuessFetch || now <= r.wg_use_time) return;
  if (p.match_wg_addr > 1) {
    fill_wg_inst_trace_from0(x.thread, now);
    return;
  }
  fill_wg_inst_trace(&r, now);
  r.wg_use_time += p.wg_interval_time;
  r.wg_use = 1;
  if (p.match_wg_addr == 1) driver::wrong_guess_marker[x.thread] = driver::kFirstWrongPathId;
}

// The warm-up reset by instruction (count_thread 3): once the group reaches
// the statistics object's zero_count, the statistics restart.
void warm_up_reset(const Repositioning& x, int k) {
  model::stat_& st = *driver::stat_object;
  if (st.zero_count == 0 || kernel::run_parameters.count_thread != 3) return;
  const auto reached = static_cast<std::int32_t>(x.buffer.inst[k > 0 ? k - 1 : x.group - 1].arch_id);
  if (st.zero_count > reached) return;
  write_stats(0, 0, x.time);
  print_reset_imix();
  zero_stats(x.time);
  // A set-up whose fetch unit links no mapper (the driver's own tests) keeps no CPI stack.
  if (auto* map = static_cast<model::mapper*>(state().fetch_units[x.thread]->cmpl.addr))
    restart_cpi_charges(*map, x.time);
  st.dump_count = st.print_count + st.dump_interval2;
  st.zero_count = 0;
}

void fill_second_half(Repositioning& x, int k) {
  if (x.buffer.duble == 0) return;
  if (k != 0) {
    x.fill(0, x.group);
    return;
  }
  const model::Inst_tag& last = x.buffer.inst[x.group - 1];
  if (last.actually_taken != 0 && last.br_type > 1) {
    x.fill(0, x.group);
    return;
  }
  const int j = fill_decode_buffer(x.head(), &x.reader, x.group, x.time);
  if (j > 0) x.fill(j, x.group);
}

// Out of line: most calls of reposition_threads find no thread asking, and
// its loop alone saves fewer registers.
[[gnu::noinline]] void reposition(int t) {
  model::trace_read& r = *driver::trace_readers[t];
  fetch_group::lookup_inputs_written(t);
  if (r.dbuf.addr == nullptr) {
    std::fprintf(stderr, "Trace %d asks to fetch again but its fetch unit has no decode buffer (dbuf)\n", t);
    std::exit(1);
  }
  Repositioning x{t, r, fetch_group::current(r), kernel::run_parameters.insts_per_fetch_group, state().time};
  r.do_ifetch = 0;
  x.buffer.branch_id = 0;
  move_head_to_target(r);
  if (r.resolve >= driver::kFirstWrongPathId) r.wrong_guess = 1;
  if (r.wrong_guess == 0 && check_inst(x.head(), &r) == 1) r.wrong_guess = 1;
  if (r.wrong_guess != 0) {
    fill_wrong_path(x);
    return;
  }
  serve_wrong_guess_ring(x);
  r.why_fetch = 0;
  const int k = fill_decode_buffer(x.head(), &r, 0, x.time);
  warm_up_reset(x, k);
  if (k > 0) x.fill(k, 0);
  fill_second_half(x, k);
}

}  // namespace

bool reposition_threads() {
  bool asked = false;
  const int threads = state().threads;  // fixed at start; a call per test costs more than the loop
  for (int t = 0; t < threads; ++t)
    if (driver::trace_readers[t]->do_ifetch != 0) {
      reposition(t);
      asked = true;
    }
  return asked;
}

}  // namespace run
