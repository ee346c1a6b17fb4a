// The wait of an operation in the LSQA: it gives back an entry it still
// holds, counts down its delay, waits out the translation-miss and load-miss
// holds, asks for issue and, once the scheduler signals it, goes to the
// load-store pipe of its side. A flush of its thread ends it on the way.
#include <cstdio>

#include "model/inventory/steps.hpp"
#include "model/mapper/lsqa/lsqa.hpp"
#include "model/mapper/waiting/fx_loop.hpp"
#include "support/fatal/java_exit.hpp"

namespace model::lsqa {
namespace {

using namespace kernel;

constexpr std::int64_t kLateLhsReject = 0x2000;  // issue_flag: the load pipe's late load-hit-store reject
constexpr int kDelayStall = 85;                  // stall reasons: the delay and a translation-miss hold
constexpr int kLmqStall = 86;                    // a load-miss hold
constexpr std::int64_t kPairedLoad = 2;          // expand_max of a two-piece load
enum Access : std::int64_t { kStoreAddress = 0, kLoad = 1, kStoreData = 2 };

bool flushed(const mapper& map, const inst& op) {
  const Flush_tag& f = map.flush[op.trace];
  return f.on != 0 && static_cast<std::uint64_t>(op.id) > static_cast<std::uint64_t>(f.id);
}

// The half of a two-piece paired load keeps the entry both halves claimed.
bool keeps_entry(Ctx c) {
  const mapper& map = *c.self<mapper>();
  const inst& op = *c.data<inst>();
  switch (map.lsqa_get_paired_lrqs) {
    case 0: return false;
    case 1: return op.expand_max == kPairedLoad && paired_piece(op);
    default:
      kernel::fail_body(15, here().value);
      return false;
  }
  return false;
}

// The operation's slot in the first half of the issue queue; the run stops
// when it is not there.
int slot_in_queue(const mapper& map, const inst& op) {
  const int n = slot_of(map, op.trace, op.id, op.sub_id, true);
  if (n >= 0) return n;
  std::fprintf(stderr, " lsqa issue slot dispeared %d\n", d(op.id));
  java_exit(now());
}

void clear_late_reject(const mapper& map, inst& op) {
  if ((op.issue_flag & kLateLhsReject) == 0) return;
  op.issue_flag &= ~kLateLhsReject;
  const stat_& st = stat_of(map);
  if (st.issue_debug != 0 && in_print_window(st))
    std::fprintf(stderr, "id %d trace %d late LHS clear reject flag at %f\n", d(op.id), d(op.trace), now());
}

Task<> await_lsqa_issue(Ctx c) {
  mapper& map = *c.self<mapper>();
  inst& op = *c.data<inst>();
  co_await call(methods::mapper::check_ntc_please_inst, c.object);
  if (op.lsqa_ls_tag != kNoEntry && !co_await kernel::test<&keeps_entry>(c.object)) {
    spawn_on_copy(methods::mapper::drop_lsqa_tag_inst, c.agent_data, c.object);
    op.lsqa_ls_tag = kNoEntry;
  }
  waiting::check_mailbox(map, op, "enter");
  const int slot = slot_in_queue(map, op);
  if (shows(map, kStateLines))
    std::fprintf(stderr, " enter await_lsqa_issue access %d id %d tr %d retry_issue %d fx_slot %d t %f \n",
                 d(op.access), d(op.id), d(op.trace), d(op.retry_issue), slot, now());
  clear_late_reject(map, op);

  // The delay, then the holds, one pass a cycle.
  std::int64_t delay = op.retry_issue != 0 ? map.lsqa_reject_delay : map.lsqa_init_delay;
  for (;;) {
    if (flushed(map, op)) {
      co_await call(methods::mapper::flush_fx_issue_inst, c.object);
      co_await transfer(methods::mapper::clear_and_die_inst, c.object);
    }
    if (delay > 0) {
      waiting::count_stall(map, op, kDelayStall);
      co_await wait_for(1);
      --delay;
    } else if (co_await test(methods::mapper::check_emq_hold_inst, c.object)) {
      waiting::count_stall(map, op, kDelayStall);
      co_await wait_for(1);
    } else if (co_await test(methods::mapper::check_lmq_hold_inst, c.object)) {
      waiting::count_stall(map, op, kLmqStall);
      co_await wait_for(1);
    } else {
      break;
    }
  }

  // Asking until the scheduler signals the operation.
  mailbox_of(op)->go = kAsking;
  op.lsqa_ls_tag = kNoEntry;
  while (mailbox_of(op)->go != kInLsqa) {
    if (shows(map, kStateLines))
      std::fprintf(stderr, " stall await_lsqa_issue access %d id %d tr %d myside %d t %f \n", d(op.access), d(op.id),
                   d(op.trace), d(op.myside), now());
    co_await wait_for(1);
    if (flushed(map, op)) {
      co_await call(methods::mapper::flush_fx_issue_inst, c.object);
      co_await transfer(methods::mapper::clear_and_die_inst, c.object);
    }
  }
  if (shows(map, kStateLines))
    std::fprintf(stderr, " issue to unit access %d id %d tr %d myside %d lrqs %d srqs %d t %f \n", d(op.access),
                 d(op.id), d(op.trace), d(op.myside), d(map.lsqa_lrq_used[op.myside].cnt),
                 d(map.lsqa_srq_used[op.myside].cnt), now());
  const FatPtr unit = map.cluster[unit_of_side(op.myside)].fxu;
  switch (op.access) {
    case kLoad: co_await transfer(methods::fx_unit::lsu_load_inst, unit); break;
    case kStoreAddress: co_await transfer(methods::fx_unit::lsu_stagen_inst, unit); break;
    case kStoreData:
      std::fprintf(stderr, " store data id %d tr %d going to lsu? t %f \n", d(op.id), d(op.trace), now());
      java_exit(now());
    default: co_await fail(15, here());
  }
}

const bool defined = define_method<&await_lsqa_issue>(methods::mapper::await_lsqa_issue_inst);

}  // namespace
}  // namespace model::lsqa
