// The fetch of an L3 slice: the owning slice passes the request through its
// half's directory port and settles it against the pool's fill-line buffers
// (one working on the line, an idle one still holding it, or the least
// recently used idle one); it serves it through the OK arbitration, the array
// read and a read buffer, rejects it back to the L2 or drops it.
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

constexpr std::int64_t kDirectoryAccess = 2;
constexpr std::int64_t kBeyondL3 = 185;             // cycles of a fetch from beyond the L3
constexpr std::uint64_t kNoVictimAge = 0xFFFFFFFF;  // a buffer stamped later is never replaced
constexpr std::int64_t kHit = 2, kModified = 4, kMissSector = 6, kMissLine = 0;  // L3_status
constexpr std::int64_t kInBuffer = 2, kReadArray = 6, kNoBuffer = 0;             // FIL_status

std::int64_t at(std::uint64_t t) { return static_cast<std::int64_t>(t); }

// The first buffer of the pool that passes the test, -1 for none.
template <class P>
std::int64_t first_buffer(const Pool_tag& pool, P test) {
  for (std::int64_t k = 0; k < 3; ++k)
    if (test(pool.FIL[k])) return k;
  return -1;
}

// The idle buffer of the smallest stamp, the higher index among equals.
std::int64_t least_recent_idle(const Pool_tag& pool) {
  std::int64_t pick = -1;
  std::uint64_t oldest = kNoVictimAge;
  for (std::int64_t k = 0; k < 3; ++k)
    if (pool.FIL[k].active == 0 && u(pool.FIL[k].tstamp) <= oldest) pick = k, oldest = u(pool.FIL[k].tstamp);
  return pick;
}

void take_sector(L3slice& l3, const req& r) {
  sector_in(l3, r).locked = 1;
  ++buffer_of(l3, r).active;
}

// Sequence A with the fetch from beyond the L3 that the miss states add;
// `whole_line` fills the whole line into the buffer (a no-data fetch after a
// reset).
Task<> serve_from_array(Ctx c, bool whole_line) {
  req& r = *c.data<req>();
  L3slice& l3 = *c.self<L3slice>();
  FIL_tag& f = buffer_of(l3, r);
  if (r.L3_status == kHit || r.L3_status == kModified) {
    co_await call(methods::L3slice::req_to_OK_req, c.object);
    co_await call(methods::L3slice::handle_fetch_hit_req, c.object);
    co_await call(methods::L3slice::OK_to_buffer_req, c.object);
    co_return;
  }
  if (r.L3_status != kMissSector && r.L3_status != kMissLine) co_await unhandled_value();
  f.miss_in_progress = 1;
  if (whole_line) f.pending = 1;
  if (r.L3_status == kMissLine) co_await call(methods::L3slice::allocate_req, c.object);
  co_await call(methods::L3slice::req_to_OK_req, c.object);
  co_await wait_for(kBeyondL3);
  spawn(whole_line ? methods::L3slice::validate_FIL_line_req : methods::L3slice::validate_FIL_sector_req, c.object);
  co_await call(whole_line ? methods::L3slice::update_line_req : methods::L3slice::update_sector_req, c.object);
  co_await call(methods::L3slice::OK_to_buffer_req, c.object);
  f.miss_in_progress = 0;
  if (whole_line) f.pending = 0;
}

// A no-data request that resets a buffer with the L3 missing its line: the
// buffer is filled from beyond the L3 without a sector being taken.
Task<> prefetch_into_buffer(Ctx c) {
  req& r = *c.data<req>();
  L3slice& l3 = *c.self<L3slice>();
  FIL_tag& f = buffer_of(l3, r);
  f.L3_pref_active_time = at(now());
  ++f.active;
  f.miss_in_progress = f.pending = 1;
  co_await call(methods::L3slice::allocate_req, c.object);
  co_await call(methods::L3slice::req_to_OK_req, c.object);
  co_await wait_for(kBeyondL3);
  spawn(methods::L3slice::validate_FIL_line_req, c.object);
  co_await call(methods::L3slice::update_line_req, c.object);
  f.miss_in_progress = 0;
  l3.sstat.L3_pref_active += at(now() - u(f.L3_pref_active_time));
  --f.active;
  f.pending = 0;
}

