// The walk's timeline into the real ERAT update on a hand-built core: the
// second level misses in cycle s, the TLB hit jumps in s + 12, the update
// posts its wake time s + 14 and writes the ERAT in s + 16.
#include <gtest/gtest.h>

#include "tests/model/nest/translation/call_fixture.hpp"

namespace translation_test {
namespace {

class TlbWalkUpdateTest : public CallTest {};

TEST_F(TlbWalkUpdateTest, AHitPostsItsWakeTimeTwoCyclesAfterTheJumpAndWritesTwoLater) {
  for (auto& e : dc->emq) e = {};
  start<model::ref>(m::L1Dcache::tlb_lookup_scheduler_ref, dc);
  model::Emq_tag& e = dc->emq[0];
  e.iid = 5;
  auto* r = start<model::ref>(m::L1Dcache::tlb_lookup_new_ref, dc);
  r->id = 5;
  r->access = 1;
  r->xaddr_a = r->addr = 0x05234678;
  r->xaddr_b = 0x9a40;
  r->xaddr_c = 0x77;
  ptr_assign(&r->emq_held, header_of(r), &e, header_of(dc));
  const auto s = static_cast<std::int64_t>(now());
  run_until(s + 13);
  EXPECT_EQ(st->emq_suspend_busy[0][(s + 14) & 15].wake_time, s + 14);
  run_until(s + 16);
  EXPECT_EQ(dc->erat_directory_update_time[0].xtime, s + 16);
  run_until(s + 20);
  bool written = false;
  for (const model::Erat_dir_tag& d : dc->erat_dir[0][0]) written |= d.tstamp != 0 && d.tag == 0x5234;
  EXPECT_TRUE(written);
  EXPECT_EQ(dc->emq[0].iid, 0);
}

}  // namespace
}  // namespace translation_test
