// Look-ups of the L2 directory on behalf of other units that no method of the
// model calls: the time-stamp refresh of a line by its line number and the
// presence test of a byte address, both in the plain class index rather than
// the hashed class; and the prefetch test that has no body.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/dir_lookup.hpp"

namespace model::nest {
namespace {

using namespace kernel;

constexpr std::int64_t kClassMask = kDirClasses - 1;
constexpr std::int64_t kTagMask = 0x1ffffff;  // address bits 7 to 31

// The first valid way of the plain class of line number `line` (byte address
// >> 7) whose line it is; -1 when none is.
std::int64_t way_of_line(const gps& g, std::int64_t line, std::int64_t haddr) {
  for (std::int64_t w = 0; w < kDirWays; ++w) {
    const L2_dir_tag& e = g.L2_dir[line & kClassMask][w];
    if (e.Haddrx == haddr && e.valid != 0 && ((e.addrx >> 7) & kTagMask) == line) return w;
  }
  return -1;
}

// Refreshes the line `a` (high word `b`): `c` its way and `b` its old stamp;
// nothing changes when it is not there.
template <class Record>
bool change_tstamp(Ctx c) {
  gps& g = *c.self<gps>();
  Record& r = *c.data<Record>();
  const std::int64_t w = way_of_line(g, r.a, r.b);
  if (w < 0) return false;
  L2_dir_tag& e = g.L2_dir[r.a & kClassMask][w];
  r.c = w;
  r.b = e.tstamp;
  e.tstamp = static_cast<std::int64_t>(cycle());
  return true;
}

// Whether the line of byte address `addr` (high word `addr_b`) is in the L2,
// with its way in `y`; an infinite L2 holds every line in way 0.
bool read_L2_directory(Ctx c) {
  gps& g = *c.self<gps>();
  inst& op = *c.data<inst>();
  g.lo_a = op.addr;
  g.hi_a = op.addr_b;
  g.a_cg = (op.addr >> 7) & kClassMask;
  if (stat_of(g).inf_L2 != 0) {
    op.y = 0;
    return true;
  }
  const std::int64_t w = dir_way_of(g, g.a_cg, op.addr, op.addr_b);
  if (w < 0) return false;
  op.y = w;
  return true;
}

void test_no_rc_sends_prefetch(Ctx) { kernel::fail_body(15, here().value); }

const bool defined = define_method<&change_tstamp<ref>>(methods::gps::change_tstamp_ref) &&
                     define_method<&change_tstamp<inst>>(methods::gps::change_tstamp_inst_inst) &&
                     define_method<&read_L2_directory>(methods::gps::read_L2_directory_inst) &&
                     define_method<&test_no_rc_sends_prefetch>(methods::gps::test_no_rc_sends_prefetch_gpsctrlx);

}  // namespace
}  // namespace model::nest
