// Latency statistics of the issue path: dispatch to issue, dispatch of a
// source's producer to the op's own dispatch, issue to finish, and the stage
// residencies handed to the soft-error-rate totals when an op finishes.
#include <algorithm>
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/process_callees.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "support/ser/ser_totals.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;

constexpr int kOverflowEntry = 100;

// One latency family: the histogram rows, their sample counts and delay sums.
struct Family {
  Count_tag (&histogram)[9][101];
  Count_tag (&count)[9];
  Count_tag (&sum)[9];
};

void add(std::int64_t& word, std::uint64_t v) {
  word = static_cast<std::int64_t>(static_cast<std::uint64_t>(word) + v);
}

// Enters a delay of thread t in its row and in the all-threads row: entries 0
// to 99 by delay, every other delay (a negative one too) in entry 100, the
// full delay in the sums.
void enter(Family f, std::int64_t t, std::uint64_t delay) {
  const int entry = delay <= 99 ? static_cast<int>(delay) : kOverflowEntry;
  for (const std::int64_t row : {t, all_threads_row()}) {
    ++f.histogram[row][entry].count;
    add(f.sum[row].count, delay);
    ++f.count[row].count;
  }
}

std::uint64_t since(std::int64_t from) { return static_cast<std::uint64_t>(issue::now() - from); }

stat_& stat_for(Ctx c) { return stat_of(*c.self<mapper>()); }

void log_dsp_issue(Ctx c) {
  inst& op = *c.data<inst>();
  if (op.prefetch != 0 && op.prefetch != 3) return;
  stat_& st = stat_for(c);
  op.cycle_issue = issue::now() - op.stage;
  enter({st.DSP_ISSUE, st.DSP_ISSUE_num, st.DSP_ISSUE_tot}, op.trace,
        static_cast<std::uint64_t>(op.cycle_issue - op.cycle_dispatched));
}

void log_iss_cmpl(Ctx c) {
  const inst& op = *c.data<inst>();
  stat_& st = stat_for(c);
  enter({st.ISS_CMPL, st.ISS_CMPL_num, st.ISS_CMPL_tot}, op.trace, since(op.cycle_issue));
}

}  // namespace

// One sample per source record up to the first without a rename entry. An
// entry no op has dispatched to (a register's initial value) counts from the
// model's start, so a late start adds no cycles before it.
void log_dsp_dsp(Ctx c) {
  const inst& op = *c.data<inst>();
  stat_& st = stat_for(c);
  for (const Inst_read_tag& source : op.read) {
    const auto* producer = deref<Rename_entry_tag>(source.rename);
    if (!producer) break;
    enter({st.DSP_DSP, st.DSP_DSP_num, st.DSP_DSP_tot}, op.trace,
          since(std::max<std::int64_t>(producer->dsp_cycle, st.model_start_t)));
  }
}

namespace {

std::uint32_t span(std::int64_t from, std::int64_t to) { return static_cast<std::uint32_t>(to - from); }

void log_ser_stats(Ctx c) {
  const inst& op = *c.data<inst>();
  const std::int64_t t = issue::now();
  const bool qualifies = (op.etype & 0x20) == 0 || (op.issue_flag & 0x4) != 0 ||
                         (op.opcode == 31 && (op.opcode_ext == 1014 || op.opcode_ext == 86)) ||
                         (op.etype & 0x10) != 0;
  if (qualifies) {
    if (op.expand_seq == 1) log_ser_ibuf(span(op.cycle_ibuf, op.cycle_decode));
    log_ser_decode(span(op.cycle_decode, op.cycle_setup));
    log_ser_dispatch(span(op.cycle_setup, op.cycle_dispatched));
    log_ser_gct(span(op.cycle_dispatched, t));
  }
  log_ser_finish(1);
  log_ser_complete(1);
  log_ser_issq(span(op.cycle_dispatched, op.cycle_issue), static_cast<std::int32_t>(op.arch_id), qualifies);
  if (op.cycle_lrq != 0) log_ser_lrq(span(op.cycle_lrq, t));
  if (op.cycle_srq != 0) log_ser_srq(span(op.cycle_srq, t));
}

const bool defined = define_method<&log_dsp_issue>(methods::mapper::log_dsp_issue_inst) &&
                     define_method<&log_iss_cmpl>(methods::mapper::log_iss_cmpl_inst) &&
                     define_method<&log_dsp_dsp>(methods::mapper::log_dsp_dsp_inst) &&
                     define_method<&log_ser_stats>(methods::mapper::log_ser_stats_inst);

}  // namespace
}  // namespace model
