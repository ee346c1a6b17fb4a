// The beats of a read of the other-core path: they take the nest's buses as
// this core's reads do (the memory read bus through its hold agent, the
// L3-to-L2 bus flag by themselves) and keep the L4 up to date, but deliver
// nothing to this core's caches. Such a read carries no stream flags, so it
// neither advances nor starts an L4 prefetch stream.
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

// The memory side of the read: the L4 presence test sets how long the
// memory read bus stays held, and with the L4 serving the other-core path
// the read lookup (a full hit turns the data into data from the L3).
Task<> prepare_memory_read(Ctx c) {
  const gps& g = *c.self<gps>();
  gpsctrlx& d = *c.data<gpsctrlx>();
  co_await kernel::call<&hold_memory_read_bus>(c.object, d.x, d.y);
  if (g.use_L4_cache == 0 || g.use_L4_OC == 0) co_return;
  stat_of(g).tempa = l4_class(d.x);
  d.a = d.x;
  d.o = d.y;
  co_await call(ids::lookup_L4_read_gpsctrlx, c.object);
  d.a = 0;
}

Task<> send_beats_to_OC_L2(Ctx c) {
  gpsctrlx& d = *c.data<gpsctrlx>();
  if (d.from == kFromMemory) {
    d.a = 0;  // the beat counter; the word handed over is no flag of the read
    if (d.c == kL4Fill) {
      co_await kernel::call<&fill_two_l4_lines>(c.object);
      co_return;
    }
    co_await kernel::call<&prepare_memory_read>(c.object);
  }
  do {
    co_await wait_for(d.from == kFromL3 ? kL3BeatSpacing : kMemoryBeatSpacing[0][d.a & 3]);
  } while (++d.a <= 3);
  co_await kernel::call<&end_of_beats>(c.object);
}

const bool defined = define_method<&send_beats_to_OC_L2>(ids::send_beats_to_OC_L2_gpsctrlx);

}  // namespace
}  // namespace model::nest
