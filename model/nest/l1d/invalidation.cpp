// Invalidation of the L1 data directory: one line by its real address (it may
// sit in either of the two sets its address can map to), every way at a
// flush of everything, and every data ERAT entry.
#include <cstdint>

#include "kernel/method.hpp"
#include "model/inventory/steps.hpp"
#include "model/nest/l1d/l1d_words.hpp"

namespace model {
namespace {

using namespace kernel;
using namespace l1d;

constexpr std::int64_t kDcbiKind = 4;  // the request's valid id of a dcbi counted apart
constexpr std::int64_t kInvalidationsCounter = 10;
constexpr std::int64_t kHalfSets = kSets / 2;  // the set of a real address is known but for this bit

// Invalidates the first way of set `s` that holds the request's line.
void invalidate_in_set(L1Dcache& dc, gpsctrlx& d, std::int64_t s) {
  for (std::int64_t k = 0; k < kWays; ++k) {
    Dir4_tag& way = dc.dir[s][k];
    if (way.tag == tag_of(d.e) && way.valid != 0 && way.tag2 == d.f && way.tstamp != 0) {
      d.c = k;
      invalidate(way);
      ++stat_of(dc).RUVAN_GPS_REJ[d.b == kDcbiKind ? 1 : 0][kInvalidationsCounter].count;
      return;
    }
  }
}

void invalidate_DL1(Ctx c) {
  L1Dcache& dc = *c.self<L1Dcache>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  d.z = 0;
  d.s = set_of(d.g);
  invalidate_in_set(dc, d, d.s);
  if constexpr (!kFourThreads) {
    d.s = d.h = (d.s + kHalfSets) & (kSets - 1);
    d.z = 1;
    invalidate_in_set(dc, d, d.s);
  }
}

void invalidate_all_DL1(Ctx c) {
  for (auto& set : c.self<L1Dcache>()->dir)
    for (Dir4_tag& way : set) invalidate(way);
}

void flush_derat(Ctx c) {
  for (auto& thread_dir : c.self<L1Dcache>()->erat_dir)
    for (auto& row : thread_dir)
      for (Erat_dir_tag& e : row) e.tstamp = 0;
}

const bool defined = define_method<&invalidate_DL1>(methods::L1Dcache::invalidate_DL1_gpsctrlx) &&
                     define_method<&invalidate_all_DL1>(methods::L1Dcache::invalidate_all_DL1_gpsctrlx) &&
                     define_method<&flush_derat>(methods::L1Dcache::flush_derat_inst);

}  // namespace
}  // namespace model
