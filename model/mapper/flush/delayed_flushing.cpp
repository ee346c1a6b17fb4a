// Delayed flushing: the flush entry points only record a thread's flush as
// pending; once a cycle the stage agent runs this applier, which applies the
// recorded flushes that have waited long enough, a limited number per run and
// in rotating order over the threads, holds the fetch of a thread whose flush
// still waits in the spin-wait state, switches an applied flush off in the
// cycle after, and starts the rename repair as an agent of its own.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/group_wait.hpp"
#include "model/common/operation.hpp"
#include "model/common/shapes.hpp"
#include "model/front/flush/flush.hpp"
#include "model/inventory/steps.hpp"
#include "support/fatal/java_exit.hpp"
#include "support/threads/thread_groups.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr std::int64_t kSpinWait = 9;  // fetch state of a thread whose flush waits

bool applier_lines(const mapper& map, const stat_& st) { return map.delayed_flushing_debug == 1 && in_window(st); }

// A run needs threads to rotate over, and a limit that lets flushes through:
// with none a recorded flush would hold its thread in spin-wait for ever.
void refuse_unrunnable(const mapper& map) {
  const struct {
    const char* word;
    std::int64_t value;
  } needs[] = {{"the_real_number_of_traces", map.the_real_number_of_traces},
               {"threads_flushed_max", map.threads_flushed_max}};
  for (const auto& w : needs) {
    if (w.value >= 1) continue;
    std::fprintf(stderr, "ERROR: delayed flushing needs the mapper's %s at 1 or more; it is %lld\n", w.word,
                 static_cast<long long>(w.value));
    java_exit(pass_time());
  }
}

// The rotating pointer of the run's thread group, by threads_flushed_alg;
// null for an algorithm without one.
std::int64_t* rotating_pointer(mapper& map, const ctrl& d) {
  switch (map.threads_flushed_alg) {
    case 0: return &map.thread_flush_next;
    case 1: return &map.thread_flush[d.abcd & 1].next;
    default: return nullptr;
  }
}

// A flush point inside a cracked or microcoded expansion moves back to the
// operation before the expansion's first one.
void align_to_expansion(mapper& map, Flush_tag& f, std::int64_t t) {
  if (f.id > kLastTracedId) return;
  const auto* tr = deref<trace_read>(map.traces[t].trace_read);
  const std::int64_t seq = tr->I[ring_index(f.id + 1, kTraceRing)].expand_seq;
  if (seq == 1) return;
  const std::int64_t old = f.id;
  f.id = f.id + 1 - seq;
  std::fprintf(stderr, " Change flush id %d trace %d to %d time %f \n", as_int(old), as_int(t), as_int(f.id),
               pass_time());
}

Task<> inspect_delayed_flushing(Ctx c) {
  mapper& map = *c.self<mapper>();
  ctrl& d = *c.data<ctrl>();
  const stat_& st = stat_of(map);
  refuse_unrunnable(map);
  const std::int64_t n = map.the_real_number_of_traces;
  d.y = 0;
  map.threads_flushed = 0;
  std::int64_t* next = rotating_pointer(map, d);
  if (next == nullptr) co_await fail(15, here());
  d.x = ring_index(*next, n);  // a pointer written by the parameter file stays on a thread
  do {
    const std::int64_t t = d.x;
    Flush_tag& f = map.flush[t];
    const auto now = static_cast<std::int64_t>(cycle());
    if (now == f.pend_reset_t && d.abcd == 0) {
      if (f.on == 0) {
        if (applier_lines(map, st))
          std::fprintf(stderr, " set_state : pend_rest_t on, flush OFF ? trace %d time %f \n", as_int(t), pass_time());
      } else if (f.on == 1) {
        f.on = 0;
        if (applier_lines(map, st))
          std::fprintf(stderr, " set_state : turn off flush trace %d time %f \n", as_int(t), pass_time());
      }
    }
    d.ctr = map.threads_flushed_alg == 1 ? calc_trace_grup(static_cast<std::uint64_t>(t)) : d.abcd;
    if (f.pend_t != 0 && d.ctr == d.abcd) {
      if (now >= f.pend_t + map.delayed_flushing_delta && map.threads_flushed < map.threads_flushed_max) {
        ++map.threads_flushed;
        *next = (t + 1) % n;
        f.id = f.pend_id;
        f.on = 1;
        align_to_expansion(map, f, t);
        // A flush that takes back a traced operation lets the end-of-trace
        // kill restart when it lands: the branch stage may have stopped at the
        // group of the trace's last instruction after the record (a balance
        // flush records none), and that group is fetched anew.
        flush::clear_kill_restart(stat_of(map), t, f.id + 1);
        wake_flushed_waiters(map, t);
        if (applier_lines(map, st))
          std::fprintf(stderr, " set_state : flush id %d trace %d time %f \n", as_int(f.id), as_int(t), pass_time());
        ++map.grupless_gtag[t].count;
        d.dummy = f.pend_fetch_state;
        d.dummy1 = f.pend_type_of_flush;
        d.dummy2 = f.pend_resolve_btag;
        d.dummy3 = f.pend_resolve_addr;
        co_await call(methods::ifetch_unit::set_state_ctrl, map.traces[t].ifu);
        static_cast<inst*>(user_part(spawn(methods::mapper::control_flush_renames_and_cmpl_inst, c.object)))->x = t;
        f.pend_t = 0;
        f.pend_reset_t = now + 1;
      } else {
        d.dummy = kSpinWait;
        d.dummy1 = 0;
        co_await call(methods::ifetch_unit::set_state_ctrl, map.traces[t].ifu);
      }
    }
    ++d.y;
    d.x = (d.x + 1) % n;
  } while (d.y != n);
}

// The rename repair of an applied delayed flush, as an agent of its own.
Task<> control_flush_renames_and_cmpl(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  op.trace = op.x;
  op.trace_grup = calc_trace_grup(static_cast<std::uint64_t>(op.trace));
  op.trace_grup_vsx = calc_trace_grup_vsx(static_cast<std::uint64_t>(op.trace));
  if (applier_lines(map, stat_of(map)))
    std::fprintf(stderr, " flushing renames trace %d t %f \n", as_int(op.trace), pass_time());
  co_await call(methods::mapper::flush_renames_and_cmpl_inst, c.object);
}

const bool defined =
    define_method<&inspect_delayed_flushing>(methods::mapper::inspect_delayed_flushing_ctrl) &&
    define_method<&control_flush_renames_and_cmpl>(methods::mapper::control_flush_renames_and_cmpl_inst);

}  // namespace
}  // namespace model
