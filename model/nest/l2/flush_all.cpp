// The L1.5 part of the nest's flush-all: after the L2 was emptied its lines
// are installed in the L2 (at most eight per class, in scan order), then the
// L1.5 is emptied; time stamps and addresses stay for the victim choice.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l2/dir_lookup.hpp"
#include "model/nest/nest_words.hpp"

namespace model::nest {
namespace {

using namespace kernel;
namespace ids = methods::gps;

constexpr std::int64_t kL15Sets = std::extent_v<decltype(gps::L1_5_dir)>;
constexpr std::int64_t kL15Ways = std::extent_v<decltype(gps::L1_5_dir), 1>;

// Installs L1.5 line `from` in way `into` of its L2 class. A line in a
// state above 1 arrives unmodified in state 1.
void install(L2_dir_tag& into, const L1_5_dir_tag& from) {
  into.valid = 1;
  into.addrx = from.addrx;
  into.Haddrx = from.Haddrx;
  into.tstamp = from.tstamp;
  into.cmdx = from.cmdx;
  into.xaddr = from.xaddr;
  into.l_flags = from.l_flags;
  into.re_use = from.re_use;
  const bool kept = from.line_state == 0 || from.line_state == 1;
  into.line_state = kept ? from.line_state : 1;
  into.modified = kept ? from.modified : 0;
}

Task<> transfer_L1_5_to_L2(Ctx c) {
  gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  for (d.x = 0; d.x < kL15Sets; ++d.x)
    for (d.y = 0; d.y < kL15Ways; ++d.y) {
      const L1_5_dir_tag& line = g.L1_5_dir[d.x][d.y];
      if (line.valid == 0) continue;
      if constexpr (kFourThreads) {
        d.a = (line.addrx >> 7) & 0xfff;
      } else {
        g.lo_a = line.addrx;
        g.hi_a = line.Haddrx;
        co_await call(ids::hash_L2_cg_gpsctrlx, c.object);
        d.a = g.a_cg;
      }
      d.z = g.L2_dir_mru[d.a].number;
      if (d.z >= kDirWays) continue;  // the class is full: the line is dropped
      install(g.L2_dir[d.a][d.z], g.L1_5_dir[d.x][d.y]);
      ++g.L2_dir_mru[d.a].number;
    }
}

void invalidate_all_L1_5(Ctx c) {
  for (auto& set : c.self<gps>()->L1_5_dir)
    for (L1_5_dir_tag& e : set) e.valid = e.modified = e.PF = e.l_flags = e.line_state = e.dcbz = 0;
}

const bool defined = define_method<&transfer_L1_5_to_L2>(ids::transfer_L1_5_to_L2_gpsctrlx) &&
                     define_method<&invalidate_all_L1_5>(ids::invalidate_all_L1_5_gpsctrlx);

}  // namespace
}  // namespace model::nest
