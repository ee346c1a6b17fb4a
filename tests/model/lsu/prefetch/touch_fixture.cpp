/*
 * Sets up the model objects that a touch test works on and fills in streams and wanted touches by
 * writing the prefetch tables directly. SetUp has to run first, since the other helpers write
 * through the object pointers it fetches.
 */
#include "tests/model/lsu/prefetch/touch_fixture.hpp"

#include "kernel/method.hpp"
#include "model/common/common.hpp"

namespace touch_test {

Handoff handoff(const kernel::Ctx& c) {
  return {static_cast<std::int64_t>(model::cycle()), c.self<void>(), *c.data<model::inst>()};
}

void TouchTest::SetUp() {
  fixture::ModelUnitTest::SetUp();
  map = instance<model::mapper>("MAP");
  l1 = instance<model::L1Dcache>("L1D");
  st = instance<model::stat_>("OUT");
  io = model::deref<model::core>(map->gps);
  for (model::L1_prefetch_machine_tag& pm : l1->L1_prefetch_machine) pm = {0, 1, 1, 0, 0, 0};
  io->L3_prefetch_ok = 1;
  st->d_prefetch_select = 2;
  rec = kept_record<model::inst>();
}

void TouchTest::set_stream(int s, std::int64_t addr, std::int64_t xaddr, std::int64_t stride,
                           std::int64_t direction) {
  // The ids 1000 + s here and 2000 + s below keep the L1 and L2 records of a stream apart.
  l1->L1_base_addr[s] = {addr, xaddr, 0x77, 1000 + s, direction, 0, stride};
  model::L2_base_addr_tag& b = l1->L2_base_addr[s];
  b.addr = addr;
  b.xaddr = xaddr;
  b.Haddr = 0x77;
  b.L1_id = 2000 + s;
  b.direction = direction;
  b.stride = stride;
  model::Tessel_prq_tag& e = l1->tessel_prq[s];
  e.valid = 1;
  e.direction = direction;
}

void TouchTest::want_L1(int x, int s) {
  l1->L1_offset[x][s].want = 1;
  // The flag is set without a look at its old value, so marking the same x and s twice would count
  // one mark as two.
  ++l1->L1_line_offsets[x].count;
}

void TouchTest::want_L2(int x, int s) {
  l1->L2_offset[x][s].want = 1;
  ++l1->L2_line_offsets[x].count;
}

}  // namespace touch_test
