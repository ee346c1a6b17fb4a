// The nest's invalidations of the L1 instruction cache, called on thread 0's
// unit (the threads share the cache): one line after an icbi or an L1.5
// castout, and every line at the flush of the whole hierarchy. An
// invalidation holds the array for the two cycles after the call, a line
// found two more cycles for the reload writes.
#include "kernel/method.hpp"
#include "model/common/common.hpp"
#include "model/front/fetch/fetch_build.hpp"
#include "model/front/fetch/l1i_directory.hpp"
#include "model/front/fetch/unit.hpp"
#include "model/inventory/steps.hpp"

namespace model {
namespace {

using namespace kernel;
using fetch::now;

constexpr std::int64_t kPortRow = 0;   // the invalidations' row of the port bookings
constexpr std::int64_t kHeld = 0;      // a booking that holds fetch
constexpr std::int64_t kNoWrite = 2;   // a booking that also holds off reload writes
constexpr std::int64_t kLastKind = 2;  // invalidation kinds that look for the line: 1 and 2
constexpr std::int64_t kInvalidationCounter = 11;
constexpr std::int64_t kLookupCounter = 12;

void clear(fetch::L1iWay& way) {
  way.tstamp = way.trace_field = 0;
  for (Valid_tag& s : way.sector) s.valid = 0;
}

// Books the port's invalidation row for cycles now + from and now + from + 1.
void book(L1Icache& ic, std::int64_t from, std::int64_t type, std::int64_t addr) {
  for (const std::int64_t at : {now() + from, now() + from + 1}) {
    Wr_rd_block_tag& b = ic.wr_rd_block[kPortRow][ring_index(at, std::ssize(ic.wr_rd_block[kPortRow]))];
    b.xt = at;
    b.type = type;
    b.addr = addr;
  }
}

// Invalidates the line of real address `e`, `f` in the set of address `g`
// (its way in `c`) for an invalidation of kind `b` 1 or 2; a store-hit-load
// check follows on the line's effective address (`z`).
void invalidate_IL1(Ctx c) {
  const fetch::Unit u(c.object);
  L1Icache& ic = *u.ic;
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.r = 0;
  const bool looks = d.b != 0 && d.b <= kLastKind;
  ++u.st->RUVAN_GPS_REJ[looks ? 0 : 1][kLookupCounter].count;
  if (looks) {
    const std::int64_t s = fetch::l1i_set_of(d.g);
    const std::int64_t way = fetch::way_holding(ic.dir[s], {fetch::l1i_real_tag_of(d.e), d.f});
    if (way != fetch::kNoWay) {
      fetch::L1iWay& line = ic.dir[s][way];
      d.c = way;
      clear(line);
      line.iid = fetch::kInvalidatedLine;
      d.s = s;
      d.z = line.ea_tag * 128;
      spawn(methods::fx_unit::store_hit_load_table_ref, u.ifu->fxu1);  // carries a, b, c, x, y, z
      ++u.st->RUVAN_GPS_REJ[d.b == 1 ? 1 : 0][kInvalidationCounter].count;
      book(ic, 3, kNoWrite, d.g);
    }
  }
  ++d.r;
  book(ic, 1, kHeld, d.g);
}

void invalidate_all_IL1(Ctx c) {
  for (auto& set : deref<L1Icache>(c.self<ifetch_unit>()->icache)->dir)
    for (fetch::L1iWay& way : set) clear(way);
}

const bool defined = define_method<&invalidate_IL1>(methods::ifetch_unit::invalidate_IL1_gpsctrlx, 12040) &&
                     define_method<&invalidate_all_IL1>(methods::ifetch_unit::invalidate_all_IL1_gpsctrlx, 12041);

}  // namespace
}  // namespace model
