// The L4 directory: the presence test of a memory read, the read lookup (a
// line held with every sector the read needs is timed as data from the L3;
// otherwise the line, and after a whole even line the next one, enters the
// L4 when memory has delivered it), the install of a line and the castout
// lookup that installs every castout to memory.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/fb/fb_words.hpp"
#include "model/nest/memory/l4_words.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kHitWait = 96;  // the beat agent's wait for the data of a full hit
constexpr std::int64_t kWholeLine = 4, kHalfLine = 2;  // `zz`

bool soft_L4_test(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  const std::int64_t z = l4_way_of(g.L4_dir[l4_class(d.a)], d.a, d.o);
  if (z < 0) return false;
  d.z = z;
  return true;
}

void lookup_L4_read(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  stat_& st = stat_of(g);
  if (d.zz == kWholeLine)
    d.b = kWholeLineSectors;
  else if (d.zz == kHalfLine)
    d.b = half_line_sectors(d.a);
  else {
    kernel::fail_body(15, __LINE__);
    return;
  }
  if (st.tempa < 0 || st.tempa >= size_of(g.L4_dir)) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  L4Class& ways = g.L4_dir[st.tempa];
  d.z = l4_way_of(ways, d.a, d.o);
  if (d.z >= 0 && l4_holds(ways[d.z], d.b)) {
    st.tempb = kHitWait;
    d.from = kFromL3;
    ways[d.z].tstamp = now();
    return;
  }
  spawn(ids::L4_next_line_PF_gpsctrlx, c.object);  // a partial hit is not refreshed
}

Task<> L4_next_line_PF(Ctx c) {
  const gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  co_await wait_for(g.mem_to_L4_latency);
  d.c = kReadFill;
  d.x = d.a;
  d.y = d.o;
  co_await call(ids::write_to_L4_gpsctrlx, c.object);
  if ((d.x & 0x80) != 0 || d.zz != kWholeLine) co_return;
  d.x += 128;
  d.c = kNextLineFill;
  co_await call(ids::write_to_L4_gpsctrlx, c.object);
}

void write_to_L4(Ctx c) {
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.z = l4_fill(*c.self<gps>(), d.x, d.y, d.c, d.b).way;
}

// A castout of any size but a half line writes the whole line; a new way
// hands its address word, with the bookkeeping bits, on to the write.
void lookup_L4_castout(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.b = d.zz == kHalfLine ? half_line_sectors(d.a) : kWholeLineSectors;
  d.i = l4_class(d.a);
  const L4Fill fill = l4_fill(g, d.a, d.g, kReadFill, d.b);
  if (!fill.installed) return;
  d.c = fill.way;
  d.a = g.L4_dir[d.i][fill.way].addrx;
}

const bool defined = define_method<&soft_L4_test>(ids::soft_L4_test_gpsctrlx) &&
                     define_method<&lookup_L4_read>(ids::lookup_L4_read_gpsctrlx) &&
                     define_method<&L4_next_line_PF>(ids::L4_next_line_PF_gpsctrlx) &&
                     define_method<&write_to_L4>(ids::write_to_L4_gpsctrlx) &&
                     define_method<&lookup_L4_castout>(ids::lookup_L4_castout_gpsctrlx);

}  // namespace
}  // namespace model::nest
