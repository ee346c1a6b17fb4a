// The sync and store-conditional pipes. A sync or store-conditional that the
// store drain takes out of the SRQ goes on in its own agent as one of these
// pipes of its thread's fetch unit: it waits for the nest's acknowledgement
// (or a fixed delay), reserves the load-store result bus, gives back its SRQ
// entry and LSQA tag, finishes in the completion table (a store-conditional;
// a sync finished there on the store pipe), waits for its group's completion
// and ends.
#include <cstdio>

#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "model/lsu/fx_pipes/lsu_records.hpp"
#include "model/mapper/lsq/srq_occupancy.hpp"
#include "model/mapper/operands/moved_targets.hpp"
#include "support/fatal/java_exit.hpp"

namespace model {
namespace {

using namespace kernel;

constexpr bool kFourThreads = CORVANE_THREADS == 4;

constexpr std::int64_t kPipeSource = 5;           // bbusy_src of a reservation of these pipes
constexpr std::int64_t kStoreLsqaTag = 2;
constexpr std::int64_t kEtypeNoAck = std::int64_t{1} << 16;   // a sync acknowledged by the store data path
constexpr std::int64_t kEtypeHwsync = std::int64_t{1} << 17;  // a sync that holds the hwsync record
constexpr std::int64_t kImageNoAck = std::int64_t{1} << 21;
constexpr std::int64_t kHwsyncAckDelay = 12;
constexpr std::int64_t kLongReservation = 100;  // LWARX_TIMES: distances from here on count in 100 and 101

// The units a pipe reaches through its fetch unit.
struct Units {
  mapper& map;
  L1Dcache& l1;
  stat_& st;
  core& io;
};
Units units(Ctx c) {
  auto& ifu = *c.self<ifetch_unit>();
  return {*deref<mapper>(ifu.cmpl), *deref<L1Dcache>(ifu.dcache), *deref<stat_>(ifu.stat_), *deref<core>(ifu.gps)};
}

std::int64_t now_word() { return static_cast<std::int64_t>(cycle()); }

// What tells the two pipes apart.
enum class Pipe { Sync, Stwcx };
struct PipeRules {
  int stall;              // the stall reason of a wait for the nest
  const char* name;       // in the result-bus line
  const char* lsqa_stop;  // the stop of an operation without a store LSQA tag
};
constexpr PipeRules rules(Pipe p) {
  return p == Pipe::Sync ? PipeRules{95, "sync", " No lsqa_ls_tag sync  !! id %d tr %d go %d tag %d t %f \n"}
                         : PipeRules{94, "stwcx", " No lsqa_ls_tag stwcx !! id %d tr %d go %d tag %d t %f \n"};
}

// The thread's acknowledgement word of the pipe, which the nest sets.
std::int64_t& acknowledgement(const Units& u, const inst& op, Pipe p) {
  return p == Pipe::Sync ? u.io.gps_sync[op.trace].done : u.io.gps_stwcx[op.trace].done;
}

// Whether the nest answers the pipe's operation. A run that fixes the pipe's
// delay sends it no sync or store-conditional to answer; a run that keeps
// stores from the nest still sends it every sync, but its store-conditionals
// leave the drain for the L1 alone, and no answer comes for them.
bool nest_answers(const Units& u, Pipe p) {
  if (p == Pipe::Sync) return u.st.sync_completion_delay == 0;
  return u.st.stwcx_completion_delay == 0 && u.st.store_goes_to_gps != 0;
}

// Waits for the thread's acknowledgement word to be set and not later than
// now, or, for an operation the nest does not answer, counts down the delay
// the drain handed in through x, a stall each cycle; then consumes the word.
Task<> await_acknowledgement(Ctx c, Pipe p) {
  const Units u = units(c);
  inst& op = *c.data<inst>();
  if (nest_answers(u, p)) {
    for (std::int64_t done = acknowledgement(u, op, p); done == 0 || cycle() < static_cast<std::uint64_t>(done);
         done = acknowledgement(u, op, p)) {
      add_stall(u.map, op, rules(p).stall);
      co_await wait_for(1);
    }
  } else {
    while (op.x != 0) {
      --op.x;
      add_stall(u.map, op, rules(p).stall);
      co_await wait_for(1);
    }
  }
  acknowledgement(u, op, p) = 0;
}

// The result-bus slot of the operation's side for the cycle four ahead.
void reserve_result_bus(const Units& u, const inst& op, Pipe p) {
  const std::int64_t t = now_word() + 4;
  lsu::ring_slot(u.map.result_bus_lsu[op.myside], t) = {t, kPipeSource, 1};
  if (in_print_window(u.st) && u.st.issue_debug != 0)
    std::fprintf(stderr, "id %d trace %d SET result_bus_lsu[%d][%d] src 5 %s pipe at %f\n", as_int(op.id),
                 as_int(op.trace), as_int(op.myside), as_int(t), rules(p).name, pass_time());
}

void release_srq(const Units& u, const inst& op) {
  if (auto* entry = static_cast<LRQ_tag*>(op.cmp_slot_held.addr)) entry->iid = 0;
  if (op.uses_a_srq != 1) return;
  srq::release_entries(u.l1, op.trace, op.trace_grup, 1);
  if (in_print_window(u.st) && u.st.ltag_debug != 0)
    std::fprintf(stderr, "drop srq id %d trace %d at %f\n", as_int(op.id), as_int(op.trace), pass_time());
  srq::count_residency(u.st, op.srq_alloc_time, 1, now_word());
}

// With LSQA tags in use, the operation's store tag is given back by an agent
// of its own on a copy of the operation; an operation without one stops the run.
void release_lsqa(Ctx c, const Units& u, Pipe p) {
  if (u.map.use_lsqa == 0) return;
  const inst& op = *c.data<inst>();
  if (op.lsqa_ls_tag == kStoreLsqaTag) {
    spawn_on_copy(methods::mapper::drop_lsqa_tag_inst, c.agent_data, c.self<ifetch_unit>()->cmpl);
    return;
  }
  const std::int64_t go = op.mailbox.addr != nullptr ? deref<Mail_tag>(op.mailbox)->go : 0;
  std::fprintf(stderr, rules(p).lsqa_stop, as_int(op.id), as_int(op.trace), as_int(go), as_int(op.lsqa_ls_tag), pass_time());
  java_exit(pass_time());
}

// Waits, one cycle at a time, until the operation's group has completed, then
// completes the operation and ends its agent.
Task<> complete_and_end(Ctx c, bool record) {
  const Units u = units(c);
  inst& op = *c.data<inst>();
  while (static_cast<std::uint64_t>(u.map.complete[op.trace].cmpl_gtag) < static_cast<std::uint64_t>(op.gtag))
    co_await wait_for(1);
  if (op.csi != 0) ++u.map.flush[op.trace].context_switch;
  if (record) {
    write_op_cmpl_trace(u.st, op);
    op_milestone(20, op);
  }
  op_destroy_end(op);
  co_await end_agent();
}

// The thread's heavyweight sync is over: its record is free from `ack` on.
void clear_hwsync(Hwsync_in_prog_tag& h, std::int64_t ack) {
  h.iid = 0;
  h.xt = 0;
  h.ack_t = ack;
}

constexpr std::int64_t kSyncKindEntry[] = {-1, 38, 39, 36, 37};  // RUVAN_GPS_MISC entry of val1 1 to 4

Task<> sync_spins(Ctx c) {
  const Units u = units(c);
  inst& op = *c.data<inst>();
  if (op.val1 < 0 || op.val1 > 4) co_await fail(15, here());
  if (op.val1 != 0) ++u.st.RUVAN_GPS_MISC[kSyncKindEntry[op.val1]].count;

  const bool hwsync = (op.etype & kEtypeHwsync) != 0;
  if ((op.etype & kEtypeNoAck) != 0 || (op.image & kImageNoAck) != 0) {
    op.y = 0;
    if (op.x != 0) co_await call(methods::mapper::wat_store_data_path_delay_inst, c.self<ifetch_unit>()->cmpl);
  } else {
    co_await kernel::call<&await_acknowledgement>(c.object, Pipe::Sync);
    if (!kFourThreads && hwsync) {
      Hwsync_in_prog_tag& h = u.l1.hwsync_in_prog[op.trace];
      if (h.iid != op.id) {
        std::fprintf(stderr, " hwsync in progress id %d tr %d but iid %d t %f \n", as_int(op.id), as_int(op.trace),
                     as_int(h.iid), pass_time());
        java_exit(pass_time());
      }
      clear_hwsync(h, now_word() + kHwsyncAckDelay);
    }
  }

  reserve_result_bus(u, op, Pipe::Sync);
  release_lsqa(c, u, Pipe::Sync);
  release_srq(u, op);
  // A sync of etype bit 17 finished in its GCT entry on the store pipe, and
  // its group has completed before the drain hands it here: the entry it
  // still names may hold another thread's group by now, whose count a second
  // finish would take below its members (in every build alike).
  const bool finishes = (op.image & kImageNoAck) == 0 && !hwsync;
  if (finishes)
    mark_member_finished(u.map, op, now_word());
  else
    op.cmpl_index = kNoGctEntry;
  co_await kernel::call<&complete_and_end>(c.object, !hwsync);
}

// The cycles from the thread's load-and-reserve to its store-conditional, and
// the end of the reservation.
void count_reservation(const Units& u, inst& op) {
  Flush_tag& f = u.map.flush[op.trace];
  if (f.lwarx_in_progress_id != 0) {
    op.x = now_word() - f.lwarx_in_progress_time;
    auto& row = u.st.LWARX_TIMES[2];
    if (op.x < kLongReservation) {
      ++row[op.x].count;
    } else {
      ++row[kLongReservation].count;
      row[kLongReservation + 1].count += op.x;
    }
  }
  f.lwarx_in_progress_id = 0;
}

// Whether the operation's GCT entry still holds its group: valid, of its
// thread and opened by a group no younger than its own (a thread's group tags
// only grow). The address part left its wait once its group was completing,
// and a flush of the group from then on (a misaligned load of the group) frees
// the entry without the operation, which goes on here; the entry may hold
// another group by the time the nest answers, whose count a finish would take
// below its unfinished members.
bool holds_its_group(mapper& map, const inst& op) {
  const Cmpl_tag* e = gct_entry(map, op);
  return e != nullptr && e->valid != 0 && e->trace_cmp == op.trace &&
         static_cast<std::uint64_t>(e->gid) <= static_cast<std::uint64_t>(op.gtag);
}

// Whether the thread's record was taken by a group younger than the
// operation's: the operation was flushed with its group after its address
// part had left for the nest, and the refetched group's store-conditional,
// under the same id, took the record once its group was completing. The
// record is that copy's (or was cleared by it, whichever answer came first):
// the flushed copy leaves it as it is. The record of a store-conditional
// whose group was not flushed is its own when the nest answers, since no
// younger group completes before it finishes.
bool taken_by_a_younger_group(const Stwcx_in_prog_tag& current, const inst& op) {
  return static_cast<std::uint64_t>(current.ggtag) > static_cast<std::uint64_t>(op.gtag);
}

Task<> stwcx_spins(Ctx c) {
  const Units u = units(c);
  inst& op = *c.data<inst>();
  co_await kernel::call<&await_acknowledgement>(c.object, Pipe::Stwcx);
  Stwcx_in_prog_tag& current = u.map.stwcx_in_prog[op.trace];
  if (!taken_by_a_younger_group(current, op)) {
    if (current.iid != op.id) {
      std::fprintf(stderr, " stwcx id %d tr %d not current id %d t %f \n", as_int(op.id), as_int(op.trace),
                   as_int(current.iid), pass_time());
      java_exit(pass_time());
    }
    current.iid = 0;
  }
  release_lsqa(c, u, Pipe::Stwcx);
  count_reservation(u, op);
  // A castout since the group completed may have moved a target's unwritten
  // value into the SAR (the four-thread core casts nothing out).
  const unsigned moved = kFourThreads ? 0 : operands::repoint_moved_targets(u.map, op);
  co_await call(methods::mapper::set_targets_inst, c.self<ifetch_unit>()->cmpl);
  if (moved != 0) operands::copy_moved_stamps(u.map, op, moved);
  reserve_result_bus(u, op, Pipe::Stwcx);
  co_await wait_for(1);
  release_srq(u, op);
  co_await wait_for(2);
  co_await wait_for(1);
  if (holds_its_group(u.map, op))
    mark_member_finished(u.map, op, now_word());
  else
    op.cmpl_index = kNoGctEntry;
  co_await kernel::call<&complete_and_end>(c.object, true);
}

// Registered, never started: clears the thread's hwsync record after 12 cycles.
Task<> drop_sync_hold(Ctx c) {
  co_await wait_for(kHwsyncAckDelay);
  clear_hwsync(units(c).l1.hwsync_in_prog[c.data<inst>()->trace], now_word());
}

const bool defined = define_method<&sync_spins>(methods::ifetch_unit::sync_spins_inst) &&
                     define_method<&stwcx_spins>(methods::ifetch_unit::stwcx_spins_inst) &&
                     define_method<&drop_sync_hold>(methods::ifetch_unit::drop_sync_hold_inst);

}  // namespace
}  // namespace model
