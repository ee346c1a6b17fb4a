// The nest-wait queue (rq) of load-store operations taken out of the FX/LS
// queue: the router that compacts it, counts it and re-issues per side the
// ready op, its occupancy statistics and its print.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/issue/issue_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace issue;
namespace ids = methods::mapper;

constexpr std::int32_t kRouterSerial = 6950;
constexpr int kRqSlots = std::extent_v<decltype(mapper::rq_slot)>;
constexpr std::int64_t kIssueGo[] = {0, 1, 12, 13};  // the re-issued op's go code, by LSU side
constexpr std::int64_t kLsuSides = std::ssize(kIssueGo);
constexpr std::int64_t kRqSides = kLsuSides + 1;  // the router's side passes; an op of the last stops the run
constexpr auto kBlockSlots = std::extent_v<decltype(mapper::block_lsu), 1>;
constexpr std::uint64_t kLargestId = 4294967295u;
constexpr std::int64_t kStatThreads = kOneThread ? 2 : CORVANE_THREADS;
constexpr std::int64_t kRqThreadRow = 7;  // rq[7 + t]: the used slots of thread t

bool used(const Rq_slot_tag& s) { return s.iid != 0; }

// The go word of the op's issue mailbox; 0 for a slot without one.
std::int64_t go_of(const Rq_slot_tag& s) {
  const Mail_tag* mail = deref<Mail_tag>(s.exec);
  return mail != nullptr ? mail->go : 0;
}

// Moves the used slots to the front in their order; rq_num counts them.
void compact(mapper& m, Header* owner) {
  const int n = static_cast<int>(std::clamp<std::int64_t>(m.rq_num, 0, kRqSlots));
  int kept = 0;
  for (int x = 0; x < n; ++x) {
    if (used(m.rq_slot[x])) {
      ++kept;
      continue;
    }
    int next = x + 1;
    while (next < n && !used(m.rq_slot[next])) ++next;
    if (next == n) break;
    Rq_slot_tag& from = m.rq_slot[next];
    copy_pointer(m.rq_slot[x].exec, owner, from.exec);
    m.rq_slot[x] = from;
    from.iid = 0;
    ++kept;
  }
  m.rq_num = kept;
}

bool ready(const Rq_slot_tag& s, std::int64_t side, std::uint64_t now) {
  return used(s) && s.side == side && go_of(s) == kGoWaiting &&
         now >= static_cast<std::uint64_t>(s.ready_time) && s.in_lmq == 0;
}

// The slot the side re-issues: the blocking op when one is named, else the
// oldest ready op; -1 for none.
int choose(const mapper& m, std::int64_t side, std::uint64_t now) {
  int best = -1;
  for (int x = 0; x < kRqSlots; ++x) {
    const Rq_slot_tag& s = m.rq_slot[x];
    if (!ready(s, side, now)) continue;
    const auto id = static_cast<std::uint64_t>(s.iid);
    if (m.block_issue_id != 0) {
      if (s.iid == m.block_issue_id && s.trace_iss == m.block_issue_trace) return x;
    } else if (id <= kLargestId && (best < 0 || id < static_cast<std::uint64_t>(m.rq_slot[best].iid))) {
      best = x;
    }
  }
  return best;
}

Task<> route_rq_ops(Ctx c) {
  mapper& m = *c.self<mapper>();
  inst& op = *c.data<inst>();
  if (m.rq_num == 0) co_return;
  compact(m, c.object);
  co_await call(ids::rq_stats_inst, c.object);
  if (m.defer_lsu_issue == 1 || static_cast<std::int64_t>(cycle()) == m.rq_block_xt) co_return;
  m.testing_fx_ops_to_lsu = 0;
  op.rq = 1;
  for (op.y = 0; op.y < kRqSides; ++op.y) {
    const std::uint64_t now = cycle();
    const int x = choose(m, op.y, now);
    m.rq_select = x >= 0 ? 1 : 0;
    Block_lsu_tag& block = m.block_lsu[op.y][now % kBlockSlots];
    if (static_cast<std::uint64_t>(block.xtime) == now) m.rq_select = 0;
    if (m.rq_select != 1) continue;
    op.x = x;
    op.id = m.rq_slot[x].iid;
    op.trace = m.rq_slot[x].trace_iss;
    if (!co_await test(ids::test_fx_issue_inst, c.object)) continue;
    Rq_slot_tag& s = m.rq_slot[op.x];
    if (op.y >= kLsuSides) co_await unhandled_value();
    deref<Mail_tag>(s.exec)->go = kIssueGo[op.y];
    m.rq_issue[op.y] = {s.iid, s.sub_iid, s.trace_iss, issue::now()};
    block.xtime = issue::now();
    block.xsrc = 0;
  }
  op.rq = 0;
}

// rq occupancy, over every slot whatever rq_num says.
void rq_stats(Ctx c) {
  const mapper& m = *c.self<mapper>();
  stat_& st = stat_of(m);
  st.rq[4].count += m.rq_num;
  for (const Rq_slot_tag& s : m.rq_slot) {
    if (!used(s)) continue;
    if (s.side >= 0 && s.side < kLsuSides) ++st.rq[s.side].count;
    if (s.in_lmq == 1) ++st.rq[5].count;
    if (s.pref != 0) ++st.rq[6].count;
    if (s.trace_iss >= 0 && s.trace_iss < kStatThreads) ++st.rq[kRqThreadRow + s.trace_iss].count;
  }
}

// The rq's used slots with each op's mailbox state.
void print_rq(const mapper& m) {
  std::fprintf(stderr, " rc_queue members %d t %f \n", as_int(m.rq_num), pass_time());
  if (m.rq_num == 0) return;
  const int n = static_cast<int>(std::clamp<std::int64_t>(m.rq_num, 0, kRqSlots));
  for (int x = 0; x < n; ++x) {
    const Rq_slot_tag& s = m.rq_slot[x];
    std::fprintf(stderr, " num %d id %8d tag %8d tr %d ", x, as_int(s.iid), as_int(s.rqq_tag), as_int(s.trace_iss));
    std::fprintf(stderr, " side %d lmq %d in_prog %d pref %d \n", as_int(s.side), as_int(s.in_lmq), as_int(go_of(s)),
                 as_int(s.pref));
  }
  std::fprintf(stderr, "\n");
}

// The print for an operation's agent and for a reference's.
void look_at_rq_ops(Ctx c) {
  print_rq(*c.self<mapper>());
}
void look_at_rq_ops_ref(Ctx c) {
  print_rq(*c.self<mapper>());
}

const bool defined = define_method<&route_rq_ops>(ids::route_rq_ops_inst, kRouterSerial) &&
                     define_method<&rq_stats>(ids::rq_stats_inst) &&
                     define_method<&look_at_rq_ops>(ids::look_at_rq_ops_inst) &&
                     define_method<&look_at_rq_ops_ref>(ids::look_at_rq_ops_ref_ref);

}  // namespace
}  // namespace model
