// The count-cache update of one executed branch to the count register: the
// judgement and the announcement in the cycle of execution, two write
// attempts in the next two cycles, and, while a needed table is still
// unwritten, the bank hold that keeps fetch off the count cache for one cycle
// and retries the write every cycle for up to six more.
#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/front/branch/count_cache.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace branch;
using namespace branch::count_cache;

constexpr std::int64_t kAnnounceRing = 5;  // slots of cnt_cache_update_t in use
constexpr std::int64_t kBlockRing = std::extent_v<decltype(br_unit::cc_bank_ifar_block)>;
constexpr std::int64_t kHoldCycles = 6;
constexpr std::int64_t kFetchBlockAhead = 5;
// The hold mask: the tables the update still has to write.
constexpr std::int64_t kHoldHashed = 1, kHoldAddressed = 2;

Cnt_cache_update_t_tag& announced(br_unit& bru, std::int64_t t) { return bru.cnt_cache_update_t[t % kAnnounceRing]; }

bool owns(const Cnt_cache_update_t_tag& s, const inst& b) { return s.iid == b.id && s.trr == b.trace; }

// The update announced for this cycle by another branch leaves the banks free
// for this one.
bool br_br_cnt(Ctx c) {
  const auto& bru = *deref<br_unit>(c.self<ifetch_unit>()->bru);
  const Cnt_cache_update_t_tag& s = bru.cnt_cache_update_t[now() % kAnnounceRing];
  return s.conf == 1 && s.conf2 == 1 && s.cnt_cache_wrong == s.cnt_cache2_wrong;
}

// The tables this update still has to write, by the outcome announced for
// this cycle, into the branch's `c`; a non-zero mask keeps fetch off the count
// cache five cycles ahead.
bool check_hold_for_cc_bank(Ctx c) {
  auto& bru = *deref<br_unit>(c.self<ifetch_unit>()->bru);
  auto& b = *c.data<inst>();
  const std::int64_t t = now();
  const Cnt_cache_update_t_tag& s = bru.cnt_cache_update_t[t % kAnnounceRing];
  std::int64_t mask = 0;
  if (b.rq_tag == 0) {
    std::int64_t compared = 0;
    if (s.cnt_cache2_wrong != 0 || s.conf2 != 1) {
      mask = kHoldAddressed;
      compared = s.cnt_cache2_wrong;
    }
    if (s.cnt_cache_wrong != compared) {
      if (s.cnt_cache_wrong != 0 && s.cnt_cache_wrong != 1) {
        fail_unhandled();
        return false;
      }
      if (s.select != (s.cnt_cache_wrong == 1 ? 3 : 0)) mask = kHoldAddressed;
    }
  }
  if (b.rq == 0 && (s.cnt_cache_wrong != 0 || s.conf2 != 1)) mask += kHoldHashed;
  if (mask != 0) bru.cc_bank_ifar_block[(t + kFetchBlockAhead) % kBlockRing].xt = t + kFetchBlockAhead;
  b.c = mask;
  return true;
}

// Whether the tables of the hold mask are written.
bool held_tables_written(const inst& b, std::int64_t mask) {
  return (!(mask & kHoldHashed) || b.rq != 0) && (!(mask & kHoldAddressed) || b.rq_tag != 0);
}

// One attempt: the branch's own announced cycle writes, another branch's only
// when that update leaves the banks free.
Task<> attempt(Ctx c, FatPtr ifu) {
  auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  auto& st = *deref<stat_>(bru.stat_);
  Count_tag (&counts)[2][10] = st.CNTW[bru.xx];
  if (owns(announced(bru, now()), b)) {
    co_await call(methods::ifetch_unit::update_cnt_cache_inst, ifu);
  } else if (co_await test(methods::ifetch_unit::br_br_cnt_inst, ifu)) {
    counts[0][5].count += 1;
    counts[1][5].count += 1;
    co_await call(methods::ifetch_unit::update_cnt_cache_inst, ifu);
  } else {
    counts[0][2].count += 1;
    counts[1][2].count += 1;
  }
}

Task<> update_cnt_cache_sequence(Ctx c) {
  auto& bru = *c.self<br_unit>();
  auto& b = *c.data<inst>();
  auto& st = *deref<stat_>(bru.stat_);
  const FatPtr ifu = bru.traces[b.trace].ifu;
  if (co_await call(methods::ifetch_unit::cnt_cache_outcome_inst, ifu) != 1) co_await unhandled_value();
  const std::int64_t imfo = b.guess_info.cnt_imfo;
  for (std::int64_t k = 1; k <= 2; ++k)
    announced(bru, now() + k) = {b.id,
                                 b.trace,
                                 b.target_addr,
                                 read_select(imfo),
                                 read_confidence(imfo),
                                 read_confidence2(imfo),
                                 bru.cnt_cache_wrong,
                                 bru.cnt_cache2_wrong};
  if (on_flushed_path(bru, b)) co_return;
  co_await wait_for(1);
  if (on_flushed_path(bru, b)) co_return;
  b.val1 = b.rq = b.rq_tag = 0;

  for (;;) {
    if (bru.hold_for_cc_bank_state != 0) co_return;  // another update holds the banks
    bru.xx = b.id > kWrongPath ? 1 : 0;
    co_await kernel::call<&attempt>(c.object, ifu);
    if (++b.val1 == 2) break;
    co_await wait_for(1);
  }
  Count_tag (&counts)[2][10] = st.CNTW[bru.xx];
  counts[0][7].count += 1;
  counts[0][b.rq != 0 ? 5 : 6].count += 1;
  counts[1][7].count += 1;
  counts[1][b.rq_tag != 0 ? 5 : 6].count += 1;
  if constexpr (CORVANE_THREADS == 4) co_return;  // no bank hold
  if ((b.rq != 0 && b.rq_tag != 0) || !owns(announced(bru, now()), b)) co_return;

  if (co_await call(methods::ifetch_unit::check_hold_for_cc_bank_inst, ifu) != 1) co_await unhandled_value();
  const std::int64_t mask = b.c;
  if (mask == 0) co_return;
  co_await wait_for(1);
  if (bru.hold_for_cc_bank_state != 0) co_return;
  bru.hold_for_cc_bank_state = mask;
  bru.hold_for_cc_bank_state_end = now() + kHoldCycles;
  for (;;) {
    co_await call(methods::ifetch_unit::update_cnt_cache_inst, ifu);
    if (bru.hold_for_cc_bank_state < 1 || bru.hold_for_cc_bank_state > 3) co_await unhandled_value();
    if (held_tables_written(b, bru.hold_for_cc_bank_state) || now() >= bru.hold_for_cc_bank_state_end) break;
    co_await wait_for(1);
  }
  bru.hold_for_cc_bank_state = 0;
}

const bool defined =
    define_method<&update_cnt_cache_sequence>(methods::br_unit::update_cnt_cache_sequence_inst) &&
    define_method<&br_br_cnt>(methods::ifetch_unit::br_br_cnt_inst) &&
    define_method<&check_hold_for_cc_bank>(methods::ifetch_unit::check_hold_for_cc_bank_inst);

}  // namespace
}  // namespace model
