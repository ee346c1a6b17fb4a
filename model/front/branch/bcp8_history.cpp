// Converted bc+8 branches at execution: a per-address shift register of how
// well the direction tables would have predicted them, and the table entries
// of converted branches and of branches whose conversion fetch undid.
#include <bit>
#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/front/branch/direction_tables.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;

constexpr bool kFourThreads = CORVANE_THREADS == 4;
constexpr std::int64_t kConverted = 10, kUndone = 12;
// Four threads: a history with more wrong predictions than this lets the
// tables learn the branch.
constexpr std::int64_t kConfidentAbove = 3;
constexpr std::int64_t kRows = std::extent_v<decltype(br_unit::bcp8_conf)>;
constexpr std::int64_t kColumns = std::extent_v<decltype(br_unit::bcp8_conf), 1>;

// The history entry of a branch address: one per 16-byte block of a 2048-byte
// window; its place goes into the record's a and b.
Bcp8_conf_tag& history_entry(br_unit& bru, inst& b) {
  b.a = (b.iaddr >> 7) & (kRows - 1);
  b.b = (b.iaddr >> 4) & (kColumns - 1);
  return bru.bcp8_conf[b.a][b.b];
}

void shift_in(Bcp8_conf_tag& e, bool wrong) {
  e.ctr = static_cast<std::int64_t>(static_cast<std::uint64_t>(e.ctr) << 1) | (wrong ? 1 : 0);
}

// Bit 1 of a local entry carries the branch's last outcome.
void set_outcome_bit(std::int64_t& ctr, std::int64_t taken) { ctr = (ctr & ~std::int64_t{2}) | (taken << 1); }

// The number of set bits of the entry's history, into the record's w.
void get_cum_conf(Ctx c) {
  const auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  if (b.a < 0 || b.a >= kRows || b.b < 0 || b.b >= kColumns) return fail_unhandled();
  b.w = std::popcount(static_cast<std::uint32_t>(bru.bcp8_conf[b.a][b.b].ctr));
}

// A converted branch: would the tables have been right?
Task<bool> converted(Ctx c) {
  auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  const std::int64_t taken = b.actually_taken;
  bru.global_history_vector = b.flush_info.ghist[b.flush_info.gclock % 4].pat;
  co_await call(methods::br_unit::get_bht_ght_indices_inst, c.object);
  std::int64_t& local = bru.BHT[bru.b_ind].ctr;
  std::int64_t& global = bru.GHT[bru.g_ind].ctr;
  std::int64_t& selector = bru.ARB[bru.a_ind].arb;
  const std::int64_t y = (selector >> 1) & 1;
  const bool right = ((local >> 1) & 1) == taken && !(y == 1 && (global & 1) != taken);
  shift_in(history_entry(bru, b), !right);
  co_await call(methods::br_unit::get_cum_conf_inst, c.object);
  if (!kFourThreads || b.w > kConfidentAbove) {
    set_outcome_bit(local, taken);
  } else {
    selector = (selector & ~std::int64_t{3}) | y | ((global & 1) << 1);
    local = taken ? (local & 0xc) | 1 : (local & 0xe) | 2;
  }
  co_return true;
}

// A branch whose conversion fetch undid: its entries move toward leaving the
// conversion in place next time; its ordinary write is not made.
Task<bool> undone(Ctx c) {
  auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  const std::int64_t taken = b.actually_taken;
  Bcp8_conf_tag& e = history_entry(bru, b);
  shift_in(e, b.branch_wrong == 1);
  e.tstamp = now();
  e.iid = b.id;
  e.addr = b.iaddr;
  co_await call(methods::br_unit::get_cum_conf_inst, c.object);
  if (kFourThreads && b.w <= kConfidentAbove) co_return false;
  std::int64_t& selector = bru.ARB[bru.a_ind].arb;
  selector &= 0x14;
  if (b.my_BIQ_ggt != b.my_BIQ_lgt) set_outcome_bit(selector, b.my_BIQ_ggt == taken ? 1 : 0);
  std::int64_t& local = bru.BHT[bru.b_ind].ctr;
  local = (local & 0xc) | (taken << 1);
  Bad bad;
  std::int64_t& global = bru.GHT[bru.g_ind].ctr;
  global = transition(bru.GHT_state, taken, global, bad);
  if (bad) co_await fail_at(bad);
  co_return false;
}

Task<bool> test_bcp8_confid(Ctx c) {
  const auto& b = *c.data<inst>();
  if (b.id > kWrongPath) co_return true;
  if (b.actually_taken != 0 && b.actually_taken != 1) co_await unhandled_value();
  if (b.bcp8 == kConverted) co_return co_await kernel::test<&converted>(c.object);
  if (b.bcp8 == kUndone) co_return co_await kernel::test<&undone>(c.object);
  co_await unhandled_value();
  co_return false;
}

const bool defined = define_method<&test_bcp8_confid>(methods::br_unit::test_bcp8_confid_inst) &&
                     define_method<&get_cum_conf>(methods::br_unit::get_cum_conf_inst);

}  // namespace
}  // namespace model
