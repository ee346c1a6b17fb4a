// The work of an L3 slice for its fetch: the command and OK arbitration on
// the 3-cycle grid, the read of a hit from its bank with the bank's read
// queue, the fills of a fill-line buffer, the directory's way allocation and
// updates, the OK bus into a read buffer and the buffer's unload toward the L2
// in 16-byte beats, and the prefetch statistics hook.
#include <cstdint>

#include "kernel/hold.hpp"
#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/nest_words.hpp"
#include "model/nest/slice/l3/l3_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace slice_model;

// The steps run on one request: it wins an arbitration slot, reads its bank or has its buffer and
// directory way filled, then moves the sector out through a read buffer. Results pass from step to
// step in the request, so the fill steps need the fill-line buffer the fetch chose, and the unload
// needs the read buffer slot stored before it is spawned. Arbiters, the OK bus and the banks store
// the last cycle they are busy, so a stamp below the current cycle means free.
constexpr std::uint64_t kHeldArbiter = 9999999;   // added to the cycle: held until released
constexpr std::uint64_t kNoVictimAge = 0xFFFFFFFF;  // a way stamped later is never replaced
constexpr std::int64_t kSlot = 3;                  // cycles of the arbitration grid
constexpr std::int64_t kOkReturn = 12;             // cycles from the grid to the fetch's return
constexpr std::int64_t kBankBusy = 29, kHitLatency = 237, kReadQueueStay = 45;
constexpr std::int64_t kFillSector = 24;           // cycles per sector made valid in a buffer
constexpr std::int64_t kOkBusBusy = 23, kOkToData = 15;
constexpr std::int64_t kBeat = 16, kSector = 128;  // bytes
constexpr std::int64_t kFilling = 6, kFilled = 2;  // directory sector states
constexpr std::int64_t kReadArray = 6, kNoBuffer = 0, kMissSector = 6, kMissLine = 0;

std::int64_t at(std::uint64_t t) { return static_cast<std::int64_t>(t); }
std::uint64_t grid(std::uint64_t t) { return t - t % kSlot; }
bool beyond_l3(const req& r) { return r.L3_status == kMissLine || r.L3_status == kMissSector; }

// A request without a fill-line buffer may take a free OK arbiter alone. Otherwise it first holds
// its pool's arbiter, then waits until the command and OK arbiters are both free.
Task<> req_to_OK(Ctx c) {
  req& r = *c.data<req>();
  L3slice& l3 = *c.self<L3slice>();
  Pool_tag& pool = pool_of(l3, r.addr);
  for (;;) {
    co_await order(&l3.OK_arb, 1);
    if (u(l3.OK_arb) < now() && r.FIL_status == kNoBuffer) {
      // Busy to the end of the current grid slot: granted at cycle 10, the slot is 9 to 11 and the
      // arbiter is free again at 12.
      l3.OK_arb = at(grid(now()) + 2);
      co_await wait_for(2);
      // A fetch from beyond the L3 needs a further grant. If the first came at cycle 9, the
      // arbiter is still busy at 11, so the next pass goes through the pool's arbiter.
      if (beyond_l3(r)) continue;
      break;
    }
    co_await wait_for(2);
    co_await hold_until([&pool] { return u(pool.FIL_arb) < now(); });
    // Keeps other requests of the pool waiting until the grant below overwrites the stamp with a
    // near cycle.
    pool.FIL_arb = at(now() + kHeldArbiter);
    co_await wait_for(2);
    for (;;) {
      while (u(l3.cmd_arb) >= now()) co_await wait_for(2);
      co_await order(&l3.OK_arb, 2);
      if (u(l3.OK_arb) < now()) break;
      co_await wait_for(2);
    }
    pool.FIL_arb = at(now() + 1);
    l3.cmd_arb = at(now() + 1);
    // These requests hold the OK arbiter for one more grid slot: granted at cycle 10, through 14
    // instead of 11.
    const bool long_slot = r.FIL_status == kReadArray || (r.FIL_status == kNoBuffer && beyond_l3(r));
    l3.OK_arb = at(grid(now()) + (long_slot ? 5 : 2));
    co_await wait_for(2);
    break;
  }
  // Rounds up to the grid before the fixed delay: at cycle 13 it waits 2, then returns at 27.
  if (now() % kSlot != 0) co_await wait_for(kSlot - at(now() % kSlot));
  co_await wait_for(kOkReturn);
}

