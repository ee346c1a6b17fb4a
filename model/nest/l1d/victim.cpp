// The way a load miss fills (victim selection), the most-recently-used update
// of a set's replacement word, and the replacement choice of the
// store-hit-load table. The pair table `encode_lru` comes from the parameter
// file; a full set whose replacement word leads to no pair of it ends the run.
#include <cstdint>
#include <cstdio>
#include <iterator>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d/l1d_words.hpp"
#include "support/replacement/last_use_halving.hpp"
#include "support/replacement/way_pair_word.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace l1d;

constexpr int kPairs = 4;
constexpr int kTreeBits = 6;
constexpr int kNoPair = 100;  // get_dc_lru: no row of the table matches

// Sectored operation: the way that holds the line, else the way of an
// outstanding miss of the line that has not asked for the sector.
bool sectored_choice(const L1Dcache& dc, inst& op, std::int64_t s) {
  const std::int64_t k = way_holding(dc, s, op.addr, op.addr_b);
  if (k >= 0) {
    op.repl_slot = k;
    op.z = s;
    return true;
  }
  op.x = (op.addr >> 5) & 3;
  for (std::int64_t j = 0; j < kLmqEntries; ++j) {
    const LMQ_tag& e = dc.LMQ[j];
    if (e.using_ != 0 && tag_of(e.miss_addr) == tag_of(op.addr) && e.tag2 == op.addr_b &&
        e.sector[op.x].asked_for == 0) {
      op.lmq_slot = j;
      op.repl_slot = e.repl_slot_lmq;
      return true;
    }
  }
  return false;
}

// The ways from the newest settled one: the other half (odd or even) first.
struct ScanOrder {
  std::int64_t way[kWays];
};
ScanOrder scan_order(const Dir4_tag* set) {
  std::int64_t newest = 0;
  std::uint64_t stamp = 0;
  bool any = false;
  for (std::int64_t k = 0; k < kWays; ++k)
    if (set[k].pending == 0 && (!any || static_cast<std::uint64_t>(set[k].tstamp) >= stamp)) {
      newest = k;
      stamp = static_cast<std::uint64_t>(set[k].tstamp);
      any = true;
    }
  ScanOrder order{};
  const std::int64_t first = newest % 2 == 0 ? 1 : 0;
  for (std::int64_t i = 0; i < kWays; ++i) order.way[i] = i < kWays / 2 ? first + 2 * i : (1 - first) + 2 * (i - kWays / 2);
  return order;
}

// The first way of the scan that passes the test; a scan that finds none ends
// the run with the message of its kind.
template <class Test>
void take_first(inst& op, const ScanOrder& order, int kind, Test test) {
  for (const std::int64_t k : order.way)
    if (test(k)) {
      op.repl_slot = k;
      return;
    }
  stop(" recycled %d id %d tr %d repl_slot %d t %f \n", kind, w(op.id), w(op.trace), w(op.repl_slot), pass_time());
}

void select_assoc_slot(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  const std::int64_t s = set_of(op.xaddr_a);
  if (dc.sectored_dcache != 0 && sectored_choice(dc, op, s)) return;
  op.c = s;
  const Dir4_tag* set = dc.dir[s];
  const auto empty = [set](std::int64_t k) { return set[k].valid == 0 && set[k].pending == 0; };
  const auto pending = [set](std::int64_t k) { return set[k].pending != 0; };
  const auto any_way = [](auto test) {
    for (std::int64_t k = 0; k < kWays; ++k)
      if (test(k)) return true;
    return false;
  };
  if (any_way(empty)) {
    take_first(op, scan_order(set), 1, empty);
  } else if (any_way(pending)) {
    take_first(op, scan_order(set), 2, [&](std::int64_t k) { return !pending(k); });
  } else if constexpr (kFourThreads) {
    op.repl_slot = binlru(set, kWays);
  } else {
    op.z = s;
    op.x = kPairs;
    op.y = kTreeBits;
    op.a = dc.dir_lru[s].bits;
    const int way = get_dc_lru(op.a, kPairs, dc.encode_lru, kTreeBits);
    if (way == kNoPair)
      stop(" get_dc_lru id %d tr %d set %8x lru_bits %8x selected %d t %f \n", w(op.id), w(op.trace), hex(s),
           hex(op.a), kNoPair, pass_time());
    op.repl_slot = way;
  }
}

void make_dc_mru_of_way(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  if (op.a < 0 || op.a >= kPairs) return fail_body(15, __LINE__);
  make_dc_mru(op.c, static_cast<int>(op.repl_slot), dc.encode_lru[op.a].path, dc.encode_lru[op.a].value,
              static_cast<int>(op.b), 0);
}

void get_shl_binlru(Ctx c) {
  const L1Dcache& dc = *c.self<L1Dcache>();
  inst& op = *c.data<inst>();
  op.x = static_cast<std::int64_t>(std::size(dc.SHL_TABLE));
  op.z = binlru_shl_table(dc.SHL_TABLE, static_cast<std::uint64_t>(op.x));
}

const bool defined = define_method<&select_assoc_slot>(methods::L1Dcache::select_assoc_slot_inst) &&
                     define_method<&make_dc_mru_of_way>(methods::L1Dcache::make_dc_mru_inst) &&
                     define_method<&get_shl_binlru>(methods::L1Dcache::get_shl_binlru_inst);

}  // namespace
}  // namespace model
