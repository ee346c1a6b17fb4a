// The L2 banks: the access patterns (per access kind four sub-array rows,
// column k standing for the cycle t + 2k), the bank test and the booking that
// read them alike, the bank reservations of waiting demands and writes, and
// the hashed bank index that nothing calls.
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/l2_banks.hpp"
#include "model/nest/l2/use_pattern.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;

constexpr std::int64_t kRows = 4;
// The ring length is the array's own extent, so test and booking agree on a slot whatever size the
// record declares.
constexpr std::int64_t kRing = std::extent_v<decltype(Used3_tag::used)>;  // bookings by cycle
using Pattern = PatternRow[kRows];

// Visits every used column of the four rows in order; stops when the visit
// answers false.
template <class Visit>
Walk walk_pattern(const Pattern& rows, Visit visit) {
  // The first row that does not run to its end decides the result, so callers can tell a refusal
  // by the visit from an invalid pattern value.
  for (std::int64_t j = 0; j < kRows; ++j) {
    const Walk walk = walk_row(rows[j], [&](std::int64_t k, Mark m) { return visit(j, k, m); });
    if (walk != Walk::done) return walk;
  }
  return Walk::done;
}

// The access kind of an array command: 1 for the writes 4 and 5, 0 for the
// reads 1 to 3 and 6 up to `last_read`, -1 for any other.
std::int64_t access_kind(std::int64_t cmd, std::int64_t last_read) {
  // The bound differs by caller: test_bank passes 10 and set_bank 9, so a miss notice (10) can be
  // tested as a read but never booked.
  if (cmd == 4 || cmd == 5) return 1;
  if ((cmd >= 1 && cmd <= 3) || (cmd >= 6 && cmd <= last_read)) return 0;
  return -1;
}

// Takes the operation under test into the context words.
const Request_tag& operation_under_test(gps& g, gpsctrlx& d, std::int64_t last_read) {
  // This is a reference into slot 0, not a copy; the caller must have filled the slot first. The
  // kind left in `y` may be -1, so it has to be checked before it indexes `intlv_req`.
  const Request_tag& op = g.L2_cac_test[0];
  d.o = op.request_id;
  d.a = op.addr;
  d.c = op.cmd;
  d.y = access_kind(op.cmd, last_read);
  d.bb = op.cac_bank;
  return op;
}

// On refusal `L2_bank_conflict` tells why: 0 for the spacing rule, otherwise the command holding
// the bank. test_demand_request adds it to 3 to pick its busy counter.
bool test_bank(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  operation_under_test(g, d, 10);
  if (d.y < 0) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  if (!kFourThreads) {
    // Reads and writes are spaced separately. After a read started at t = 100, another read is
    // refused at 102 and may go on at 104, while a write looks only at the last write.
    const std::int64_t last_start = d.y == 1 ? g.L2_cache_flow_write_t : g.L2_cache_flow_read_t;
    if (t < last_start + 4) {
      g.L2_bank_conflict = 0;
      return false;
    }
  }
  auto& rows = g.interleave[d.bb];
  const Walk walk = walk_pattern(g.intlv_req[d.y], [&](std::int64_t j, std::int64_t k, Mark m) {
    // Columns with another mark do not block the start, though set_bank books them too.
    if (m != Mark::tested_and_booked) return true;
    const std::int64_t b = t + 2 * k;
    const Used4_tag& booking = rows[j].used[b % kRing];
    // Cycles a ring length apart share a slot, so a booking counts only if its `xtime` is exactly
    // the wanted cycle. At t = 100, column 3 asks about cycle 106; an older stamp there means
    // free.
    if (booking.xtime != b) return true;
    g.L2_bank_conflict = booking.request_cmd;
    return false;
  });
  if (walk == Walk::invalid_value) {
    kernel::fail_body(15, __LINE__);
    return false;
  }
  return walk == Walk::done;
}

