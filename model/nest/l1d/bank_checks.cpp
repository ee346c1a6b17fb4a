// Whether an access may use the L1 data arrays this cycle: a store against
// the write of a returning line, a load against the writes issued three
// cycles ago and the read of its partner load pipe (the four-thread build
// against the single write ring). 1 go, 0 blocked.
#include <cstdint>
#include <type_traits>

#include "kernel/method.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d/l1d_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace l1d;

constexpr std::int64_t kRing = 10;
constexpr std::int64_t kWriteAge = 3;  // a write blocks the reads three cycles after its issue
constexpr std::int64_t kLineWriteHold = 61, kPartnerReadHold = 64;
constexpr std::int64_t kSides = std::extent_v<decltype(L1Dcache::dbankrx), 0>;

std::int64_t slot_of(std::int64_t t) { return ring_index(t, kRing); }

std::int64_t check_block_store(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  stat_& st = stat_of(dc);
  op.x = 1;
  if (dc.dbankwc[slot_of(now())].bbusy_time != now()) return 1;
  ++st.rej[kLineWriteHold].count;
  if (kScrollPrints && st.scroll_completed_stores != 0 && op.trace < st.the_real_number_of_traces)
    milestone(412, op.trace + (op.sub_id != 0 ? 200 : 100), op.id + op.sub_id);
  return 0;
}

// The load's granules [bk0, bk1] and the other access's [bk2, bk3] under
// `mask` (2-byte granules) share one.
bool granules_meet(L1Dcache& dc, const inst& op, std::int64_t addr, std::int64_t addr_end, std::int64_t mask) {
  dc.bk0 = (op.addr >> 1) & mask;
  dc.bk1 = (op.addr_end >> 1) & mask;
  dc.bk2 = (addr >> 1) & mask;
  dc.bk3 = (addr_end >> 1) & mask;
  return ranges_meet(dc.bk0, dc.bk1, dc.bk2, dc.bk3);
}

Task<std::int64_t> check_block_load_cosk(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  op.a = op.b = 0;
  const std::int64_t t = now() - kWriteAge;
  for (op.a = 0; op.a < 2; ++op.a) {
    const Dbankwx_tag& write = dc.dbankwx[op.a][slot_of(t)];
    if (write.bbusy_time != t) continue;
    if (write.type == 1)
      op.y = 1;
    else if (write.type == 0 || write.type == 2)
      op.y = 0;
    else
      co_await unhandled_value();
    if (granules_meet(dc, op, write.addr, write.addr_end, 0xFF)) co_return 0;
  }
  if (co_await call(methods::mapper::check_load_priority_inst, dc.cmpl) == 1) co_return 1;
  const std::int64_t unit = unit_of_side(op.myside);
  if (unit < 0 || unit >= kSides) co_await unhandled_value();
  const std::int64_t slot = slot_of(now());
  op.c = unit <= 1 ? 2 : 0;
  if (dc.dbankrx[op.c][slot].bbusy_time != now() && dc.dbankrx[op.c + 1][slot].bbusy_time != now()) co_return 1;
  op.a = unit % 2 != 0 ? unit - 1 : unit + 1;
  op.b = 1;
  const Dbankrx_tag& partner = dc.dbankrx[op.a][slot];
  if (partner.bbusy_time != now()) co_return 1;
  op.y = 2;
  if (!granules_meet(dc, op, partner.addr, partner.addr_end, 0xF)) co_return 1;
  ++stat_of(dc).rej[kPartnerReadHold].count;
  co_return 0;
}

// The four-thread build's check against the write in the ring slot of this
// cycle: 32-byte banks of the load's first and last byte, 8-byte positions
// within them.
[[maybe_unused]] bool four_thread_write_blocks(const inst& op, const Dbankw_tag& write) {
  const std::int64_t h = (op.addr >> 5) & 7, o = (op.addr_end >> 5) & 7, l = (write.addr >> 5) & 7;
  const std::int64_t u = (op.addr >> 3) & 3, v = (op.addr_end >> 3) & 3;
  const std::int64_t p = (write.addr >> 3) & 3, q = (write.addr_end >> 3) & 3;
  if (write.type == 0) {
    if (l == h || l == o) return true;
    if (write.sectors != 2) return false;
    const std::int64_t k = (op.addr >> 5) & 3, partner = k ^ 1;
    const std::int64_t l2 = ((write.addr + 32 * (partner - k)) >> 5) & 7;
    return l2 == h || l2 == o;
  }
  if (h == l) {
    if (u == p || u == q) return true;
    if (u == v) return false;
    if (o == h) {
      if (v == p || v == q) return true;
      if (u == 1 && v == 2 && (p == 0 || q == 0)) return true;
    } else if (u == 3 && v == 0 && (p == 2 || q == 2)) {
      return true;
    }
  } else if (u == v) {
    return false;
  }
  return l == o && (v == p || v == q);
}

Task<std::int64_t> check_block_load(Ctx c) {
  inst& op = *c.data<inst>();
  if constexpr (kFourThreads) {
    const Dbankw_tag& write = c.self<L1Dcache>()->dbankw[slot_of(now())];
    if (write.bbusy_time != now() || (write.type != 0 && write.type != 1)) co_return 1;
    co_return four_thread_write_blocks(op, write) ? 0 : 1;
  }
  if (co_await call(methods::L1Dcache::check_block_load_cosk_inst, c.object) == 1) co_return 1;
  if (op.y < 0 || op.y > 2) co_await unhandled_value();
  op_milestone(319 + op.y, op);
  co_return 0;
}

const bool defined = define_method<&check_block_store>(methods::L1Dcache::check_block_store_inst) &&
                     define_method<&check_block_load_cosk>(methods::L1Dcache::check_block_load_cosk_inst) &&
                     define_method<&check_block_load>(methods::L1Dcache::check_block_load_inst);

}  // namespace
}  // namespace model
