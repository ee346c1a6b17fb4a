// The statistics of the stream engine that the report prints at the end of a
// run: the length of every stream given up (and of every PRQ entry at the end
// of the run), the strides of stride-N streams, and per thread the epochs of
// 1000 load-store events, each closed with the ramp profile of the streams
// that retired in it.
#include <algorithm>
#include <cstdio>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/prefetch/prefetch.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace prefetch;
namespace ids = methods::fx_unit;

constexpr std::int64_t kNoIaddrMatch = 1000;

// The classes of FDCP_length and FDCP_count.
enum StreamClass { kAll, kRaMatch, kRbMatch, kIaddrMatch, kStrideN, kIaddrTable };

constexpr std::int64_t kThreads = std::extent_v<decltype(L1Dcache::current_epoch)>;
constexpr std::int64_t kEpochEvents = 1000;
constexpr std::int64_t kBucketCap = 1024;  // a histogram bucket stops at 1025
constexpr std::int64_t kMostConfirms = 10;

void count_class(stat_& st, StreamClass k, std::int64_t length) {
  st.FDCP_length[k].length += length;
  ++st.FDCP_count[k].count;
}

// Logs PRQ entry `stream`, whatever it holds (an entry that never held a
// stream counts as a stride-N stream of length 0).
void log_stream_length(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  if (!is_stream(rec.stream)) return fail_body(15, here().value);
  const Tessel_prq_tag& e = dcache_of(u).tessel_prq[rec.stream];
  if (rec.id != 0 && ((st.tessel_print_prq != 0 && in_window(st)) || st.tessel_track_prq != 0)) {
    rec.a = e.l_addr << 7;
    rec.b = e.tag2;
    std::fprintf(stderr, "PRQ invalidated, stream %d, id %d trace %d EA 0x%08x:%08x @ t %f\n", as_int(rec.stream),
                 as_int(rec.id), as_int(rec.trace), static_cast<unsigned>(rec.b), static_cast<unsigned>(rec.a),
                 pass_time());
  }
  count_class(st, kAll, e.L1_lines_touched);
  if (e.stride == kLineStride) return;
  count_class(st, kStrideN, e.L1_lines_touched);
  if (e.ra_match == kNoIaddrMatch) {
    count_class(st, kIaddrTable, e.L1_lines_touched);
    return;
  }
  if (e.ra_match != 0) count_class(st, kRaMatch, e.L1_lines_touched);
  if (e.rb_match != 0) count_class(st, kRbMatch, e.L1_lines_touched);
  if (e.iaddr_match != 0) count_class(st, kIaddrMatch, e.L1_lines_touched);
}

// The end of the run: every PRQ entry is logged once, without a line.
Task<> log_remaining_streams(Ctx c) {
  inst& rec = *c.data<inst>();
  for (rec.stream = 0; rec.stream < kStreams; ++rec.stream) {
    rec.id = 0;
    co_await call(ids::log_stream_length_inst, c.object);
  }
}

// The bucket of PRQ_STRIDE that holds a stride of `bytes`, -1 for none.
int stride_bucket(std::int64_t bytes) {
  constexpr std::int64_t kUpperBounds[] = {256, 384, 512, 640, 768, 896, 1024, 2048, 3072, 4096, 8192};
  constexpr int kAbove = 11;
  if (bytes <= 128) return -1;
  const auto* b = std::lower_bound(std::begin(kUpperBounds), std::end(kUpperBounds), bytes);
  return b == std::end(kUpperBounds) ? kAbove : static_cast<int>(b - std::begin(kUpperBounds));
}

void log_stride_histogram(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  if (!is_stream(rec.stream)) return fail_body(15, here().value);
  rec.a = dcache_of(u).tessel_prq[rec.stream].stride * 32;
  ++st.AVG_STRIDE[0].count;
  st.AVG_STRIDE[1].count += rec.a;
  if (const int k = stride_bucket(rec.a); k >= 0) ++st.PRQ_STRIDE[k].count;
}

// The methods that borrow the caller's b and c keep them in tempb and tempc.
void keep_b_c(stat_& st, const inst& rec) {
  st.tempb = rec.b;
  st.tempc = rec.c;
}
void restore_b_c(const stat_& st, inst& rec) {
  rec.b = st.tempb;
  rec.c = st.tempc;
}

bool epoch_gate(const stat_& st) { return st.tessel_print_prq > 5 && in_print_window(st); }

