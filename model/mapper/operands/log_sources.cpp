// Bypass statistics of an operation's sources at the start of its execution,
// and the marks that keep its results from a back-to-back fixed-point use.
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/operands/operand_records.hpp"

namespace model::operands {
namespace {

using namespace kernel;

constexpr std::int64_t kL15Producer = 16;

void mark_targets(const inst& op, std::int64_t no_b2b) {
  for (int j = 0, n = filled_targets(op); j < n; ++j) entry_of(op.write[j].rename)->no_b2b = no_b2b;
}

// Producers whose fresh results a fixed-point consumer may not use back to back.
bool slow_fixed_point_producer(std::int64_t wfu) { return wfu == 1 || wfu == 19 || (wfu >= 5 && wfu <= 9); }

// Counts one source whose entry still belongs to the writer it was renamed to. Cycles are
// unsigned, so each difference depends on a guard or on wrapping to a huge number that fails its
// test. op.x and op.y are scratch here, overwritten per source.
void log_source(mapper& map, inst& op, const Rename_entry_tag& r, Cycle now) {
  stat_& st = stat_of(map);
  const std::int64_t producer = r.written_from_unit;
  const std::int64_t consumer = op.read_from_unit;
  const Cycle d = cyc(map.reg_ready[producer][consumer].delay);
  const Cycle window = cyc(map.reg_ready_bypass[producer][consumer].delay);
  const Cycle written = cyc(r.written);
  const bool counted_side = op.fx_on_lsu == 0;
  // The long-latency class 27 has no row in the register bypass counters.
  const bool has_row = producer < static_cast<std::int64_t>(std::size(st.POWER_REG_BYPASS));
  // d <= window keeps window - d from wrapping. What remains amounts to now <= written + window.
  if (r.fxu_type != 0 && op.fxu_type != 0 && producer != kL15Producer && counted_side && d <= window &&
      written != 0 && now - (window - d) <= written + d)
    ++st.fxu_b2b[r.fxu_type][op.fxu_type].count;
  op.x = r.vsx_finish_time;
  // A finish time already past wraps to a huge number and fails the limit of 4. Finish 103 at
  // cycle 100 counts in column 3.
  op.y = word(cyc(r.vsx_finish_time) - now);
  const Cycle to_finish = cyc(op.y);
  if (map.rename_written != 0 && cyc(map.rename_written) + d <= now && to_finish > 0 && to_finish <= 4) {
    const int row = producer != 0 ? 0 : (r.raw_reg == kFprPool && r.arch_reg <= 31) ? 1 : 2;
    ++st.POWER_VSX_BYPASS[row][to_finish].count;
  }
  op.x = word(d);
  op.y = word(window);
  const bool fresh = d <= window && written != 0 && producer != kL15Producer;
  // This is the cycle just past the window. With window 3 at cycle 100, a write at 96 counts here
  // and writes at 97 to 100 count below.
  if (r.raw_reg == kGprPool && fresh && written == now - 1 - window && counted_side && has_row)
    ++st.POWER_REG_BYPASS2[producer][consumer].count;
  if (fresh && now - window <= written) {
    if (slow_fixed_point_producer(producer) && consumer == 1) mark_targets(op, 1);
    ++op.w;
    if (counted_side && has_row) ++st.POWER_REG_BYPASS[producer][consumer].count;
  } else if (consumer == 1 && producer == 1 && op.bcp8 == 0) {
    // Sources run in order, so this can clear a mark that an earlier source set.
    mark_targets(op, 0);
  }
}

bool log_sources(Ctx c) {
  auto* map = c.self<mapper>();
  auto* op = c.data<inst>();
  const Cycle now = cycle();
  op->w = 0;
  for (int k = 0; source_filled(*op, k); ++k) {
    const Inst_read_tag& rec = op->read[k];
    const Rename_entry_tag& r = *entry_of(rec.rename);
    // Skips entries since taken by another writer or thread, whose times say nothing about this
    // source.
    if (r.wid != rec.inst_wid || rec.inst_wid == 999999999 || r.trace_reg != op->trace) continue;
    log_source(*map, *op, r, now);
  }
  op->x = 0;
  for (int j = 0, n = filled_targets(*op); j < n; ++j)
    if (entry_of(op->write[j].rename)->raw_reg == kXerPool) op->x = 1;
  // Marking after the loop keeps a source from clearing it.
  if (op->x == 1) mark_targets(*op, 1);
  return true;
}

const bool defined = define_method<&log_sources>(methods::mapper::log_sources_inst);

}  // namespace
}  // namespace model::operands
