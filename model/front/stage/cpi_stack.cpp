// The empty-completion-table rows of a thread's CPI stack: one agent lives
// for each period in which the thread has no group in the completion table
// and charges its cycles by what the front end waited for; and the answer to
// completion whether the front end has delivered the instruction after the
// last completed one.
#include "kernel/method.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using fetch::now;

constexpr std::int32_t kBadEmptyFlag = 127620;
constexpr std::int32_t kBadCpiState = 127621;

// The first row of the "to ibuffer write" and "ibuffer write to dispatch"
// pairs and of the plain rows, without (u = 0) and after (u = 1) a branch
// misprediction.
constexpr std::int64_t kMissToWrite[2] = {0, 5};
constexpr std::int64_t kWriteToDispatch[2] = {2, 7};
constexpr std::int64_t kNoMiss[2] = {4, 9};

bool waits_for_nest_or_translation(const ifetch_unit& ifu) { return ifu.fetch_state == 7 || ifu.fetch_state == 8; }

// The buffer the decoder reads next.
const fetch::Group& decoder_buffer(ifetch_unit& ifu) { return fetch::ring_entry(ifu, ifu.decode_count); }

// The cycles since the thread's last charge point, which moves to now.
std::int64_t take_cycles(Thread_complete_tag& thread) {
  const std::int64_t c = now() > thread.last_pmu_t ? now() - thread.last_pmu_t : 0;
  thread.last_pmu_t = now();
  return c;
}

bool in_range(const inst& r) { return (r.a >= 0 && r.a <= 2) && (r.u == 0 || r.u == 1) && (r.x == 0 || r.x == 1); }

Task<> empty_gct_cpi_stack(Ctx c) {
  fetch::Unit un(c.object);
  ifetch_unit& ifu = *un.ifu;
  inst& r = *c.data<inst>();
  r.trace = ifu.trace_if;
  Flush_tag& flush = un.cmpl->flush[un.t];
  if (flush.count_empty == 1) co_return;
  if (flush.count_empty != 0) co_await fail(15, Line{kBadEmptyFlag});
  flush.count_empty = 1;
  ifu.start_empty_pmu_t = now();
  r.a = 0;
  r.x = 0;
  if (ifu.start_cosk_pmu_cpi_stack != 0) {
    r.a = 1;
    r.u = 0;
    r.id = 0;
    ifu.start_cosk_pmu_cpi_stack = 0;
  }
  if (decoder_buffer(ifu).valid_time == 0 && waits_for_nest_or_translation(ifu)) r.a = 1;

  Thread_complete_tag& thread = un.cmpl->complete[un.t];
  auto& rows = un.st->PMU_CPI[un.t];
  for (;;) {
    if (!in_range(r)) co_await fail(15, Line{kBadCpiState});
    if (flush.gct_used != 0) {
      const std::int64_t cycles = take_cycles(thread);
      rows[r.a == 0 ? kNoMiss[r.u] : kWriteToDispatch[r.u] + r.x].count += cycles;
      flush.count_empty = 0;
      co_return;
    }
    const fetch::Group& next = decoder_buffer(ifu);
    if (r.a == 1 && next.valid_time != 0 && !waits_for_nest_or_translation(ifu)) {
      const std::int64_t cycles = take_cycles(thread);
      r.x = next.i_data_src > 3 ? 1 : 0;
      rows[kMissToWrite[r.u] + r.x].count += cycles;
      r.a = 2;
    }
    co_await wait_for(1);
  }
}

std::int64_t check_ifu_progress(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  bb& r = *c.data<bb>();
  r.x = decode::buffer_slot(ifu.stager_count);
  const fetch::Group& g = ifu.decode_buf[r.x];
  r.y = fetch::first_slot(g);
  r.id = g.inst[r.y].arch_id;
  r.u = ifu.fetch_state;
  if (r.arch_id + 1 != r.id) return 3;
  return ifu.fetch_state == 8 ? 0 : ifu.fetch_state == 7 ? 1 : 2;
}

const bool defined = define_method<&empty_gct_cpi_stack>(methods::ifetch_unit::empty_gct_cpi_stack_inst) &&
                     define_method<&check_ifu_progress>(methods::ifetch_unit::check_ifu_progress_bb);

}  // namespace
}  // namespace model