// Address bit 7 picks the bank, so neighbouring sectors alternate and sectors 0 and 2 of a line
// share one.
Dram_tag& bank_of(L3slice& l3, const req& r) { return pool_of(l3, r.addr).dram[(u(r.addr) >> 7) & 1]; }

Task<> handle_fetch_hit(Ctx c) {
  L3slice& l3 = *c.self<L3slice>();
  Dram_tag& d = bank_of(l3, *c.data<req>());
  if (++d.read_Q_count > 1) co_await wait_for(kSlot);
  while (u(d.dram_busy) >= now()) co_await wait_for(kSlot);
  // The bank frees up well before the data returns: a read started at cycle 90 lets the next start
  // at 120 but itself ends at 327.
  d.dram_busy = at(now() + kBankBusy);
  spawn(methods::L3slice::free_readQ_req, c.object);
  co_await wait_for(kHitLatency);
}

Task<> free_readQ(Ctx c) {
  co_await wait_for(kReadQueueStay);
  --bank_of(*c.self<L3slice>(), *c.data<req>()).read_Q_count;
}

// Makes sector `s` of the request's buffer valid, stamped for a no-data
// request.
void make_valid(Ctx c, std::uint64_t s) {
  req& r = *c.data<req>();
  Sect_tag& t = buffer_of(*c.self<L3slice>(), r).sect[s];
  t.valid = 1;
  if (r.no_data_to_L2 != 0 && r.no_data_to_L2 != 1) {
    kernel::fail_body(15, here().value);
    return;
  }
  t.pref_valid_time = r.no_data_to_L2 != 0 ? at(now()) : 0;
}

Task<> validate_FIL_sector(Ctx c) {
  req& r = *c.data<req>();
  FIL_tag& f = buffer_of(*c.self<L3slice>(), r);
  // The fill is spawned, so the request may drop its own hold first; this one keeps the fetch from
  // replacing the buffer as idle.
  ++f.active;
  co_await wait_for(kFillSector);
  co_await kernel::call<&make_valid>(c.object, sector_of(r.addr));
  --f.active;
}

Task<> validate_FIL_line(Ctx c) {
  req& r = *c.data<req>();
  FIL_tag& f = buffer_of(*c.self<L3slice>(), r);
  r.i = 4;
  r.j = at(sector_of(r.addr));
  ++f.active;
  do {
    co_await wait_for(kFillSector);
    co_await kernel::call<&make_valid>(c.object, u(r.j));
    // The requested sector comes first and the order wraps within the line: from sector 2 it is 2,
    // 3, 0, 1.
    r.j = (r.j + 1) % 4;
  } while (--r.i != 0);
  --f.active;
}

// Replaces the way with the smallest stamp, the higher index among equals, and fails if all eight
// stamps exceed the limit. The tag must be in place before the update, which finds its way by line
// address.
void allocate(Ctx c) {
  req& r = *c.data<req>();
  Dir2_tag(&set)[8] = c.self<L3slice>()->dir[l3_set_of(r.addr)];
  std::int64_t way = -1;
  std::uint64_t oldest = kNoVictimAge;
  for (std::int64_t w = 0; w < 8; ++w)
    if (u(set[w].tstamp) <= oldest) way = w, oldest = u(set[w].tstamp);
  if (way < 0) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  r.i = way;
  set[way].tag_addr = r.addr;
  for (Status_tag& t : set[way].sect) t.status = kFilling;
  set[way].tstamp = at(now());
}

