#include "model/mapper/dispatch/source_counts.hpp"

#include "model/mapper/dispatch/registers.hpp"

namespace model::dispatch {
namespace {

// Columns of the register-cache rates: ops dispatched, ops with a source of
// the class, ops with a missed source of the class, ops with any missed
// source.
constexpr int kDispatched = 2, kWithSource = 4, kWithMiss = 6, kAnyMiss = 7;
constexpr std::int64_t kHistogramBins = std::extent_v<decltype(stat_::NUM_GPR_SOURCE_HISTO), 2>;

// Raises a column of a per-thread-group table in the op's thread row and the
// all-threads row.
template <class Table>
void raise(Table& table, const inst& op, int column) {
  ++table[op.trace_grup][op.trace][column].count;
  ++table[op.trace_grup][all_threads_row()][column].count;
}

template <class Table>
void histogram(Table& table, int row, const inst& op, std::int64_t n) {
  if (n < 0 || n >= kHistogramBins) return;
  ++table[row][op.trace][n].count;
  ++table[row][all_threads_row()][n].count;
}

}  // namespace

void count_sources(const Dispatch& d) {
  const inst& op = *d.op;
  stat_& st = *d.st;
  std::int64_t gprs = 0, fprs = 0;
  for (std::int64_t n : {op.reg_read_A, op.reg_read_B, op.reg_read_C, op.reg_read_D, op.reg_read_E}) {
    gprs += n / 100 == kGpr;
    fprs += n / 100 == kFpr;
  }
  if (gprs != 0) {
    raise(st.AMC_gpr, op, kWithSource);
    raise(st.AMC_all, op, kWithSource);
  }
  if (fprs != 0) {
    raise(st.AMC_fpr, op, kWithSource);
    raise(st.AMC_all, op, kWithSource);
  }
  histogram(st.NUM_GPR_SOURCE_HISTO, 0, op, gprs);
  histogram(st.NUM_FPR_SOURCE_HISTO, 0, op, fprs);
  raise(st.AMC_all, op, kDispatched);
  st.tempa = st.tempb = 0;
}

void count_missed_sources(const Dispatch& d) {
  const inst& op = *d.op;
  stat_& st = *d.st;
  histogram(st.NUM_GPR_SOURCE_HISTO, 1, op, st.tempa);
  histogram(st.NUM_FPR_SOURCE_HISTO, 1, op, st.tempb);
  if (st.tempa != 0) {
    raise(st.AMC_gpr, op, kWithMiss);
    raise(st.AMC_all, op, kWithMiss);
  }
  if (st.tempb != 0) {
    raise(st.AMC_fpr, op, kWithMiss);
    raise(st.AMC_all, op, kWithMiss);
  }
  if (st.tempa != 0 || st.tempb != 0) raise(st.AMC_all, op, kAnyMiss);
}

}  // namespace model::dispatch
