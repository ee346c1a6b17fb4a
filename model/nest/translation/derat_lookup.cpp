// The data-ERAT lookup of a load, store or prefetch operation: the early
// answers, the page number and the row of the operation's thread group, the
// SLB invalidate-all, the fully associative search of the row and a hit's
// bookkeeping (the entry's use times, the row's tree-update list and the tree
// update agent, and the end of an EMQ pin its thread no longer needs). A miss
// goes on to the miss path (erat_miss.cpp). Also the second lookup entry that
// no method starts, and the row hashes of orvo_derat_hash, which have no body.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/translation/derat_words.hpp"

namespace model::translation {
namespace {

using namespace kernel;

constexpr std::int64_t kWrongGuess = 1;  // guess_erat_wrong: the load pipe's early ERAT guess was wrong
constexpr std::int64_t kNoTranslation = 9999;  // opcode_ext of an operation without a translation
constexpr std::int64_t kTreeKindOffset = 10;   // prefetch kinds 1 and 5 reach the tree update as 11 and 15
constexpr std::int64_t kPinAt = 8;  // the next-to-complete translation reject that pins an EMQ entry

bool is_slb_invalidate_all(const inst& op) { return op.opcode == 31 && op.opcode_ext == 498 && op.expand_seq == 1; }

// The entry matches the page number x, size class a and segment words c and
// xaddr_c of the operation (the one-thread core compares no thread).
bool matches(const Erat_dir_tag& e, const inst& op) {
  return e.tag == op.x && e.size == op.a && e.tstamp != 0 && e.segment == op.c && e.segment2 == op.xaddr_c &&
         (CORVANE_THREADS == 1 || e.trace_erat == op.trace) && e.part_iid == 0;
}

// The hit's tree update: the entry goes on the row's update list (a list
// already full lists it no more) and the agent that makes it most recent
// starts. The four-thread rows keep no tree.
void update_tree(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  op.v = op.u;
  op.a = dc.erat_update[op.u].num_erat_updates;
  list_tree_update(dc.erat_update[op.u], op.repl_slot);
  auto* r = static_cast<ref*>(user_part(spawn(methods::L1Dcache::make_tree_mru_ref, c.object)));
  if (op.prefetch == 1 || op.prefetch == 5) r->prefetch = op.prefetch + kTreeKindOffset;
}

// A thread's next-to-complete operation that translates ends the thread's
// pin: the pin kept an entry for that operation's miss, which is over. Its
// own allocation ends the pin in the pipe's reject, but when a younger
// operation of the thread took the pinned entry and its walk wrote the page,
// or the operation was flushed, nothing else did, and the entry stayed kept
// from every other thread for good: with eight threads, four threads' pins
// closed a pair, and the next-to-complete misses of the other threads on it
// were refused for ever. The four threads' core pins nothing. Called only
// once the thread's count has reached the pinning reject.
Task<> end_pin_of_translated(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const inst& op = *c.data<inst>();
  if (!co_await test(methods::mapper::check_my_ntc_i_inst, dc.cmpl)) co_return;
  dc.emq_ntc_only_count[op.trace].count = 0;
  co_await call(methods::mapper::unpin_emq_i_inst, dc.cmpl);
}

// The page number x, size class a and segment word c of the operation's page,
// and the row offset y.
Task<> page_and_row(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  op.a = 0;
  op.x = small_page_tag(op.xaddr_a);
  op.c = op.xaddr_b;
  if (op.page_size != 0) co_await call(methods::L2cache::get_v_page_num_inst, dc.L2);
  op.z = op.x;
  if (stat_of(dc).orvo_derat_hash != 0) {
    if (!co_await test(methods::L1Dcache::derat_hash_inst_inst, c.object)) co_await fail(15, here());
  } else {
    op.y = 0;
  }
}

Task<bool> translate(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(dc);
  if (op.guess_erat_wrong == kWrongGuess) {
    op.guess_erat_wrong = 0;
    co_return false;
  }
  if (op.guarded == 1 || op.opcode_ext == kNoTranslation) co_return true;
  co_await kernel::call<&page_and_row>(c.object);
  op.u = op.trace_grup;
  if (is_slb_invalidate_all(op)) {
    co_await call(methods::L1Dcache::clear_derat_inst, c.object);
    co_return true;
  }
  const std::int64_t row = op.u + op.y;
  if (row < 0 || row >= kEratRows) co_await fail(15, here());
  for (op.w = 0; op.w < kEratEntries; ++op.w) {
    Erat_dir_tag& e = dc.erat_dir[row][0][op.w];
    if (!matches(e, op)) continue;
    op.repl_slot = op.w;
    e.last_tstamp = e.tstamp;
    e.tstamp = nest::now();
    if (!kFourThreads) update_tree(c);
    count_trans_by_state(st, op, kHit);
    if (!kFourThreads && dc.emq_ntc_only_count[op.trace].count >= kPinAt)
      co_await kernel::call<&end_pin_of_translated>(c.object);
    co_return true;
  }
  co_return co_await kernel::call<&erat_miss>(c.object);
}

// The second lookup entry: the page number of the address in x, then a search
// of row y for the page with segment words a and b; the entries stay as they
// are.
Task<bool> translate_other(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  const bool hashed = stat_of(dc).orvo_derat_hash != 0;
  if (hashed) {
    op.w = op.xaddr_a;
    op.xaddr_a = op.x;
  }
  op.x = small_page_tag(op.x);
  if (op.page_size != 0) co_await call(methods::L2cache::get_v_page_num_inst, dc.L2);
  op.z = op.x;
  if (hashed) {
    if (!co_await test(methods::L1Dcache::derat_hash_inst_inst, c.object)) co_await fail(15, here());
    op.xaddr_a = op.w;
  } else {
    op.y = 0;
  }
  if (op.y < 0 || op.y >= kEratRows) co_await fail(15, here());
  for (const Erat_dir_tag& e : dc.erat_dir[op.y][0])
    if (e.tag == op.x && e.tstamp != 0 && e.segment == op.a && e.segment2 == op.b) co_return true;
  co_return false;
}

// The row hashes have no body: a call gives no answer.
template <class Record>
void no_row_hash(Ctx) {
  fail_body(15, here().value);
}

const bool defined = define_method<&translate>(methods::L1Dcache::translate_inst) &&
                     define_method<&translate_other>(methods::L1Dcache::translate_other_inst) &&
                     define_method<&no_row_hash<inst>>(methods::L1Dcache::derat_hash_inst_inst) &&
                     define_method<&no_row_hash<ref>>(methods::L1Dcache::derat_hash_ref_ref);

}  // namespace
}  // namespace model::translation
