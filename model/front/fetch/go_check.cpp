// The fetch go check: whether the thread may fetch in this cycle. The fetch
// agent presets ifu_can_go (1 to fetch, 0 when it only waits); every hold that
// applies in this cycle clears it and counts itself, in a fixed order, each
// one even after an earlier one has taken the cycle.
#include "kernel/feed/trace_feed.hpp"
#include "kernel/method.hpp"
#include "kernel/parms/disabled_threads.hpp"
#include "model/common/common.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/fetch_callees.hpp"
#include "model/front/fetch/ring.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"
#include "support/fetch_groups/fetch_groups.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace fetch;

constexpr std::int64_t kPriorityHold = 0x200;
constexpr std::int64_t kEatBackOff = 0x202;
constexpr std::int64_t kBranchUnitBlock = 0x203;
constexpr std::int64_t kNotFetchTurn = 0x204;
constexpr std::int64_t kICacheWrite = 0x205;
constexpr std::int64_t kBuffersFull = 0x206;

static_assert(kClbRing == 10, "the buffer ring's slots are the cycle's slot of ten");

// The cycle's slots in the rings of 20, 10 and 5 cycles and the previous
// cycle's of 10, from one division (the cycle is never negative).
struct CycleSlots {
  std::int64_t of20, of10, of5, previous10;
  explicit CycleSlots(std::int64_t now)
      : of20(now % 20),
        of10(of20 < 10 ? of20 : of20 - 10),
        of5(of10 < 5 ? of10 : of10 - 5),
        previous10(of10 == 0 ? 9 : of10 - 1) {}
};

// The two ways a hold counts: it takes the cycle (ifu_can_go := 0 and its
// counter), or it counts the slot it took away (only while it was granted).
struct Hold {
  ifetch_unit& ifu;
  int thread;
  std::int64_t fetch_id;

  bool granted() const { return ifu.ifu_can_go == 1; }
  void take(std::int64_t& counter) {
    ifu.ifu_can_go = 0;
    ++counter;
  }
  void count_slot(std::int64_t& counter) const {
    if (granted()) ++counter;
  }
  // The reason code of a hold that takes away a granted slot (0 otherwise).
  void code(std::int64_t reason) { ifu.ifu_cant_go = granted() ? reason : 0; }
  void mark(std::int64_t value) const { fetch_milestone(value, thread, fetch_id); }
};

// A double fetch group's instructions: the most one fetch takes from the ring.
constexpr std::int64_t kFetchInstructions = 16;

// Whether the ring lacks a double fetch group of whole instructions where the
// next fetch reads it while the refill has no room. The refill keeps the
// records of the instructions fetched and not yet completed; while they take
// the ring it cannot read on, and fetch waits for completion to free records
// rather than take slots the refill has not written. After a flush the next
// fetch reads from the refetch point (`resolve`, set before the head moves
// back), where the kept records lie. A thread on the wrong path or past its
// trace's end reads no more of the ring.
bool ring_short(const trace_read& r) {
  if (r.end_of_trace != 0 || r.wrong_guess != 0 || !ring_full(r)) return false;
  const std::int64_t from = r.resolve > 0 ? r.resolve : r.head_count;
  if (from >= kFirstWrongPathId) return false;
  if (from >= r.tail_count) return true;
  const std::int64_t from_arch = r.I[ring_index(from, kTraceRing)].arch_id;
  return r.tail_arch_count - from_arch + 1 < kFetchInstructions;
}

}  // namespace

[[gnu::noinline]] void take_fetch_addresses(int t, ctrl& d) {
  d.dummy3 = get_ifetch_addresses(t, &d.fetch_id, &d.i_addr, &d.i_addr_b, &d.i_addr_c, &d.i_addr_d, &d.r_addr_a,
                                  &d.r_addr_b, &d.ipage_size);
}

