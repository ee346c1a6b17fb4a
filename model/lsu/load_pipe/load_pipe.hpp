// The load pipe: what its stages share. A load runs the pipe in its own
// agent on the fx_unit of its side, one stage a cycle: the issue, two
// register-read cycles (one with four threads), the execute cycle, the extra
// cache-access cycles of its side and the cache-access cycle. Each stage can
// flush the load, send it back to its issue queue (most rejects wait out
// their penalty in fx_unit::load_reject_inst first) or hand it to the LSQA;
// the body takes these exits.
#pragma once

#include <cstdint>

#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/common/operation.hpp"
#include "model/lsu/fx_pipes/pipe.hpp"

namespace model::load_pipe {

using fx::View;

inline constexpr bool kShortPipe = fx::kShortPipe;  // four threads: no second register-read cycle
inline constexpr std::int64_t kLrqTagLimit = kShortPipe ? 32 : 44;  // lrq_used of a load holding a real LRQ entry
inline constexpr std::int64_t kLsuStats = 2;                        // REJECT_STATS row of the load-store unit

// Where a stage sends the load; LhsSameReject, PrefetchHit, StoreForward: on
// to the load-hit-store reject, the prefetch's L1 hit or the store
// forwarding of its own unit; Hit: into the hit finish; Complete: on to the
// load finish; MissWait: on to the wait for the data of its LMQ entry;
// L2Request: a prefetch operation on to its L2 request; PrefetchTop: a
// prefetch operation back to the top of the pipe; MissRetry: a prefetch
// operation to the LMQ search again.
enum class Exit : std::int64_t {
  GoOn, Flush, IssueQueue, Lsqa, LhsSameReject, PrefetchHit, StoreForward, Hit, Complete, MissWait, L2Request,
  PrefetchTop, MissRetry
};

// The stages of the pipe: the issue, the register-read cycles A and B, the
// execute cycle C, the extra cycles D, the cache-access cycle E, the mapper's
// extra cache-access cycle (a flush test only) and the translation stage.
enum class Stage { Issue, A, B, C, D, E, ExtraCacheAccess, Translation };

// A stage begins: its POWER_LSU_LD row-0 count and stage + 1.
void begin_stage(View& v);

// The thread's all-reject event of this cycle covers the load (never a
// prefetch).
bool all_rejected(const View& v);

// The POWER_LSU_LD counter of the stage just begun: row 1 a reject in it, 2 a
// flush.
void count_stage(View& v, int row);

// The stage's first steps: the stage count, the flush test and the thread's
// all-reject test, the oldest-load mark. False when the stage ends there: the
// stage then leaves by leave_stage, the flush or the all-reject's reject.
// One function per stage, so that the stage's rules are no branches.
template <Stage S>
bool stage_clear(View& v);
kernel::Task<Exit> leave_stage(kernel::Ctx c, Stage s);

// The issue's all-reject test with its oldest-load mark; when it hits, the
// reject (all_reject).
bool passes_all_reject(View& v, Stage s);
kernel::Task<Exit> all_reject(kernel::Ctx c, Stage s);

// A load past the LRQ tag limit holds no real LRQ entry.
inline bool past_lrq_tag_limit(const inst& op) { return op.access == 1 && op.lrq_used > kLrqTagLimit; }

// The four-thread check of a load issued without a real LRQ entry (a debug
// line of the mapper), called only for such a load.
inline bool lacks_real_lrq(const inst& op) { return kShortPipe && past_lrq_tag_limit(op); }
void lrq_debug(kernel::Ctx c);

// The issue cycle: the LSQA issue of a load the LSQA hands over, or the
// normal issue with its statistics and its result-bus claim.
kernel::Task<Exit> lsqa_issue(kernel::Ctx c);
kernel::Task<> normal_issue(kernel::Ctx c);

// Every extra cycle of the load pipe (the side's extra cache-access cycles
// and the mapper's extra cache-access cycle, between the load's execute and
// its hit or miss, and the extra load stage after it) holds its data back by
// as many cycles: the write time of the targets it has just published moves
// that much later, so that its dependants reach their own register read after
// the hit or miss is known and finish no earlier than the load.
void hold_back_targets(View& v);

// A missed load's data pass the mapper's extra cache-access cycle and the
// extra load stage after their data cycle and before the load's write: the
// targets its wake-up publishes are held back by as many cycles, so that its
// dependants stay as far behind its finish as without them.
void hold_back_reload_targets(View& v);

// The stages after the issue, each after its prologue: the end of the
// first register-read cycle A (its milestone, one B cycle to come); the
// execute cycle C, after the source recheck (Sources when it fails): what
// stops the load before its bank request (the LSQA hand-over, a result bus
// taken in this cycle, a guarded load not next to complete), else the
// cache-read marks; after the bank request a prefetch's priority cycle
// (Prefetch). stop_execute makes the stop's reject or hand-over.
void end_register_read(View& v);
enum class ExecuteStop { None, Sources, Lsqa, ResultBus, Guarded, Prefetch };
ExecuteStop execute_stop(View& v);
bool defers_to_prefetch(const View& v);
kernel::Task<Exit> stop_execute(kernel::Ctx c, ExecuteStop s);

// The cache-access cycle E after its prologue: a load past the LRQ tag limit
// is rejected (four threads: after the check of its LRQ entry, which may
// give it one), called only for such a load; the statistics of a
// load-and-reserve pair.
kernel::Task<Exit> over_lrq_tag_limit(kernel::Ctx c);
void pair_lwarx(View& v);

// The cache-address step at the end of the cache-access cycle: the
// mapper's extra cycle (called only when it has one), the set-predict
// pre-search (the first valid way of the load's set whose three address bits
// above the set index agree becomes repl_slot) and the LMQ reservation. Then
// the translation stage one cycle later (`at_stage`: with its prologue and
// collision rejects); a load of the LSQA issue joins the stage at its
// translation request. Both end at the load-hit-store check and its verdict.
kernel::Task<Exit> extra_cache_access(kernel::Ctx c);
void pre_search(View& v);
kernel::Task<Exit> translate(kernel::Ctx c, bool at_stage);

// The L1 data cache lookup of a load the load-hit-store check lets go on,
// and that of a prefetch operation, which counts no lookup.
kernel::Task<Exit> l1_lookup(kernel::Ctx c);
kernel::Task<Exit> prefetch_lookup(kernel::Ctx c);

// The LMQ search of a load that missed in the L1, which a prefetch operation
// of the other prefetch route enters straight away; once more a cycle later
// while it meets a busy request port.
kernel::Task<Exit> lmq_search(kernel::Ctx c);

// A prefetch operation's road through the pipe: its entry by its route, the
// top of the pipe, the six stages to the middle and the L1 lookup, and the
// top again after each reject it survives.
kernel::Task<Exit> prefetch_pipe(kernel::Ctx c);

// The hit path of a load the lookup finds in the L1, and its tail, which the
// load hit reload enters too; both end at the hit finish unless the tail
// rejects the load or hands it on.
kernel::Task<Exit> hit_path(kernel::Ctx c);
kernel::Task<Exit> hit_tail(kernel::Ctx c);

// The hit finish: the result time, the finish, the write-back delay and the
// wait while the load's own LMQ entry still fills; Complete when the load
// goes on to fx_unit::load_complete_inst.
kernel::Task<Exit> hit_finish(kernel::Ctx c);

// The miss path of a load that missed in the L1 with no LMQ entry holding
// its data: the set-predict check (not for an operation that is not really a
// load), the LMQ match and merge, the late load-hit-store test and the LMQ
// allocation.
kernel::Task<Exit> miss_path(kernel::Ctx c);
kernel::Task<Exit> lmq_match(kernel::Ctx c);
kernel::Task<Exit> late_lhs_test(kernel::Ctx c);
kernel::Task<Exit> lmq_allocation(kernel::Ctx c);

// The fill of the LMQ entry an allocated operation has taken, and its miss
// request to the nest; a dcbtst and a software touch finish as a hit.
kernel::Task<Exit> lmq_fill(kernel::Ctx c);
kernel::Task<Exit> miss_request(kernel::Ctx c);

// The L1D set after the access's own, and the way of it that holds the line
// of the access's last byte, or -1.
std::int64_t next_set(const inst& op);
std::int64_t next_line_way(const View& v);

// A load with the late load-hit-store flag goes on to the load-hit-store
// reject (x 1, stat's tempx 0); `where` names the hit or the miss in its
// debug line.
Exit late_lhs_reject(View& v, const char* where);

// The end of a miss launch, for a load that merged into an LMQ entry as for
// one that sent its own request: the stall charge of an own request, the
// load-and-reserve record, the issue log, the trailer agent on a copy of the
// load; MissWait.
kernel::Task<Exit> miss_hand_off(kernel::Ctx c, bool own_request);

// A reject of the load back to its issue queue after its penalty: the
// REJECT_STATS reason (-1 none), the stage's reject count (unless left out),
// the targets withdrawn, the first-reject and every-reject counters, the
// stall charge (the penalty + 5 unless fixed), the milestone (0 none) and the
// reject reason.
struct RejectKind {
  std::int64_t stats_reason;
  int counter, stall;
  std::int64_t milestone, reason;
  std::int64_t fixed_stall = 0;
  bool stage_count = true;
};
kernel::Task<Exit> reject_load(kernel::Ctx c, RejectKind k, std::int64_t penalty);

// The lost write-back of a rejected load in its side's write-back ring.
void mark_lost_write_back(View& v);

// The load sub-calls fx_unit::load_reject_inst (which may move it on by
// itself) and goes back to its issue queue with the retry values.
kernel::Task<Exit> back_after_wait(kernel::Ctx c, std::int64_t retry_type, std::int64_t retry);

// Withdraws the load's targets while the thread's reject record names the
// load with the reject type (0: no record); the record's id is 0 afterwards.
kernel::Task<> withdraw_targets(kernel::Ctx c, std::int64_t type);

// The load's finish reason (cmpl_r) for a reject; CPI-stack modes 2 and 3
// also write it into the GCT entry's finish record, a mode outside 0 to 3 is
// runtime error 15.
void set_finish_reason(kernel::Ctx c, std::int64_t reason);

}  // namespace model::load_pipe