// The ramp profile of a closed epoch's histogram: the buckets made
// cumulative (bucket i: streams with at least i confirmations), the ascending
// ones paired, and the profile one less than the last pair that holds at
// least half of all ascending streams.
std::int64_t close_epoch(Prq_histo_tag (&h)[16], const stat_& st, std::int64_t t) {
  for (int i = 9; i >= 0; --i) {
    h[i].up += h[i + 1].up;
    h[i].down += h[i + 1].down;
  }
  for (int j = 1; j <= 5; ++j) h[j].up = h[2 * j - 1].up + h[2 * j].up;
  for (int j = 6; j < 16; ++j) h[j].up = 0;
  const bool print = epoch_gate(st);
  if (print) {
    std::fprintf(stderr, "Histo trace %d, cycle %f, up: ", as_int(t), pass_time());
    for (int j = 0; j <= 5; ++j) std::fprintf(stderr, "%d ", as_int(h[j].up));
    std::fprintf(stderr, "    down: ");
    for (int j = 0; j <= 5; ++j) std::fprintf(stderr, "%d ", as_int(h[j].down));
  }
  const std::int64_t half = h[0].up >> 1;
  std::int64_t profile = 0;
  for (int j = 1; j <= 5; ++j)
    if (h[j].up >= half) profile = j - 1;
  if (print) std::fprintf(stderr, "  ramp_profile = %d\n", as_int(profile));
  for (Prq_histo_tag& b : h) b = {};
  return profile;
}

void prq_histogram_epoch(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  const std::int64_t t = rec.trace;
  if (t < 0 || t >= kThreads) return fail_body(15, here().value);
  keep_b_c(st, rec);
  if (++dc.current_epoch[t].count >= kEpochEvents) {
    if (epoch_gate(st)) std::fprintf(stderr, "END PRQ EPOCH TRACE %d - at time %f\n", as_int(t), pass_time());
    const std::int64_t profile = dc.histogram_ramp_profile[t].ramp_num = close_epoch(dc.prq_histo[t], st, t);
    const std::int64_t all = all_threads_row();
    ++st.PRQ_HISTO_RAMP_NUM[t][profile].count;
    ++st.PRQ_HISTO_RAMP_NUM[all][profile].count;
    ++st.PRQ_HISTO_RAMP_TOT[t].count;
    ++st.PRQ_HISTO_RAMP_TOT[all].count;
    dc.current_epoch[t].count = 0;
  }
  restore_b_c(st, rec);
}

// A retiring sequential stream counts in its thread's histogram by its
// confirmations (at most 10) and direction.
void collect_prq_histogram(Ctx c) {
  inst& rec = *c.data<inst>();
  const fx_unit& u = *c.self<fx_unit>();
  stat_& st = stat_of(u);
  L1Dcache& dc = dcache_of(u);
  if (!is_stream(rec.stream)) return fail_body(15, here().value);
  const Tessel_prq_tag& e = dc.tessel_prq[rec.stream];
  if (e.stride != kLineStride) return;
  if (rec.trace < 0 || rec.trace >= kThreads || e.stream_confirms < 0) return fail_body(15, here().value);
  keep_b_c(st, rec);
  rec.b = e.stream_confirms;
  if (epoch_gate(st)) {
    rec.c = e.direction;
    std::fprintf(stderr, "LOG RETIRING STREAM - id %d trace %d, stream %d confirms %d dir %d at time %f\n",
                 as_int(rec.id), as_int(rec.trace), as_int(rec.stream), as_int(rec.b), as_int(rec.c), pass_time());
  }
  Prq_histo_tag& bucket = dc.prq_histo[rec.trace][std::min(e.stream_confirms, kMostConfirms)];
  if (e.direction != 0 && e.direction != 1) return fail_body(15, here().value);
  std::int64_t& n = e.direction == 1 ? bucket.up : bucket.down;
  if (n <= kBucketCap) ++n;
  restore_b_c(st, rec);
}

void log_prq_iaddr_table(Ctx) {}

const bool defined = define_method<&log_stream_length>(ids::log_stream_length_inst) &&
                     define_method<&log_remaining_streams>(ids::log_remaining_streams_inst) &&
                     define_method<&log_stride_histogram>(ids::log_stride_histogram_inst) &&
                     define_method<&prq_histogram_epoch>(ids::prq_histogram_epoch_inst) &&
                     define_method<&collect_prq_histogram>(ids::collect_prq_histogram_inst) &&
                     define_method<&log_prq_iaddr_table>(ids::log_prq_iaddr_table_inst);

}  // namespace
}  // namespace model