// The look-up runs before the unit's links are read, so that none of them
// has to outlive its calls.
void check_ifu_go(Ctx c) {
  ifetch_unit& ifu = *c.self<ifetch_unit>();
  ctrl& d = *c.data<ctrl>();
  Group* next = group(ifu.ifetch_decode_buf);
  if (next == nullptr) return kernel::fail_body(15, __LINE__);

  d.fetch_id = 0;
  // A disabled thread's ring is never filled: it has no address to look up
  // and never fetches.
  const bool disabled = kernel::thread_disabled(static_cast<int>(ifu.trace_if));
  if (disabled) ifu.ifu_can_go = 0;
  if (ifu.fetch_state == 0 && !disabled) {
    point_reader(*deref<trace_read>(ifu.trace_read), ifu.ifetch_decode_buf);
    take_fetch_addresses(static_cast<int>(ifu.trace_if), d);
  }
  const Unit u(c.object);
  const std::int64_t now = fetch::now();
  const CycleSlots slot(now);
  const int t = u.t;
  ifu.ifu_cant_go = 0;

  Hold h{ifu, t, d.fetch_id};
  const std::int64_t w = u.wg();
  auto& holds = u.st->IFU_HOLD[t];
  auto& slots = u.st->IF[t][w];
  const auto priority_hold = [&] {
    h.mark(kPriorityHold);
    h.count_slot(slots[3].count);
    h.code(2);
    h.take(holds[10 + w].cnt);
  };

  // Priority holds: another thread holds the next-to-complete lock, a
  // count-cache bank conflict, the decode cache.
  if (kBuild.ntc_hold && u.map->cur_ntc_plz_gtag != 0 && u.map->cur_ntc_plz_tr != t) priority_hold();
  if (u.bru->cc_bank_ifar_block[slot.of10].xt == now) priority_hold();
  if (ifu.decode_cache_hold_ifar == 1)
    priority_hold();
  else if (ifu.decode_cache_hold_ifar != 0)
    return kernel::fail_body(15, __LINE__);

  if (now <= ifu.block_ifar_after_bypass_xt) {
    h.mark(kPriorityHold);
    h.count_slot(slots[3].count);
    h.take(holds[2].cnt);
  }

  // A sequential group takes a new EAT entry exactly when it starts a line.
  if (next->get_eat == 0 || next->get_eat == 1) next->get_eat = next->fetch_addr % 128 == 0 ? 1 : 0;

  if (now < ifu.eat_full_reset_t) {
    if (d.fetch_id != 0 && ifu.fetch_state == 0) {
      ++holds[16].cnt;
      h.mark(kEatBackOff);
    }
    h.count_slot(slots[3].count);
    h.code(3);
    h.take(holds[6].cnt);
  }
  if (now == ifu.redirect_clb_full_bubble) ifu.ifu_can_go = 0;
  if (ring_short(*u.tr)) ifu.ifu_can_go = 0;
  if (kBuild.bru_ifar_block && u.bru->ifar_read[slot.of10].block_xt == now) {
    h.mark(kBranchUnitBlock);
    h.take(holds[3].cnt);
  }
  if (ifu.hold_ifar_on_nth_br[slot.of5].xt == now) h.take(holds[3].cnt);

  // With one thread every cycle is the thread's fetch turn.
  const bool turn = !kBuild.fetch_turn || u.fetch_turn();
  if (now <= ifu.hold_ifar_br_flush_ifu_power_t) {
    h.take(holds[3].cnt);
    if (turn) ++holds[14].cnt;
  }
  if (u.map->stall_br_ifar[t].id != 0) h.take(holds[3].cnt);
  if (ifu.tage_block_t == now) h.take(holds[3].cnt);
  if (u.tr->switch_partition == 3) h.take(holds[3].cnt);
  if (kBuild.fetch_turn && !turn) {
    h.count_slot(slots[52].count);
    h.code(4);
    h.mark(kNotFetchTurn);
    h.take(holds[4].cnt);
  }

  if (ifu.btcalc_clb_hold != 0) {
    h.count_slot(slots[2].count);
    h.take(holds[15].cnt);
  }

  if (u.ic->wr_rd_block[0][slot.of20].xt == now) {
    h.mark(kICacheWrite);
    h.count_slot(slots[3].count);
    h.code(5);
    h.take(holds[7].cnt);
  } else if (u.ic->wr_rd_block[2][slot.of20].xt == now) {
    h.count_slot(slots[3].count);
    h.code(6);
    h.take(holds[8].cnt);
  }

  // The buffers the fetch will need by the branch unit's charge delay; a
  // fetch in the previous cycle still holds two more. Without a charge delay
  // of 1 or 2: the quartets the buffers hold and the next group's (the walk of
  // the buffers is taken only then).
  const Ifu_clb_tag& previous = ifu.ifu_clb[slot.previous10];
  const std::int64_t previous_fetch = previous.fetch_time == now - 1 ? 2 : 0;
  if (u.bru->ifu_fetch == 1) {
    std::int64_t charge = 2;
    if (ifu.clb_power_gating == 1)
      charge = now == ifu.clb_power_hold_time ? kBuild.clb_limit + 1 : 2;
    else if (ifu.clb_power_gating != 0)
      return kernel::fail_body(15, __LINE__);
    d.x = charge + previous_fetch;
  } else if (u.bru->ifu_fetch == 2) {
    d.x = 2 + previous_fetch;
  } else {
    d.x = quartets_held(ifu) + next->quartets_used;
  }

  ifu.try_spec_fetch = 0;
  if (d.x + ifu.ifu_clb_count > kBuild.clb_limit) {
    h.mark(kBuffersFull);
    h.count_slot(slots[2].count);
    if (h.granted()) ifu.ifu_cant_go = 7;
    // A BHT redirect that is releasing buffers lets the fetch through.
    const std::int64_t red = u.bru->ifu_bht_red;
    const Ifu_clb_tag& current = ifu.ifu_clb[slot.of10];
    d.abcd = (current.bht_red_t == now && ifu.ifu_clb[ring_index(now + red, kClbRing)].bht_corr != 0) ||
             (previous.bht_red_t == now - 1 && ifu.ifu_clb[ring_index(now - 1 + red, kClbRing)].bht_corr > 2);
    if (d.abcd == 0) {
      h.take(holds[5].cnt);
      if (turn && ifu.clb_power_gating == 1) ++holds[14].cnt;
    }
    if (kBuild.ibuffer_full_stamp && ifu.ifu_can_go == 0 && ifu.ibuffer_full_throttle[slot.of10].xt != now)
      ifu.ibuffer_full[slot.of10].stalled = now;
  }
  next->spec = 0;
}

namespace {

const bool defined = define_method<&check_ifu_go>(methods::ifetch_unit::check_ifu_go_ctrl);

}  // namespace
}  // namespace model
