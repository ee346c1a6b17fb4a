// The fixed-point unit busy table: per side a ring of the divides issued
// lately, and the test whether an operation may go to the fixed-point unit of
// its side now (a divide behind a busy divide, or a special-register read
// under one, waits; inside the blind window it issues to be rejected).
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/fx_unit_busy.hpp"
#include "model/mapper/issue/issue_words.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;

// Slots per side; a further divide overwrites the oldest record.
constexpr std::int64_t kRing = 64;
constexpr std::int64_t kDivide = 4;       // fxu_type of a divide
// A divide logged at cycle 100 is still looked at in cycle 179 and ends the walk in cycle 180.
constexpr std::int64_t kOldest = 79;      // cycles back the walk looks
constexpr std::int64_t kBlindBusy = 4;    // a divide this busy has a blind window

bool debug_on(const mapper& m) { return issue_gate(stat_of(m), 4); }

int w(std::int64_t v) { return static_cast<int>(v); }

bool reads_spr(const inst& op) {
  return op.opcode == 31 && (op.opcode_ext == 83 || op.opcode_ext == 339 || op.opcode_ext == 19);
}
}  // namespace
// Sets the unit's free time for every operation, but enters only divides of half 1 that are not
// marked for rejection into the ring, so a rejected divide never holds others back.
void log_fx_unit_busy(Ctx c) {
  mapper& m = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  const std::int64_t t = issue::now();
  if (op.z != 0 && op.z != 1) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  // Flag 0x200 charges the operation to unit kind 0 whichever half it sits in.
  const std::int64_t kind = (op.issue_flag & 0x200) != 0 ? 0 : op.z;
  m.fx_unit[kind][op.myside].free_time = t + 3;
  if (op.z == 1 && op.fxu_type == kDivide && op.reject_me == 0) {
    // The stored pointer counts on without wrapping and only the slot index is reduced: a pointer
    // of 63 becomes 64 and selects slot 0.
    const std::int64_t p = ++m.fx_unit_ptr[op.myside].ptr % kRing;
    m.temp_ptr = p;
    // The busy count is stored less one, so that issue cycle plus count is the last busy cycle: a
    // divide issued at 100 with ebusy 10 is stored with 9 and is busy through 109.
    m.fx_unit_busy[op.myside][p] = Fx_unit_busy_tag{op.id, op.trace, op.ebusy - 1, op.fxu_type, t};
    if (debug_on(m))
      std::fprintf(stderr,
                   "log_fx_unit_busy LOGGED id %d trace %d myside %d myhalf %d ptr %d ebusy %d fxu_type %d at %f\n",
                   w(op.id), w(op.trace), w(op.myside), w(op.myhalf), w(p), w(op.ebusy), w(op.fxu_type), pass_time());
  }
}
namespace {
// The newest entry of the side's ring, within 80 cycles, that holds the
// operation back; null when none does.
const Fx_unit_busy_tag* blocking_entry(mapper& m, stat_& st, const inst& op, std::int64_t t) {
  st.tempx = 0;
  st.tempy = 0;
  const bool divide = op.fxu_type == kDivide;
  // The walk starts at the newest slot and steps back; adding kRing - 1 before the modulo keeps
  // the index from going negative at slot 0.
  std::int64_t p = m.fx_unit_ptr[op.myside].ptr % kRing;
  for (int visited = 0; visited < kRing; ++visited, p = (p + kRing - 1) % kRing) {
    m.temp_ptr = p;
    const Fx_unit_busy_tag& e = m.fx_unit_busy[op.myside][p];
    // Records are entered in time order, so once one is too old those behind it are too, and the
    // walk can stop.
    if (e.xtime == 0 || t - e.xtime > kOldest) break;
    // A cleared record has id 0 but keeps its time, so it is passed over and older divides behind
    // it are still tested.
    if (e.iid == 0 || e.fxu_ttype != kDivide) continue;
    const std::int64_t busy_end = e.xtime + e.eebusy;
    const char* rule = nullptr;
    // With a divide issued at 100 and busy through 109, another divide is held through 109.
    // Without four threads, a special-register read is held through 108 but passes at 101, the
    // cycle right after the issue. With four threads, every operation other than a divide is held
    // through 109 as well.
    if (divide && t <= busy_end)
      rule = "div v div";
    else if (!kFourThreads && reads_spr(op) && t != e.xtime + 1 && t + 1 <= busy_end)
      rule = "limit_mfspr_under_div > 0";
    else if (kFourThreads && !divide && t <= busy_end)
      rule = "pipeline_fx_but_div > 0 && pipeline_fx_and_div == 0";
    if (!rule) continue;
    if (debug_on(m))
      std::fprintf(stderr, "check_fx_unit_busy BLOCK %s - id %d trace %d myside %d myhalf %d hit id %d at %f\n", rule,
                   w(op.id), w(op.trace), w(op.myside), w(op.myhalf), w(e.iid), pass_time());
    st.tempx = 1;
    return &e;
  }
  return nullptr;
}

}  // namespace

