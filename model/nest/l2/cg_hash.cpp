// The L2 directory as a whole: the congruence-class hash, the presence test
// of a returning load's line, the clearing of the prefetch marks at each
// statistics print, and the invalidation of every line by the flush-all.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/dir_lookup.hpp"

namespace model::nest {
namespace {

using namespace kernel;

// In `lo_a`, `hi_a`; out `a_cg`, with `addr_begin` the low word. The
// caller's `r` and `s` are scratch and hold the class on return. Four threads
// index their classes without the hash and never call it.
void hash_L2_cg(Ctx c) {
  if constexpr (kFourThreads) {
    kernel::fail_body(15, __LINE__);
    return;
  }
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  g.addr_begin = g.lo_a;
  g.a_cg = hashed_class(g.lo_a, g.hi_a);
  g.lo_a = ((g.hi_a << 12) | (g.lo_a >> 20)) & 1023;
  g.hi_a <<= 12;
  d.r = d.s = g.a_cg;
}

// 1 when the load's line is in the directory. It looks in the class the
// lookups and installs use, the hashed one.
std::int64_t check_L2_hit(Ctx c) {
  gps& g = *c.self<gps>();
  const inst& op = *c.data<inst>();
  g.lo_a = op.addr;
  g.hi_a = op.addr_b;
  g.addr_begin = op.addr;
  g.a_cg = dir_class_of(op.addr, op.addr_b);
  if (stat_of(g).inf_L2 != 0) return 1;
  return dir_way_of(g, g.a_cg, op.addr, op.addr_b) >= 0 ? 1 : 0;
}

// Lines an L2 prefetch brought in count as ordinary lines from here on.
std::int64_t clear_L2_prefetches(Ctx c) {
  gps& g = *c.self<gps>();
  ctrl& d = *c.data<ctrl>();
  for (d.x = 0; d.x < kDirClasses; ++d.x)
    for (d.y = 0; d.y < kDirWays; ++d.y) {
      L2_dir_tag& e = g.L2_dir[d.x][d.y];
      if (e.valid != 0 && e.line_state == kPrefetchedLine) e.line_state = kInfiniteInstall;
    }
  return 1;
}

// Every line leaves the directory; tags, ranks and install ids stay in the
// invalid entries.
std::int64_t invalidate_all_L2(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  for (Number_tag& mru : g.L2_dir_mru) mru.number = 0;
  for (d.x = 0; d.x < kDirClasses; ++d.x) {
    for (d.y = 0; d.y < kDirWays; ++d.y) g.L2_dir[d.x][d.y].counted = 0;
    for (d.y = 0; d.y < kDirWays; ++d.y) {
      L2_dir_tag& e = g.L2_dir[d.x][d.y];
      e.valid = e.modified = e.class_2 = e.l_flags = e.re_use = e.line_state = 0;
      e.tstamp = e.counted = e.critical_sector = 0;
    }
  }
  return 1;
}

const bool defined = define_method<&hash_L2_cg>(methods::gps::hash_L2_cg_gpsctrlx) &&
                     define_method<&check_L2_hit>(methods::gps::check_L2_hit_inst) &&
                     define_method<&clear_L2_prefetches>(methods::gps::clear_L2_prefetches_ctrl) &&
                     define_method<&invalidate_all_L2>(methods::gps::invalidate_all_L2_gpsctrlx);

}  // namespace
}  // namespace model::nest