// The directory update after a fill: the sector, or the whole line.
template <bool Line>
void update(Ctx c) {
  req& r = *c.data<req>();
  Dir2_tag(&set)[8] = c.self<L3slice>()->dir[l3_set_of(r.addr)];
  std::int64_t way = -1;
  for (std::int64_t w = 0; w < 8 && way < 0; ++w)
    if (l3_line_of(set[w].tag_addr) == l3_line_of(r.addr)) way = w;
  if (way < 0) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  r.i = way;
  set[way].tstamp = at(now());
  if constexpr (Line)
    for (Status_tag& t : set[way].sect) t.status = kFilled;
  else
    set[way].sect[sector_of(r.addr)].status = kFilled;
}

Task<> OK_to_buffer(Ctx c) {
  req& r = *c.data<req>();
  L3slice& l3 = *c.self<L3slice>();
  std::int64_t k = -1;
  for (;;) {
    if (u(l3.OK_bus) < now()) {
      // A buffer is looked for only while the bus is free, and no wait separates finding it from
      // marking it used, so two requests can't take the same one.
      for (std::int64_t n = 0; n < 16 && k < 0; ++n)
        if (l3.RMB[n].used == 0) k = n;
      if (k >= 0) break;
    }
    co_await wait_for(kSlot);
  }
  r.RMB_slot = k;
  l3.OK_bus = at(now() + kOkBusBusy);
  RMB_tag& b = l3.RMB[k];
  b = {.used = 1, .bytes_received = 0, .bytes_sent = 0};
  co_await wait_for(kOkToData);
  spawn(methods::L3slice::unload_buffer_to_L2_req, c.object);
  // The first beat counts at once and seven more follow 3 cycles apart, so the sector is complete
  // 21 cycles later. The unload already drains beats meanwhile.
  for (b.bytes_received += kBeat; b.bytes_received != kSector; b.bytes_received += kBeat) co_await wait_for(kSlot);
}

Task<> unload_buffer_to_L2(Ctx c) {
  req& r = *c.data<req>();
  L3slice& l3 = *c.self<L3slice>();
  RMB_tag& b = l3.RMB[r.RMB_slot];
  if (now() % 2 == 1) co_await wait_for(1);
  for (;;) {
    // Sends only a beat that has fully arrived; the sent count never passes the received one, so
    // the unsigned difference can't wrap.
    if (u(b.bytes_received) - u(b.bytes_sent) >= kBeat) {
      r.source = l3.L3_source_id;
      if (l3.L3_id == 0)
        spawn(methods::L2::datu_to_L2_req, l3.source_L2);
      else
        spawn(methods::L3slice::datu_to_L2_req, c.object);
      b.bytes_sent += kBeat;
    }
    if (b.bytes_sent == kSector) {
      // Frees the read buffer only after all 128 bytes are sent, which may be after the fetch has
      // moved on.
      --b.used;
      co_return;
    }
    co_await wait_for(l3.L3_id == 0 ? 1 : 2);
  }
}

void pref_stat_update(Ctx) {}

const bool defined = define_method<&req_to_OK>(methods::L3slice::req_to_OK_req) &&
                     define_method<&handle_fetch_hit>(methods::L3slice::handle_fetch_hit_req) &&
                     define_method<&free_readQ>(methods::L3slice::free_readQ_req) &&
                     define_method<&validate_FIL_sector>(methods::L3slice::validate_FIL_sector_req) &&
                     define_method<&validate_FIL_line>(methods::L3slice::validate_FIL_line_req) &&
                     define_method<&allocate>(methods::L3slice::allocate_req) &&
                     define_method<&update<false>>(methods::L3slice::update_sector_req) &&
                     define_method<&update<true>>(methods::L3slice::update_line_req) &&
                     define_method<&OK_to_buffer>(methods::L3slice::OK_to_buffer_req) &&
                     define_method<&unload_buffer_to_L2>(methods::L3slice::unload_buffer_to_L2_req) &&
                     define_method<&pref_stat_update>(methods::L3slice::pref_stat_update_req);

}  // namespace
}  // namespace model