// Overwrites slots without looking, so it relies on a test_bank that passed in this same cycle for
// the same operation: columns count from now, and a later call would book untested cycles.
void set_bank(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t t = now();
  const Request_tag& op = operation_under_test(g, d, 9);
  if (d.y < 0) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  auto& rows = g.interleave[d.bb];
  const Walk walk = walk_pattern(g.intlv_req[d.y], [&](std::int64_t j, std::int64_t k, Mark) {
    const std::int64_t b = t + 2 * k;
    Used4_tag& booking = rows[j].used[b % kRing];
    booking.xtime = b;
    booking.request_id = d.o;
    booking.request_cmd = op.cmd;
    return true;
  });
  if (walk == Walk::invalid_value) {
    kernel::fail_body(15, __LINE__);
    return;
  }
}

// Answers with the position plus one in `cc`: if the banks of positions 0 and 1 are reserved and
// that of 2 is free, `cc` is 3 and fill_stage1 takes entry 2. With no free bank, `cc` keeps its
// old value.
bool write_checks_bank_reserve(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const L2_cac_queue_tag& queue = g.L2_cac_queue[d.i];
  for (std::int64_t p = 0; p < queue.request_num; ++p) {
    Reserve_tag& bank = g.demand_bank[queue.request[p].cac_bank];
    if (bank.reserve != 0) continue;
    bank.reserve = 1;
    d.cc = p + 1;
    return true;
  }
  return false;
}

Task<> increment_bank_reservation(Ctx c) {
  co_await wait_for(1);
  // A count rather than a flag: a write may have reserved the bank already, and each holder gives
  // back its own share.
  ++c.self<gps>()->demand_bank[c.data<gpsctrlx>()->bb].reserve;
}

Task<> drop_bank_reservation(Ctx c) {
  co_await wait_for(1);
  const gpsctrlx& d = *c.data<gpsctrlx>();
  Reserve_tag& bank = c.self<gps>()->demand_bank[d.bb];
  // Dropping below zero would leave a nonzero count, which write_checks_bank_reserve reads as
  // reserved.
  if (bank.reserve == 0) {
    std::fprintf(stderr, " bank not reserved ?? id %d cmd %d addr %8x bank %d t %f \n", w(d.o), w(d.cc), hex(d.a),
                 w(d.bb), pass_time());
    stop();
  }
  --bank.reserve;
}

void get_hashed_bank_index(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  g.tmpa = (d.a >> 7) & 3;
  g.tmpb = (d.y >> 2) & 3;
  g.tmpc = (d.a >> 9) & 1;
  // Yields banks 0 to 11. For `a` = 0x280 and `y` = 4 the parts are 1, 1 and 1, giving (2 % 3) * 4
  // + 1 = 9.
  d.bb = ((g.tmpc + g.tmpb) % 3) * 4 + g.tmpa;
}

const bool defined = define_method<&test_bank>(methods::gps::test_bank_gpsctrlx) &&
                     define_method<&set_bank>(methods::gps::set_bank_gpsctrlx) &&
                     define_method<&write_checks_bank_reserve>(methods::gps::write_checks_bank_reserve_gpsctrlx) &&
                     define_method<&increment_bank_reservation>(methods::gps::increment_bank_reservation_gpsctrlx) &&
                     define_method<&drop_bank_reservation>(methods::gps::drop_bank_reservation_gpsctrlx) &&
                     define_method<&get_hashed_bank_index>(methods::gps::get_hashed_bank_index_gpsctrlx);

}  // namespace

void refuse_unended_bank_patterns(const gps& g) {
  for (std::int64_t kind = 0; kind < 2; ++kind) {
    for (std::int64_t j = 0; j < kRows; ++j) {
      bool ended = false;
      for (const Use_tag& column : g.intlv_req[kind][j]) ended = ended || column.use == 9;
      if (ended) continue;
      std::fprintf(stderr, " L2 bank pattern intlv_req kind %d row %d has no end mark 9 in its %d columns t %f \n", w(kind),
                   w(j), w(kPatternColumns), pass_time());
      stop();
    }
  }
}

}  // namespace model::nest
