// The next-to-complete priority lock: in mode 1 the thread whose
// next-to-complete group has been rejected more than 63 times, for the longest
// time, is locked; the mode toggles at random intervals, and mode 0 drops the
// lock.
#include <cstdio>

#include "model/mapper/issue/fx_queue.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "support/random/random_streams.hpp"

namespace model::issue {
namespace {

constexpr std::int64_t kRejectsToLock = 63;  // a count above this locks
constexpr std::int64_t kNeverStamp = 4294967295;

int w(std::int64_t v) { return static_cast<int>(v); }

void unlock(mapper& m) { m.cur_ntc_plz_gtag = m.cur_ntc_plz_tr = 0; }

}  // namespace

void keep_ntc_please_lock(mapper& m, stat_& st, std::int64_t now) {
  const bool lines = issue_gate(st);
  const std::int64_t t = m.cur_ntc_plz_tr;
  if (now >= m.ntc_please_check_t) {
    m.ntc_please_check_mode = 1 - m.ntc_please_check_mode;
    m.ntc_please_check_t = now + get_rn6(1, 1024);
    if (m.ntc_please_check_mode == 0) {
      if (m.cur_ntc_plz_gtag != 0) {
        if (lines)
          std::fprintf(stderr, "UNLOCKING NTC PLEASE due to ignore - trace %d id %d count %d at %f\n", w(t),
                       w(m.last_ntc_reject[t].iid), w(m.last_ntc_reject[t].count), kernel::pass_time());
        ++st.NTF[15].count;
      }
      unlock(m);
    }
    if (issue_gate(st, 10))
      std::fprintf(stderr, "TOGGLE MODE  - mode %d time %d at %f\n", w(m.ntc_please_check_mode),
                   w(m.ntc_please_check_t), kernel::pass_time());
  }
  if (m.ntc_please_check_mode != 1) return;
  if (m.cur_ntc_plz_gtag != 0) {
    const Last_ntc_reject_tag& locked = m.last_ntc_reject[t];
    if (locked.count > kRejectsToLock) {
      ++st.NTF[16].count;
      return;
    }
    if (lines)
      std::fprintf(stderr, "UNLOCKING NTC PLEASE - trace %d gtag %d count %d at %f\n", w(t), w(locked.gtag),
                   w(locked.count), kernel::pass_time());
    ++st.NTF[15].count;
    unlock(m);
    return;  // a lock dropped now is not replaced in this cycle
  }
  int chosen = -1;
  for (int u = 0; u < CORVANE_THREADS; ++u) {
    const Last_ntc_reject_tag& r = m.last_ntc_reject[u];
    if (r.iid == 0 || r.count <= kRejectsToLock || r.tstamp > kNeverStamp) continue;
    if (chosen < 0 || r.tstamp <= m.last_ntc_reject[chosen].tstamp) chosen = u;
  }
  if (chosen < 0) return;
  const Last_ntc_reject_tag& r = m.last_ntc_reject[chosen];
  if (lines)
    std::fprintf(stderr, "LOCKING NTC PLEASE - trace %d gtag %d count %d at %f\n", chosen, w(r.gtag), w(r.count),
                 kernel::pass_time());
  ++st.NTF[14].count;
  m.cur_ntc_plz_gtag = r.gtag;
  m.cur_ntc_plz_tr = chosen;
}

}  // namespace model::issue
