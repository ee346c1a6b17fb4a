// The feedback of the load-miss queue into the stream table. A prefetched
// line that comes back tells at which level it was found: a stream whose
// lines are found close to the core stops its L2 touches and, found in the
// L1.5, has its L1 touches treated as demand; a line found further out turns
// both back. A load miss that found the queue full stalls L1 touch creation.
#include <cstdio>

#include "model/lsu/prefetch/prefetch.hpp"
#include "model/lsu/prefetch/scheduler_steps.hpp"
#include "model/lsu/prefetch/touch_tables.hpp"
#include "model/nest/l1d_receive/lmq_empty.hpp"
#include "model/nest/l1d_receive/report_stamp.hpp"

namespace model::prefetch {
namespace {

constexpr std::int64_t kLevels = 9;  // nest_status 0 to 8

enum class HitMode { keep, count, clear };

// What a report of one level does to its stream. A flag's new value counts
// in its FDCP counter when the flag changes; -1 keeps the flag.
struct Report {
  HitMode hit_mode;
  int as_demand, as_demand_counter;
  int no_l2_touch, no_l2_touch_counter;
  const char* line;
  // One thread: the L1 depth the report sets (0 none), counted when it changes.
  int ahead_max, ahead_counter;
  const char* ahead_line;
};

constexpr const char* kMissInL15 = "L1 prefetch - miss in L1.5 stream %d at %f\n";
constexpr Report kReports[kLevels] = {
    {HitMode::keep, -1, 0, -1, 0, nullptr, 0, 0, nullptr},  // no report
    {HitMode::count, 1, 114, 1, 116, "L1 prefetch - hit in L1.5 stream %d no L2t and L1t as demand at %f\n", 8, 140,
     "L1 prefetch - hit in L1.5 stream %d go far ahead 1 at %f\n"},
    {HitMode::count, -1, 0, 1, 138, "L1 prefetch - hit in L2 stream %d at %f\n", 8, 140,
     "L1 prefetch - hit in L2 stream %d go far ahead 1 at %f\n"},
    {HitMode::clear, 0, 115, 0, 139, "L1 prefetch - hit in L3 stream %d at %f\n", 4, 150,
     "L1 prefetch - hit in L3 pull back 1 stream %d at %f\n"},
    {HitMode::keep, 0, 115, -1, 0, kMissInL15, 0, 0, nullptr},
    {HitMode::keep, -1, 0, 0, 139, "L1 prefetch - miss in L2 stream %d at %f\n", 0, 0, nullptr},
    {HitMode::clear, -1, 0, 0, 139, "L1 prefetch - miss in L3 stream %d at %f\n", 4, 150,
     "L1 prefetch - miss in L3 pull back 2 stream %d at %f\n"},
    {HitMode::keep, 0, 115, -1, 0, kMissInL15, 0, 0, nullptr},
    {HitMode::clear, 0, 0, 0, 139, "L1 prefetch - hit in L2 (on new prefetched line) stream %d at %f\n", 4, 150,
     "L1 prefetch - hit in L2 on fresly prefetched line pull back stream %d at %f\n"},
};

void set_flag(stat_& st, std::int64_t& flag, int value, int counter) {
  if (value < 0) return;
  if (counter != 0 && flag == 1 - value) ++st.FDCP[counter].count;
  flag = value;
}

void apply(const Report& r, Tessel_prq_tag& p, stat_& st, std::int64_t s) {
  if (kOneThread && r.ahead_max != 0 && p.L1_ahead_max != r.ahead_max) {
    p.L1_ahead_max = r.ahead_max;
    ++st.FDCP[r.ahead_counter].count;
    if (prq_gate(st, 2)) std::fprintf(stderr, r.ahead_line, static_cast<int>(s), kernel::pass_time());
  }
  if (r.hit_mode == HitMode::count) ++p.hit_mode_counter;
  if (r.hit_mode == HitMode::clear) p.hit_mode_counter = 0;
  set_flag(st, p.L1_as_demand, r.as_demand, r.as_demand_counter);
  const bool held_back = p.no_L2_touch != 0;
  set_flag(st, p.no_L2_touch, r.no_l2_touch, r.no_l2_touch_counter);
  if (held_back && p.no_L2_touch == 0) NoSendableL2Touch::drop();  // its L2 touches may go again
  if (r.line && prq_gate(st, 2)) std::fprintf(stderr, r.line, static_cast<int>(s), kernel::pass_time());
}

bool prefetch_report(const LMQ_tag& e, std::int64_t last_stream) {
  return e.using_ != 0 && e.prefetched != 0 && e.streamm >= 0 && e.streamm <= last_stream;
}

// The four-thread rule: the reports of this cycle and earlier ones, oldest
// miss first (ties to the later entry), each taken once; only its line.
void note_nest_reports(L1Dcache& dc, const stat_& st, inst& rec) {
  constexpr std::int64_t kTaken = 1000;
  for (;;) {
    std::int64_t x = -1;
    for (std::int64_t i = 0; i < kLmqEntries; ++i) {
      const LMQ_tag& e = dc.LMQ[i];
      if (!prefetch_report(e, kTaken - 1) || e.nest_status == 0 || e.nest_status_t > now()) continue;
      if (x < 0 || e.using_time <= dc.LMQ[x].using_time) x = i;
    }
    if (x < 0) return;
    LMQ_tag& e = dc.LMQ[x];
    const std::int64_t s = rec.stream = e.streamm;
    rec.x = x;
    e.streamm = kTaken;
    if (is_stream(s) && dc.tessel_prq[s].store == 0 && dc.tessel_prq[s].stride == 4 && prq_gate(st, 2))
      std::fprintf(stderr, "prefetch - in LMQ[%d] with stream %d id %d at %F\n", static_cast<int>(x),
                   static_cast<int>(s), static_cast<int>(e.inst_id), kernel::pass_time());
  }
}

}  // namespace

bool feed_back_nest_reports(L1Dcache& dc, stat_& st, inst& rec) {
  if (nest_return::LmqInUse::known_empty(&dc)) return true;  // a report needs an entry in use
  if (kFourThreads) {
    note_nest_reports(dc, st, rec);
    return true;
  }
  // Only a report time of this cycle counts.
  if (nest_return::LmqReportStamp::none_this_cycle(&dc)) return true;
  for (std::int64_t x = 0; x < kLmqEntries; ++x) {
    const LMQ_tag& e = dc.LMQ[x];
    if (!prefetch_report(e, kStreams - 1) || e.nest_status_t != now()) continue;
    rec.x = x;
    const std::int64_t s = rec.stream = e.streamm;
    Tessel_prq_tag& p = dc.tessel_prq[s];
    if (p.store != 0) continue;
    if (prq_gate(st, 2))
      std::fprintf(stderr, "L1 prefetch - in LMQ[%d] with stream %d id %d addr %08x nest_status %d at %F\n",
                   static_cast<int>(x), static_cast<int>(s), static_cast<int>(e.inst_id),
                   static_cast<unsigned>(e.miss_addr), static_cast<int>(e.nest_status), kernel::pass_time());
    if (e.nest_status < 0 || e.nest_status >= kLevels) return false;
    apply(kReports[e.nest_status], p, st, s);
  }
  return true;
}

void feed_back_full_lmq(L1Dcache& dc, stat_& st) {
  if (kFourThreads || now() % 16 != 0 || dc.lmq_reject_feedback == 0) return;
  ++st.FDCP[147].count;
  dc.L1_limit_tstmp = now() + 16;
  dc.lmq_reject_feedback = 0;
  if (prq_gate(st, 2))
    std::fprintf(stderr, "L1 prefetch LMQ feedback - saw full last widow so stall till %d at %f\n",
                 static_cast<int>(dc.L1_limit_tstmp), kernel::pass_time());
}

}  // namespace model::prefetch
