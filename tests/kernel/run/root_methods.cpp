// Test-only root methods of the fetch unit for the run driver's end-to-end
// programs. "fetch" takes up to eight records of its thread's ring per cycle
// and counts them as completed (print_trace and print_count of "OUT"); once
// the trace has ended and the ring is empty it marks the thread done
// (kill_on restart 3). "stage", "btcalc" and "decode" only run every cycle.
// At exit the program prints the driver's time, which shows the drain. By
// the workload description: with "segfault" "fetch" raises SIGSEGV at time 5;
// with "reposition" it asks at time 20 to fetch again from 40 records back
// into decode buffer 0 (with "wrongpath" from a wrong-path target) and
// reports at time 21 what the driver made of it.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/driver/run_state.hpp"
#include "kernel/method.hpp"
#include "kernel/structures.hpp"
#include "kernel/run/driver.hpp"
#include "kernel/types.hpp"
#include "model/inventory/steps.hpp"
#include "model/meta/vocabulary.hpp"

namespace {

using namespace kernel;

constexpr std::int64_t kRing = 2000;
constexpr std::int64_t kFetchWidth = 8;
constexpr std::int64_t kThreadDone = 3;
constexpr double kCrashTime = 5.0;
constexpr double kAskTime = 20.0;
constexpr std::int64_t kBack = 40;
constexpr std::int64_t kWrongPathTarget = 800000001;

bool asked_for(const char* keyword) { return std::strstr(driver::workload_description, keyword) != nullptr; }

void ask_for_repositioning(model::ifetch_unit& ifu, model::trace_read& r) {
  model::Decode_buf_save0_tag& buffer = ifu.decode_buf[0];
  ptr_assign(&r.dbuf, header_of(&r), &buffer, header_of(&ifu));
  r.resolve = asked_for("wrongpath") ? kWrongPathTarget : r.head_count - kBack;
  if (r.resolve != kWrongPathTarget) buffer.fetch_addr = r.I[r.resolve % kRing].iaddr;
  r.do_ifetch = 1;
  std::fprintf(stderr, " asked resolve %lld\n", static_cast<long long>(r.resolve));
}

void report_repositioning(const model::ifetch_unit& ifu, const model::trace_read& r) {
  const model::Decode_buf_save0_tag& buffer = ifu.decode_buf[0];
  std::fprintf(stderr, " repositioned resolve %lld wrong_guess %lld first id %lld\n",
               static_cast<long long>(r.resolve), static_cast<long long>(r.wrong_guess),
               static_cast<long long>(buffer.inst[(buffer.fetch_addr >> 2) & 7].id));
}

void consume(model::trace_read& r, model::stat_& st) {
  const std::int64_t end = std::min(r.tail_count, r.head_count + kFetchWidth);
  std::int64_t& completed = st.print_trace[r.trace_number].number;
  for (; r.head_count < end; ++r.head_count) {
    const std::int64_t arch = r.I[r.head_count % kRing].arch_id;
    if (arch > completed) {
      st.print_count += arch - completed;
      completed = arch;
    }
  }
  if (r.end_of_trace != 0 && r.head_count >= r.tail_count) st.kill_on[r.trace_number].restart = kThreadDone;
}

Task<> fetch(Ctx c) {
  for (;;) {
    auto* ifu = c.self<model::ifetch_unit>();
    auto* r = static_cast<model::trace_read*>(ifu->trace_read.addr);
    consume(*r, *static_cast<model::stat_*>(ifu->stat_.addr));
    const double now = run::global_time();
    if (now == kCrashTime && asked_for("segfault")) std::raise(SIGSEGV);
    if (asked_for("reposition") && now == kAskTime) ask_for_repositioning(*ifu, *r);
    if (asked_for("reposition") && now == kAskTime + 1) report_repositioning(*ifu, *r);
    co_await wait_for(1);
  }
}

Task<> idle(Ctx) {
  for (;;) co_await wait_for(1);
}

Task<> stage(Ctx c) { co_await call<&idle>(c.object); }
Task<> btcalc(Ctx c) { co_await call<&idle>(c.object); }
Task<> decode(Ctx c) { co_await call<&idle>(c.object); }

namespace m = model::methods::ifetch_unit;
const bool replaced = model::replace_method_for_test<&fetch>(m::fetch_ctrl) &&
                      model::replace_method_for_test<&stage>(m::stage_ctrl) &&
                      model::replace_method_for_test<&btcalc>(m::btcalc_ctrl) &&
                      model::replace_method_for_test<&decode>(m::decode_ctrl);

const bool reports_final_time =
    std::atexit([] { std::fprintf(stderr, " final time %f\n", run::global_time()); }) == 0;

}  // namespace
