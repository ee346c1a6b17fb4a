// Rejects of the store pipe's first pass, row by row: what each counts, the
// delay it waits in the common reject step and the retry values the issue
// wait gets back.
#include <cstdio>

#include "model/common/operation.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/lsu/store_pipe/store_pipe.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::store {

using namespace kernel;

namespace {

constexpr int kNone = -1;
constexpr std::int64_t kStatsRow = 2;       // REJECT_STATS row of the store pipe
constexpr std::int64_t kSprReadSource = 3;  // bbusy_src of a special-register read's reservation
constexpr std::int64_t kKeepX = -1;

struct RowRule {
  int reject_stats;  // REJECT_STATS[2][column]
  int rej_a;         // and rej[] once per operation for the L1 prefetch row
  std::int64_t milestone;
  int why;
  std::int64_t why_count;
  std::int64_t x;  // the reject delay; the result-bus rows wait 0 behind a special-register read
  bool waits;      // through the common reject step
  std::int64_t retry_type, retry;  // the result-bus rows retry 2 behind a special-register read
};

constexpr RowRule kRows[] = {
    {kNone, kNone, 135, kNone, 0, 5, true, 4, 1},  // all-reject
    {0, 1, 40, 7, 5, kKeepX, false, 16, 2},        // sources
    {40, kNone, 906, kNone, 0, kKeepX, false, 16, 2},  // LSQA transfer
    {2, 19, 123, 19, 7, 1, true, 1, 1},           // result bus
    {2, 19, 123, 19, 7, 1, true, 1, 1},           // special-register read
    {3, 48, 126, 48, 7, 1, true, 4, 1},           // L1 prefetch
    {kNone, 59, 127, 59, 7, 5, true, 4, 1},       // virtual tag
    {4, 21, 125, 21, 7, 4, true, 4, 1},           // ERAT update
    {kNone, 21, 135, 21, 7, 4, true, 4, 1},       // ERAT read
};

bool on_result_bus(Row r) { return r == Row::ResultBus || r == Row::SprRead; }

// The result-bus slot a result-bus row found taken, and the cycle it stands for.
Result_bus_lsu_tag& busy_slot(fx::View& v, Row r) {
  const std::int64_t at = v.now() + (r == Row::SprRead ? 5 : 0);
  return lsu::ring_slot(v.map->result_bus_lsu[v.side()], at);
}

void count_in_cmpl_trace(const fx::View& v) {
  const inst& op = *v.op;
  if (v.st->write_cmpl_trace_mode != 0 && op.id < kFirstWrongPathId)
    ++v.st->cmpl_trace_info[op.trace][op.arch_id % 600].reject;
}

void print_result_bus_reject(const fx::View& v, Row r, std::int64_t src) {
  if (v.st->issue_debug == 0 || !in_print_window(*v.st)) return;
  const inst& op = *v.op;
  std::fprintf(stderr, "id %d trace %d REJECT result_bus_lsu[%d][%d] src %d %s pipe at %f\n", as_int(op.id),
               as_int(op.trace), as_int(op.myside), as_int(v.now()), as_int(src),
               r == Row::SprRead ? "mfspr" : "store", pass_time());
}

}  // namespace

Task<Next> reject(Ctx c, Row r) {
  fx::View v(c);
  inst& op = *v.op;
  stat_& st = *v.st;
  const FatPtr map = v.unit->cmpl;
  const RowRule& rule = kRows[static_cast<int>(r)];

  if (r != Row::LsqaTransfer) co_await call(methods::mapper::unset_targets_inst, map);
  if (rule.reject_stats != kNone) ++st.REJECT_STATS[kStatsRow][rule.reject_stats].count;
  count_last_stage(v, kRejected);
  if (r == Row::AllReject || r == Row::L1Prefetch) {
    if (r == Row::L1Prefetch && op.rejected == 0) ++st.rej[rule.rej_a].count;
    ++op.rejected;
  }
  if (rule.rej_a != kNone) ++st.rej_a[rule.rej_a].count;
  if (r == Row::Sources || r == Row::LsqaTransfer) count_in_cmpl_trace(v);
  op_milestone(rule.milestone, op);
  if (rule.why != kNone) add_stall(*v.map, op, rule.why, rule.why_count);

  std::int64_t retry = rule.retry;
  if (rule.x != kKeepX) op.x = rule.x;
  if (on_result_bus(r)) {
    const std::int64_t src = busy_slot(v, r).bbusy_src;
    print_result_bus_reject(v, r, src);
    if (src == 0) {
      std::fprintf(stderr, "id %d trace %d store rejected in lsu_load due to result bus busy by %d (0?!) at %f\n",
                   as_int(op.id), as_int(op.trace), as_int(src), pass_time());
      java_exit(pass_time());
    }
    if (src == kSprReadSource) {
      op.x = 0;
      retry = 2;
      co_await call(methods::mapper::check_delay5_ntf_inst, map);
    }
  }
  if (rule.waits && co_await call(methods::fx_unit::store_reject_inst, c.object) != 1) co_await fail(15, here());
  op.retry_issue_type = rule.retry_type;
  op.retry_issue = retry;
  co_return Next::Rejected;
}

}  // namespace model::store
