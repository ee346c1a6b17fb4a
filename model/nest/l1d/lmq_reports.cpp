// What the nest and the load-store side tell the load-miss queue and read
// from it: report codes posted for an entry, data announcements, the
// miss-work state of a reload, the queue print, and the release, announcement
// and pending-update checks of the family that the model does not call.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d/l1d_words.hpp"
#include "model/nest/l1d_receive/lmq_empty.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace l1d;

// Of the codes up to kLastCode, this one also marks the entry itself suspended.
constexpr std::int64_t kSuspendCode = 7;
constexpr std::int64_t kLastCode = 8;
constexpr std::int64_t kDirectoryWriteDelay = 5;  // cycles from a sector's arrival to its directory write
// Cycles an unanswered announcement may age: one stamped at 100 is dropped from cycle 104 on.
constexpr std::int64_t kStaleAnnouncement = 3;

// Entry j of the queue; an index outside it ends the run with the message
// (a printf format of the index and the time).
LMQ_tag& entry_at(L1Dcache& dc, std::int64_t j, const char* message) {
  if (j < 0 || j >= kLmqEntries) stop(message, w(j), pass_time());
  return dc.LMQ[j];
}

// Waits out the delay in `k` first and judges the entry afterwards, so a report whose entry is
// free by then is ignored.
Task<> report_L1_5_lmq(Ctx c) {
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.k != 0) co_await wait_for(d.k);
  L1Dcache& dc = *c.self<L1Dcache>();
  const LMQ_tag& e = entry_at(dc, d.s, " illegal lmq %d t %f \n");
  if (e.using_ == 0) co_return;
  if (d.h < 0 || d.h > kLastCode) co_await unhandled_value();
  if (d.h == kSuspendCode) dc.LMQ[d.s].suspended = 1;
  // The code is posted in the core's own status array, at the same index as the queue entry.
  deref<core>(dc.gps)->lmq_status[d.s].val = d.h;
  nest_return::NoLmqReport::drop();
}

void auto_generate_coming(Ctx c) {
  gpsctrlx& d = *c.data<gpsctrlx>();
  LMQ_tag& e = entry_at(*c.self<L1Dcache>(), d.y, " auto_generate_coming: illegal lmq %d t %f \n");
  // With `f` at 1 the load-store start is stamped, rounded up to an even cycle (101 gives 102, 100
  // stays 100). Otherwise bits 5 and 6 of address `x` pick the announced sector: 0x60 gives sector
  // 3.
  if (d.f == 1)
    e.lsu_start = now() + (now() & 1);
  else
    e.sector[(d.x >> 5) & 3].pre_valid = now();
}

// Stamps the sector one cycle ahead of now, so clear_coming_signals also lets it stand one cycle
// longer than a stamp of auto_generate_coming.
void auto_generate_coming_lsu(Ctx c) {
  gpsctrlx& d = *c.data<gpsctrlx>();
  entry_at(*c.self<L1Dcache>(), d.y, " auto_generate_coming_lsu: illegal lmq %d t %f \n")
      .sector[(d.x >> 5) & 3]
      .pre_valid = now() + 1;
}

// The answer goes back in the request's own fields `n` and `k`; the entry need not be in use.
void get_miss_work(Ctx c) {
  gpsctrlx& d = *c.data<gpsctrlx>();
  const LMQ_tag& e = entry_at(*c.self<L1Dcache>(), d.g, " get_miss_work: illegal lmq %d t %f \n");
  d.n = e.miss_work;
  d.k = e.mw_conf;
}

// The entry must be in use: asking about a free one ends the run.
bool check_lmq_lru(Ctx c) {
  gpsctrlx& d = *c.data<gpsctrlx>();
  const LMQ_tag& e = entry_at(*c.self<L1Dcache>(), d.m, " check_lmq_lru: illegal lmq %d t %f \n");
  if (e.using_ == 0) stop(" check_lmq_lru: not useing lmq %d t %f \n", w(d.m), pass_time());
  return e.l15_lru != 0;
}

