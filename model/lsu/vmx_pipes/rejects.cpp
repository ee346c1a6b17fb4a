// The ways out of a vector pipe before completion: the rejects back to the
// issue wait (result bus, operands, a lost claim) and what a flushed
// operation gives back, by where in the pipe it is.
#include <cstdio>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/vmx_pipes/vmx_pipe.hpp"

namespace model::vmx {

using namespace kernel;

namespace {

constexpr std::int64_t kRejectRow = 7;  // REJECT_STATS of the vector pipes
constexpr std::int64_t kLongBusy = 2;   // an operation busy longer frees its side when rejected

struct RejectRule {
  int stats_column;
  int cause;  // the sources: 7 + the re-check's reason
  std::int64_t retry_type;
  std::int64_t milestone;  // a claim: its own
  std::int64_t weight;     // the sources: by step
  std::int64_t retry;      // the sources: by step, a claim: its own
};
constexpr RejectRule kRules[] = {
    {2, 81, 1, 153, 3, 3},  // the result bus of the finish cycle taken
    {0, 7, 16, 40, 0, 0},   // a source no longer available
    {5, 81, 4, 0, 5, 0},    // a claim lost
};

struct Recheck {
  Step at;
  std::int64_t weight, retry;
};
constexpr Recheck kRechecks[] = {
    {Step::Issue, 3, 4}, {Step::Pipe1, 4, 2}, {Step::Pipe2, 5, kFourThreads ? 2 : 3}, {Step::Pipe3, 6, 2}};

const Recheck& recheck_in(Step s) {
  for (const Recheck& k : kRechecks)
    if (k.at == s) return k;
  return kRechecks[2];
}

void print_crypto_reject(const View& v) {
  if (v.st->issue_debug == 0 || !in_print_window(*v.st)) return;
  std::fprintf(stderr, "id %d trace %d VSX CRYPTO reject at %f\n", as_int(v.op->id), as_int(v.op->trace),
               kernel::pass_time());
  std::fflush(stderr);
}

}  // namespace

Task<> reject(Ctx c, Member m, Reject r, Step at) {
  View v(c, m);
  inst& op = *v.op;
  const RejectRule& rule = kRules[static_cast<int>(r)];
  ++v.st->REJECT_STATS[kRejectRow][rule.stats_column].count;
  if (!(r == Reject::Sources && at == Step::Pipe3 && v.store())) count_exit(v, 1);
  co_await call(methods::mapper::unset_targets_inst, v.cmpl());
  if (r != Reject::Bus && op.ebusy > kLongBusy) v.free_time().xtime = 0;
  std::int64_t retry = rule.retry;
  switch (r) {
    case Reject::Bus:
      op.x = 1;
      op_milestone(rule.milestone, op);
      fp::charge_stall(v, rule.cause, rule.weight);
      break;
    case Reject::Sources: {
      const Recheck& k = recheck_in(at);
      op_milestone(rule.milestone, op);
      fp::charge_stall(v, rule.cause + static_cast<int>(op.x), k.weight);
      retry = k.retry;
      break;
    }
    case Reject::Claim: {
      const Claim k = *claim_of(v);
      fp::narrow_milestone(k.milestone, op);
      fp::charge_stall(v, rule.cause, rule.weight);
      if (m == Member::Crypto) print_crypto_reject(v);
      *k.toggle = (*k.toggle + 1) % 2;
      k.own[v.now() % k.ring].xtime = 0;
      if (k.conflicts != nullptr) ++*k.conflicts;
      retry = k.retry;
      break;
    }
  }
  op.retry_issue_type = rule.retry_type;
  op.retry_issue = retry;
}

// Pipe cycles 1 and 2 give back the issue position, the side and the bus
// slot; pipe cycle 3 and the release cycle the position and the side (the
// simple pipe the bus slot too in the release cycle); the count-down the
// side; from the finish on nothing; the wait for the group the entry.
Task<> leave_flushed(Ctx c, Member m, Step at) {
  View v(c, m);
  if (at <= Step::Pipe2 || (v.row.late_power && at <= Step::CountDown)) count_exit(v, 2);
  if (at <= Step::Release) co_await call(methods::mapper::clear_vmx_issue_slot_inst, v.cmpl());
  if (at <= Step::CountDown) v.free_time().xtime = 0;
  if (at <= v.row.bus_freed_until) v.bus_slot().bbusy_time = 0;
  if (at == Step::Group) v.op->cmpl_index = kNoGctEntry;
}

}  // namespace model::vmx