// True holds the operation back. False lets it issue, either because nothing blocks it or because
// it falls in the blind window and leaves with reject_me set.
bool check_fx_unit_busy(Ctx c) {
  mapper& m = *c.self<mapper>();
  stat_& st = stat_of(m);
  inst& op = *c.data<inst>();
  if (m.check_fx_ready_on == 1) return false;
  const double time = pass_time();
  if (debug_on(m))
    std::fprintf(stderr, "in check_fx_unit_busy id %d trace %d myside %d myhalf %d mode %d fxu_type %d at %f\n",
                 w(op.id), w(op.trace), w(op.myside), w(op.myhalf), w(op.mode), w(op.fxu_type), time);
  if (op.mode != 1) return false;
  const std::int64_t t = issue::now();
  const Fx_unit_busy_tag* e = blocking_entry(m, st, op, t);
  if (!e) {
    if (debug_on(m))
      std::fprintf(stderr, "check_fx_unit_busy pass id %d trace %d myside %d myhalf %d ebusy %d fxu_type %d at %f\n",
                   w(op.id), w(op.trace), w(op.myside), w(op.myhalf), w(op.ebusy), w(op.fxu_type), time);
    return false;
  }
  if (unit_class(op.etype) == 4) {
    // A divide issued at 100 with a stored count of 9 lets a second divide issue to be rejected
    // through 105 without four threads; from 106 the second one waits instead.
    const std::int64_t window = kFourThreads ? 2 : (op.fxu_type == kDivide && e->fxu_ttype == kDivide ? 5 : 4);
    if (t - e->xtime <= window && e->eebusy >= kBlindBusy) {
      op.reject_me = 1;
      if (debug_on(m))
        std::fprintf(stderr, "check_fx_unit_busy REJECT_ME = 1 blind_window id %d trace %d myside %d myhalf %d at %f\n",
                     w(op.id), w(op.trace), w(op.myside), w(op.myhalf), time);
      return false;
    }
  }
  if (debug_on(m))
    std::fprintf(stderr,
                 "check_fx_unit_busy fail id %d trace %d myside %d myhalf %d ebusy %d fxu_type %d match id %d at %f\n",
                 w(op.id), w(op.trace), w(op.myside), w(op.myhalf), w(op.ebusy), w(op.fxu_type), w(e->iid), time);
  return true;
}

namespace {

void clear_fx_unit_busy(Ctx c) {
  mapper& m = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  // A rejected divide was not entered in the ring, so looking for it would end in the error below.
  if (op.fxu_type != kDivide || op.reject_me != 0) return;
  const std::int64_t newest = m.fx_unit_ptr[op.myside].ptr % kRing;
  std::int64_t p = newest;
  // Testing after the step visits each slot once, the newest first, and ends on coming back to it.
  do {
    Fx_unit_busy_tag& e = m.fx_unit_busy[op.myside][p];
    if (e.iid == op.id && e.ttrace == op.trace) {
      if (debug_on(m))
        std::fprintf(stderr, "clear_fx_unit_busy id %d trace %d myside %d myhalf %d ptr %d at %f\n", w(op.id),
                     w(op.trace), w(op.myside), w(op.myhalf), w(p), pass_time());
      // Only the id is zeroed: the time must stay, since a zero time would end the walk of
      // blocking_entry before older divides.
      e.iid = 0;
      return;
    }
    if (debug_on(m))
      std::fprintf(stderr,
                   "clear_fx_unit_busy FAIL id %d trace %d myside %d myhalf %d found ptr %d id %d trace %d ebusy %d "
                   "xtime %d at %f\n",
                   w(op.id), w(op.trace), w(op.myside), w(op.myhalf), w(p), w(e.iid), w(e.ttrace), w(e.eebusy),
                   w(e.xtime), pass_time());
    p = (p + kRing - 1) % kRing;
  } while (p != newest);
  std::fprintf(stderr, "ERROR div could not find self in fx_unit_busy - id %d trace %d trace_grup %d at %f\n",
               w(op.id), w(op.trace), w(op.trace_grup), pass_time());
  java_exit(pass_time());
}

const bool defined = define_method<&log_fx_unit_busy>(methods::mapper::log_fx_unit_busy_inst) &&
                     define_method<&check_fx_unit_busy>(methods::mapper::check_fx_unit_busy_inst) &&
                     define_method<&clear_fx_unit_busy>(methods::mapper::clear_fx_unit_busy_inst);

}  // namespace
}  // namespace model
