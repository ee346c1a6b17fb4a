// Load and store reorder-queue claims at dispatch: every load and store is
// counted against the virtual capacity; it takes a real entry at once while
// the real queue has room and no ring traffic is pending, else it waits in the
// allocation ring for the issue-queue manager's grant.
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/mapper/dispatch/dispatch.hpp"
#include "model/mapper/dispatch/dispatch_build.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace dispatch;

constexpr std::int64_t kRingReference = 10000;  // lrq_used / srq_used of an op waiting in ring entry i: 10000 + i

// The words of one reorder queue that a claim touches.
struct QueueClaim {
  const char* name;                  // "lrq" or "srq"
  std::int64_t real_entries;
  std::int64_t& logjam;              // the dispatch logjam flag of the queue
  std::int64_t& used;                // virtual entries of the core
  std::int64_t used_init;            // ... when the group's completion entry was taken
  std::int64_t& thread_used;
  std::int64_t& group_used;
  std::int64_t& real_used;
  std::int64_t& thread_real;
  std::int64_t& group_real;
  std::int64_t last_grant;           // the cycle of the last ring grant plus 2
  std::int64_t ring_head;
  std::int64_t& ring_tail;
  Lrq_alloc_queue_tag* ring;
  Last_virtual_srq_tag& last_virtual;
  std::int64_t& op_used;             // the op's lrq_used / srq_used
  std::int64_t& alloc_time;
  std::int64_t& youngest_id;         // the thread's youngest op of this kind ...
  std::int64_t& youngest_gtag;
  std::int64_t other_id;             // ... and of the other kind, which the op learns
  std::int64_t other_gtag;
  void (*logjam_line)(const inst& op, std::int64_t used, std::int64_t capacity);
};

void lrq_logjam(const inst& op, std::int64_t used, std::int64_t) {
  std::fprintf(stderr, " lrq logjam ?\n");
  std::fprintf(stderr, " id %d tr %d load_q_used %d t %f \n", w(op.id), w(op.trace), w(used), pass_time());
}

void srq_logjam(const inst& op, std::int64_t used, std::int64_t capacity) {
  std::fprintf(stderr, " srq logjam ? id %d used %d max %d time %f\n", w(op.id), w(used), w(capacity),
               pass_time());
}

// Claims one entry of the queue: a real one, or a place in the allocation
// ring (four threads: none, the op waits for a grant on request).
void claim(const Dispatch& d, QueueClaim& q) {
  inst& op = *d.op;
  const std::int64_t now = dispatch::now();
  q.logjam = 1;
  if (q.used + 1 > kBuild.capacity) {
    q.logjam_line(op, q.used, kBuild.capacity);
    stop_run();
  }
  ++q.used;
  ++q.thread_used;
  ++q.group_used;
  const std::int64_t limit = q.real_entries;
  const bool quiet = kBuild.alloc_ring ? q.last_grant < now && q.ring_head == q.ring_tail : true;
  const bool direct = quiet && q.used_init <= limit && limit - q.used_init > kBuild.grant_margin;
  q.op_used = direct ? q.used : limit + 1;
  if (q.op_used <= limit) {
    ++q.real_used;
    ++q.thread_real;
    ++q.group_real;
    q.alloc_time = now;
  } else {
    if constexpr (kBuild.alloc_ring) {
      const std::int64_t i = q.ring_tail;
      Lrq_alloc_queue_tag& e = q.ring[i];
      if (e.iid != 0) {
        std::fprintf(stderr,
                     "ERROR overflow %s_alloc_queue - id %d trace %d %s_alloc_tail %d found iid %d ttrace %d "
                     "go %d tstamp %d at %f\n",
                     q.name, w(op.id), w(op.trace), q.name, w(i), w(e.iid), w(e.ttrace), w(e.go), w(e.tstamp),
                     pass_time());
        stop_run();
      }
      q.op_used = i + kRingReference;
      e = {op.id, op.trace, op.trace_grup, op.dtag, 0, now};
      q.ring_tail = (i + 1) % kRingEntries;
      if (debug(*d.st, d.st->ltag_debug != 0))
        std::fprintf(stderr, "ALLOC %s_alloc_queue[%d] id %d trace %d at %f \n", q.name, w(i), w(op.id),
                     w(op.trace), pass_time());
    }
    if (q.last_virtual.xtime != now || op.id < q.last_virtual.iid) q.last_virtual = {now, op.id};
  }
  if (debug(*d.st, d.st->ltag_debug != 0))
    std::fprintf(stderr, " @ TEST %s id %d trace %d %s_used %2d real %2d time %f \n", q.name[0] == 'l' ? "LRQ" : "SRQ",
                 w(op.id), w(op.trace), q.name, w(q.op_used), w(q.real_used), pass_time());
  q.logjam = 0;
  q.youngest_id = op.id;
  q.youngest_gtag = op.gtag;
  op.older_id = q.other_id;
  op.older_gtag = q.other_gtag;
}