// Releases the entry and takes its share off the update counts of its set and thread. Call it once
// per use of an entry: `using_` is not tested here, so a second call would take off another share.
void free_lmq(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  const ref& r = *c.data<ref>();
  LMQ_tag& e = entry_at(dc, r.y, " free_lmq: illegal lmq %d t %f \n");
  e.using_ = 0;
  e.store_request = 0;
  // Both values index arrays below, so they are checked before the counts are touched.
  if (e.cache_index < 0 || e.cache_index >= kSets || e.trace_lmq < 0 ||
      e.trace_lmq >= static_cast<std::int64_t>(std::size(dc.update_dir[0].tr)))
    return fail_body(15, __LINE__);
  Update_dir_tag& u = dc.update_dir[e.cache_index];
  // A count already at zero means a release without a matching booking, and the run ends before
  // the decrement.
  if (u.update_set == 0)
    stop(" set %8x about to go negative id %d tr %d t %f \n", hex(e.cache_index), w(e.inst_id), w(e.trace_lmq),
         pass_time());
  --u.update_set;
  --u.tr[e.trace_lmq].num;
}

// Every in-use entry's sector that passes the test.
template <class Test>
bool some_sector(const L1Dcache& dc, Test test) {
  for (const LMQ_tag& e : dc.LMQ)
    if (e.using_ != 0)
      for (const Sector3_tag& s : e.sector)
        if (test(s)) return true;
  return false;
}

// Resetting `signal` to 0 lets the next announcement record a fresh `when`, since announce_sector
// sets that time only while the count is 0. Sectors whose data has arrived keep their signals.
void clear_coming_signals(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  for (LMQ_tag& e : dc.LMQ) {
    if (e.using_ == 0) continue;
    for (std::size_t q = 0; q < std::size(e.sector); ++q)
      if (e.sector[q].pre_valid + kStaleAnnouncement < now() && e.sector[q].valid == 0)
        e.sector_came[q].signal = e.sector_came[q].when = 0;
  }
}

// Returns 0 when a directory write falls in this cycle and 1 when none does, the opposite sense of
// block_issue_on_dir_updates. A sector valid at 100 is due at 105.
std::int64_t look_for_sector_dir_updates(Ctx c) {
  const bool due = some_sector(*c.self<L1Dcache>(),
                               [](const Sector3_tag& s) { return s.valid + kDirectoryWriteDelay == now(); });
  return due ? 0 : 1;
}

// Looks three cycles ahead and returns 1 to block: a sector valid at 100, written at 105, blocks
// at cycle 102 and at no other.
std::int64_t block_issue_on_dir_updates(Ctx c) {
  const bool due = some_sector(*c.self<L1Dcache>(),
                               [](const Sector3_tag& s) { return s.valid + kDirectoryWriteDelay == now() + 3; });
  return due ? 1 : 0;
}

// The loop counts in the instruction's own `x`, which is left at kLmqEntries; a caller can't rely
// on its old value.
void look_at_lmqs(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  std::fprintf(stderr, "\nLMQs at %f\n", pass_time());
  for (op.x = 0; op.x < kLmqEntries; ++op.x) {
    const LMQ_tag& e = dc.LMQ[op.x];
    std::fprintf(stderr,
                 "LMQ[%d] USING %d id %8d tr %2d xaddr %8x addr %8x addr_b %8x wake %2x using_t %d lc %d pref %d \n",
                 w(op.x), w(e.using_), w(e.inst_id), w(e.trace_lmq), hex(e.xaddr_a), hex(e.miss_addr), hex(e.tag2),
                 hex(e.wake_up), w(e.using_time), w(e.load_count), w(e.prefetched));
  }
  std::fprintf(stderr, "\n");
}

// The initializer runs at start-up and binds the methods in order; a false result from one keeps
// those after it from being bound.
const bool defined =
    define_method<&report_L1_5_lmq>(methods::L1Dcache::report_L1_5_lmq_gpsctrlx) &&
    define_method<&auto_generate_coming>(methods::L1Dcache::auto_generate_coming_gpsctrlx) &&
    define_method<&auto_generate_coming_lsu>(methods::L1Dcache::auto_generate_coming_lsu_gpsctrlx) &&
    define_method<&get_miss_work>(methods::L1Dcache::get_miss_work_gpsctrlx) &&
    define_method<&check_lmq_lru>(methods::L1Dcache::check_lmq_lru_gpsctrlx) &&
    define_method<&free_lmq>(methods::L1Dcache::free_lmq_ref) &&
    define_method<&clear_coming_signals>(methods::L1Dcache::clear_coming_signals_inst) &&
    define_method<&look_for_sector_dir_updates>(methods::L1Dcache::look_for_sector_dir_updates_inst) &&
    define_method<&block_issue_on_dir_updates>(methods::L1Dcache::block_issue_on_dir_updates_inst) &&
    define_method<&look_at_lmqs>(methods::L1Dcache::look_at_lmqs_inst);

}  // namespace
}  // namespace model