Task<> fetch(Ctx c) {
  req& r = *c.data<req>();
  L3slice& l3 = *c.self<L3slice>();
  if (owner_of(r.addr) != u(l3.L3_id)) co_return;
  Ctrl_tag& half = half_of(l3, r.addr);
  co_await hold_until([&half] { return u(half.dir_port) < now(); });
  half.dir_port = at(now() + 1);
  co_await wait_for(kDirectoryAccess);
  r.L3_status = kHit;
  Pool_tag& pool = pool_of(l3, r.addr);
  if (r.pref_time == 0) r.pref_time = at(now());
  const std::uint64_t s = sector_of(r.addr);
  bool in_buffer = false;   // sequence B: the sector is, or will be, valid in the buffer
  bool whole_line = false;  // a no-data fetch fills the whole line it missed
  auto busy_in_class = [&r](const FIL_tag& f) { return f.active != 0 && l3_set_of(f.FIL_addr) == l3_set_of(r.addr); };
  auto idle_with_line = [&r](const FIL_tag& f) {
    return f.active == 0 && l3_line_of(f.FIL_addr) == l3_line_of(r.addr);
  };
  if (const std::int64_t k = first_buffer(pool, busy_in_class); k >= 0) {
    r.FIL_slot = k;
    FIL_tag& f = pool.FIL[k];
    if (l3_line_of(f.FIL_addr) != l3_line_of(r.addr)) {
      if (co_await truth(r.no_data_to_L2)) co_return;
      co_await transfer(methods::L2::reject_by_L3_req, l3.source_L2);
    }
    f.tstamp = at(now());
    if (co_await truth(r.no_data_to_L2)) co_return;
    // Another request owns the sector, or a fetch from beyond the L3 the line.
    const bool locked = co_await truth(f.sect[s].locked);
    if (locked || co_await truth((1 - f.pending) & f.miss_in_progress))
      co_await transfer(methods::L2::reject_by_L3_owner_req, l3.source_L2);
    const bool valid = co_await truth(f.sect[s].valid);
    const bool pending = !valid && co_await truth(f.pending);
    r.FIL_status = valid || pending ? kInBuffer : kReadArray;
    take_sector(l3, r);
    if (pending) co_await hold_until([&f, s] { return f.sect[s].valid == 1; });
    in_buffer = r.FIL_status == kInBuffer;
  } else if (const std::int64_t k = first_buffer(pool, idle_with_line); k >= 0) {
    r.FIL_slot = k;
    pool.FIL[k].tstamp = at(now());
    if (co_await truth(r.no_data_to_L2)) co_return;
    take_sector(l3, r);
    in_buffer = co_await truth(pool.FIL[k].sect[s].valid);
    r.FIL_status = in_buffer ? kInBuffer : kReadArray;
  } else {
    r.FIL_status = kNoBuffer;
    if (r.L3_status != kMissLine && (u(r.no_data_to_L2) & 1) == 1) co_return;
    const std::int64_t lru = least_recent_idle(pool);
    if (lru < 0) {
      if (co_await truth(r.no_data_to_L2)) co_return;
      co_await transfer(methods::L2::reject_by_L3_req, l3.source_L2);
    }
    r.FIL_slot = lru;
    FIL_tag& f = pool.FIL[lru];
    for (Sect_tag& t : f.sect) t.locked = t.valid = 0;
    f.pending = f.active = 0;
    f.FIL_addr = r.addr;
    f.tstamp = at(now());
    if (co_await truth(r.no_data_to_L2)) {
      co_await kernel::call<&prefetch_into_buffer>(c.object);
      co_return;
    }
    take_sector(l3, r);
    whole_line = r.L3_status == kMissLine && r.no_data_to_core == 1;
  }
  if (in_buffer) {
    co_await call(methods::L3slice::pref_stat_update_req, c.object);
    co_await call(methods::L3slice::req_to_OK_req, c.object);
    co_await call(methods::L3slice::OK_to_buffer_req, c.object);
  } else {
    co_await kernel::call<&serve_from_array>(c.object, whole_line);
  }
  --buffer_of(l3, r).active;
  buffer_of(l3, r).sect[s].locked = 0;
}

const bool defined = define_method<&fetch>(methods::L3slice::fetch_req);

}  // namespace
}  // namespace model
