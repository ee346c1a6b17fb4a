// Recovery from a next-to-finish deadlock by flushing younger work: two
// selection agents choose a thread and a flush point, normally just below the
// first operation of the group after the thread's next-to-complete group, and
// hand over to the flush agent, which flushes the thread from that point and
// repairs its renames and completion state. Nothing in the model starts the
// selection agents.
#include <cstdarg>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "support/threads/thread_groups.hpp"

namespace model {
namespace {

using namespace kernel;
namespace ids = methods::mapper;

constexpr std::uint64_t kNoEntry = 4294967295u;
constexpr std::int64_t kFlushThreads = std::extent_v<decltype(mapper::flush)>;
constexpr std::int64_t kOwnThread = 1;    // mode y of the issue-tag variant
constexpr std::int64_t kOtherThread = 0;
constexpr std::int64_t kOwnMilestone = 157;
constexpr std::int64_t kOtherMilestone = 158;
constexpr std::int64_t kFlushKind = 5;    // cmp_slot_match of the front end's flush
constexpr std::int64_t kFlushColumn = 6;  // POWER_FLUSH, POWER_FLUSH_TOT
constexpr auto kFlushRing = static_cast<std::uint64_t>(std::extent_v<decltype(stat_::any_flush)>);

std::uint64_t u(std::int64_t v) { return static_cast<std::uint64_t>(v); }

// One of the two selection agents: the word its lines name and their gate.
struct Variant {
  const char* name;        // "RTAG" or "LRQ"
  const char* first_name;  // the word of the first line
  std::int64_t stat_::*gate;
  bool lrq;
};
constexpr Variant kRtag{"RTAG", "RTAG", &stat_::issue_rtag_debug, false};
constexpr Variant kLrq{"LRQ", "ISSUE", &stat_::ltag_debug, true};

[[gnu::format(printf, 2, 3)]] void say(bool on, const char* format, ...) {
  if (!on) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

bool milli_only(const Cmpl_tag& e) {
  return e.grp_number[0].number_in_group_milli != 0 && e.grp_number[0].number_in_group_arch == 0;
}

// The valid entry of thread w that passes the test with the smallest first
// id (the later of equal ones); -1 for none.
template <class Test>
int search(const mapper& m, std::int64_t w, Test passes) {
  std::uint64_t least = kNoEntry;
  int found = -1;
  for (int k = 0; k < kGctEntries; ++k) {
    const Cmpl_tag& e = m.cmpl[k];
    if ((e.valid & 1) == 0 || e.trace_cmp != w || !passes(e) || u(e.iid) > least) continue;
    least = u(e.iid);
    found = k;
  }
  return found;
}

// The thread mode 0 flushes: the other thread of the pair with four threads,
// (t + 2) mod n otherwise; the one-thread build keeps the spawner's w. -1 when
// no thread is active.
std::int64_t other_thread(const mapper& m, const inst& op) {
  const std::int64_t n = m.the_real_number_of_traces;
  if (CORVANE_THREADS == 1) return op.w;
  if (n <= 0) return -1;
  if (CORVANE_THREADS == 4) return (op.trace + 1) % 2 + (op.trace >= 2 ? n / 2 : 0);
  return (op.trace + 2) % n;
}

// The thread with the most real LRQ entries, the higher of equal ones.
std::int64_t fullest_lrq_thread(const mapper& m) {
  std::int64_t most = 0, w = 0;
  for (std::int64_t t = 0; t < kFlushThreads; ++t)
    if (m.flush[t].r_lrq_used >= most) {
      most = m.flush[t].r_lrq_used;
      w = t;
    }
  return w;
}

// The LRQ variant's NTC+1 group without architected or millicode members:
// the flush starts at the next group with architected members.
void flush_from_next_architected(const mapper& m, inst& op, const Variant& v, bool debug) {
  op.z = m.cmpl[op.u].iid;
  const int k = search(m, op.w, [&](const Cmpl_tag& e) {
    return e.grp_number[0].number_in_group_arch != 0 && u(e.iid) > u(op.z);
  });
  if (k < 0) {
    say(debug, "I AM NTF %s FLUSH OTHER puch past ARCH? - id %d trace %d iid %d arch_iid %d trace %d at %f\n", v.name,
        as_int(op.id), as_int(op.trace), as_int(op.y), as_int(op.z), as_int(op.w), pass_time());
    op.v = op.y = op.z = 0;
    return;
  }
  op.u = k;
  op.y = m.cmpl[k].gid;
  op.z = m.cmpl[k].iid - 1;
  say(debug, "I AM NTF %s FLUSH OTHER ntc non-arch - id %d trace %d z %d gid %d at %f\n", v.name, as_int(op.id),
      as_int(op.trace), as_int(op.z), as_int(op.y), pass_time());
}

// A millicode-only NTC+1 group: past the millicode sequence for a
// synchronising one, else back from the next-to-complete group itself.
void flush_around_millicode(const mapper& m, inst& op, const Variant& v, bool debug) {
  const Cmpl_tag& next = m.cmpl[op.u];
  op.y = next.iid;
  op.z = next.arch_iid;
  say(debug, "I AM NTF %s FLUSH NTC+1 is milli - id %d trace %d iid %d arch_iid %d trace %d at %f\n", v.name,
      as_int(op.id), as_int(op.trace), as_int(op.y), as_int(op.z), as_int(op.w), pass_time());
  if (next.is_stwcx != 0) {
    const int k = search(m, op.w, [&](const Cmpl_tag& e) { return u(e.iid) > u(op.y) && e.arch_iid != op.z; });
    if (k < 0) {
      op.v = 0;
      say(debug, "I AM NTF %s FLUSH OTHER past milli fail - id %d trace %d iid %d arch_iid %d trace %d at %f\n",
          v.name, as_int(op.id), as_int(op.trace), as_int(op.y), as_int(op.z), as_int(op.w), pass_time());
      return;
    }
    op.u = k;
    op.y = m.cmpl[k].iid;
    op.z = m.cmpl[k].arch_iid;
    say(debug, "I AM NTF %s FLUSH OTHER past milli found - id %d trace %d iid %d arch_iid %d trace %d at %f\n", v.name,
        as_int(op.id), as_int(op.trace), as_int(op.y), as_int(op.z), as_int(op.w), pass_time());
    op.y = m.cmpl[k].gid;
    op.z = m.cmpl[k].iid - 1;
    return;
  }
  const std::int64_t ntc = m.complete[op.w].cur_gtag;
  const int k = search(m, op.w, [&](const Cmpl_tag& e) { return e.gid == ntc; });
  if (k < 0) {
    say(debug, "I AM NTF %s FLUSH OTHER backup fail, no NTC? - id %d trace %d iid %d arch_iid %d trace %d at %f\n",
        v.name, as_int(op.id), as_int(op.trace), as_int(op.y), as_int(op.z), as_int(op.w), pass_time());
    op.v = op.y = op.z = 0;
    return;
  }
  op.u = k;
  const Cmpl_tag& e = m.cmpl[k];
  op.y = e.gid;
  const bool milli = milli_only(e);
  op.z = milli ? e.iid - e.first_seq_num : e.iid - 1;
  say(debug, milli ? "I AM NTF %s FLUSH OTHER ntc milli - id %d trace %d z %d gid %d at %f\n"
                   : "I AM NTF %s FLUSH OTHER ntc non-milli - id %d trace %d z %d gid %d at %f\n",
      v.name, as_int(op.id), as_int(op.trace), as_int(op.z), as_int(op.y), pass_time());
}

// The flush point of thread w in z and the tag of its group in y; v 0 when
// there is none.
void find_flush_point(const mapper& m, inst& op, const Variant& v, bool debug) {
  const std::int64_t ntc = m.complete[op.w].cur_gtag;
  const int k = search(m, op.w, [&](const Cmpl_tag& e) { return u(e.gid) > u(ntc); });
  if (k < 0) {
    say(debug, "I AM NTF %s FLUSH  no NTC? - id %d trace %d iid %d arch_iid %d trace %d at %f\n", v.name,
        as_int(op.id), as_int(op.trace), as_int(op.y), as_int(op.z), as_int(op.w), pass_time());
    op.v = op.y = op.z = 0;
    return;
  }
  op.u = k;
  const Cmpl_tag& next = m.cmpl[k];
  if (milli_only(next)) return flush_around_millicode(m, op, v, debug);
  if (v.lrq && next.grp_number[0].number_in_group_arch == 0) return flush_from_next_architected(m, op, v, debug);
  op.y = next.gid;
  op.z = next.iid - 1;
  say(debug, "I AM NTF %s FLUSH NTC+1 - id %d trace %d z %d trace %d at %f\n", v.name, as_int(op.id),
      as_int(op.trace), as_int(op.z), as_int(op.w), pass_time());
}

// Whether thread w's pending flush, if any, leaves work above z to flush.
bool flush_wanted(const Flush_tag& f, std::int64_t z) { return f.on == 0 || u(f.id) > u(z); }

template <const Variant& V>
Task<> select_ntf_flush(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  const stat_& st = stat_of(m);
  const bool debug = st.*V.gate != 0 && in_print_window(st);
  op.v = 1;
  if constexpr (V.lrq) {
    op.w = fullest_lrq_thread(m);
  } else if (op.y == kOwnThread) {
    op.w = op.trace;
  } else if (op.y == kOtherThread) {
    op.w = other_thread(m, op);
  } else {
    co_await fail(15, here());
  }
  if (op.w < 0 || op.w >= kFlushThreads) co_await fail(15, here());
  say(debug, "I AM NTF %s FLUSH try - id %d trace %d flushing trace %d y %d at %f\n", V.first_name, as_int(op.id),
      as_int(op.trace), as_int(op.w), as_int(op.y), pass_time());
  find_flush_point(m, op, V, debug);
  const Flush_tag& f = m.flush[op.w];
  if (op.v != 0 && flush_wanted(f, op.z)) {
    op_milestone(op.w == op.trace ? kOwnMilestone : kOtherMilestone, op);
    say(debug, "I AM NTF %s FLUSH GOING TO FLUSH- id %d trace %d z %d gid %d trace %d at %f\n", V.name, as_int(op.id),
        as_int(op.trace), as_int(op.z), as_int(op.y), as_int(op.w), pass_time());
    co_await transfer(ids::ntc_plus_one_flush_inst, c.object);
  }
  if (debug) {
    op.y = f.on;
    op.z = f.id;
    say(true, "I AM NTF %s FLUSH FAIL none to flush- id %d trace %d v %d w %d on %d id %d at %f\n", V.name,
        as_int(op.id), as_int(op.trace), as_int(op.v), as_int(op.w), as_int(op.y), as_int(op.z), pass_time());
  }
}

// Flushes thread w above z through its front end and the rename and
// completion repair, and ends the flush a cycle later.
Task<> ntc_plus_one_flush(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(m);
  const std::int64_t w = op.w;
  if (w < 0 || w >= kFlushThreads) co_await fail(15, here());
  if (!flush_wanted(m.flush[w], op.z)) co_return;
  if ((st.flush_debug & 1) != 0)
    std::fprintf(stderr, "FLUSH -- LRQ flush - id %d trace %d flushing id %d trace %d at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.z), as_int(w), pass_time());
  op.trace = w;
  op.trace_grup = calc_trace_grup(u(w));
  op.trace_grup_vsx = calc_trace_grup_vsx(u(w));
  op.cmp_slot_match = kFlushKind;
  const std::uint64_t now = cycle();
  ++st.POWER_FLUSH[w][kFlushColumn].count;
  ++st.POWER_FLUSH_TOT[kFlushColumn].count;
  ++st.isu_flush;
  ++st.POWER_GTAG_FLUSH;
  ++st.any_flush_tr[w].count;
  st.any_flush[now % kFlushRing].tstamp = static_cast<std::int64_t>(now);
  m.flush[w].br_gtag = op.y;
  co_await call(methods::ifetch_unit::handle_flush_inst, m.traces[w].ifu);
  op.id = op.z;
  co_await call(ids::flush_renames_and_cmpl_inst, c.object);
  co_await wait_for(1);
  co_await call(methods::ifetch_unit::reset_flush_inst, m.traces[w].ifu);
}

const bool defined = define_method<&select_ntf_flush<kRtag>>(ids::ntf_rtag_flush_inst) &&
                     define_method<&select_ntf_flush<kLrq>>(ids::ntf_lrq_flush_inst) &&
                     define_method<&ntc_plus_one_flush>(ids::ntc_plus_one_flush_inst);

}  // namespace
}  // namespace model