Task<> get_load_store_q(Ctx c) {
  Dispatch d(c.object, c.agent_data);
  mapper& map = *d.map;
  inst& op = *d.op;
  L1Dcache& dc = *d.dcache();
  const int t = d.t();
  Thread_complete_tag& mine = map.complete[t];

  if (d.flushed()) {
    if constexpr (kFourThreads)
      for (Dispatcher_busy_tag& s : map.serializer) s.taken = 0;
    else
      map.serializer[op.trace_grup_ifu].taken = 0;
    map.lj_load_q_used = map.lj_store_q_used = 0;
    if (!(op.access == 2 && unit_class(op) == 2)) {  // a floating-point store's data part holds no fixed-point place
      --map.fx_issue_q;
      --map.flush[t].fx_issue_q;
    }
    co_await transfer(methods::mapper::clear_and_die_inst, c.object);
    co_return;
  }

  if (op.access == 1) {
    QueueClaim q{"lrq", kBuild.real_lrq, map.lj_load_q_used, dc.load_q_used, dc.load_q_used_init,
                 map.flush[t].lrq_used, map.flush[op.trace_grup].lrq_used_trg, dc.r_load_q_used,
                 map.flush[t].r_lrq_used, map.flush[op.trace_grup].r_lrq_used_trg, map.lrq_alloc_last,
                 map.lrq_alloc_head, map.lrq_alloc_tail, map.lrq_alloc_queue, map.last_virtual_lrq[t], op.lrq_used,
                 op.lrq_alloc_time, mine.older_load_id, mine.older_load_gtag, mine.older_store_id,
                 mine.older_store_gtag, &lrq_logjam};
    op.lrq_used_time = 0;
    claim(d, q);
  } else if (op.uses_a_srq == 1) {
    if (debug(*d.st, d.st->ltag_debug != 0))
      std::fprintf(stderr, "get srq id %d trace %d at %f\n", w(op.id), w(op.trace), pass_time());
    QueueClaim q{"srq", kBuild.real_srq, map.lj_store_q_used, dc.store_q_used, dc.store_q_used_init,
                 dc.complete[t].srq_used, dc.complete[op.trace_grup].srq_used_trg, dc.r_store_q_used,
                 dc.complete[t].r_srq_used, dc.complete[op.trace_grup].r_srq_used_trg, map.srq_alloc_xtime,
                 map.srq_alloc_head, map.srq_alloc_tail, map.srq_alloc_queue, map.last_virtual_srq[t], op.srq_used,
                 op.srq_alloc_time, mine.older_store_id, mine.older_store_gtag, mine.older_load_id,
                 mine.older_load_gtag, &srq_logjam};
    claim(d, q);
  }
}

const bool defined = define_method<&get_load_store_q>(methods::mapper::get_load_store_q_inst);

}  // namespace
}  // namespace model
