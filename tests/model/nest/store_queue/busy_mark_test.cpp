// The busy-store mark the nest driver keeps from its start: the store queue's
// writers (a new group, a member joining it, a drop and a sync's finish) keep
// it what a walk of the queue finds.
#include <bit>

#include "model/nest/l15/store_groups.hpp"
#include "tests/model/nest/store_queue/store_queue_fixture.hpp"

namespace nest_test {
namespace {

constexpr auto kDrop = m::drop_L1_5_store_q_at_complete_gpsctrlx;

class BusyMark : public StoreQueueTest {
 protected:
  // The entries with a command, bit k for entry k.
  std::uint32_t walked() const {
    std::uint32_t busy = 0;
    for (int k = 0; k < kStoreQueue; ++k)
      if (g->L1_5_store_q[k].cmd != 0) busy |= std::uint32_t{1} << k;
    return busy;
  }
  std::uint32_t marked() const { return model::l15::busy_store_entries(*g); }
};

TEST_F(BusyMark, EveryWriterOfACommandKeepsTheMarkWhatAWalkFinds) {
  model::l15::keep_busy_store_entries(*g);
  ASSERT_EQ(marked(), 0u);
  arrive(10, {});                   // a new group
  arrive(11, {.addr = 0x1040});     // a member of it, the line's other half
  arrive(12, {.addr = 0x3000});     // a second group
  arrive(13, {.cmd = 7, .addr = 0x5000});  // a sync
  ASSERT_EQ(std::popcount(walked()), 4);
  EXPECT_EQ(marked(), walked());

  // The first group leaves: its line is dropped a cycle after command 14.
  const int first = entry_at(0x1000);
  ASSERT_GE(first, 0);
  const std::int64_t group = entry(first).request_id;
  entry(first).get_rc = 1;  // dispatched
  start_at(20, kDrop, [group](gpsctrlx& d) {
    d.g = 14;
    d.h = 0;
    d.o = group;
  });
  run_through(21);
  ASSERT_EQ(std::popcount(walked()), 2);
  EXPECT_EQ(marked(), walked());

  // The sync finishes at its second look, past its finish delay.
  const int sync = entry_at(0x5000);
  ASSERT_GE(sync, 0);
  entry(sync).ready_time = 0;
  for (const Cycle t : {30, 40}) run_at(t, {m::sync_finish_gpsctrlx}, [this, sync] { words().x = sync; });
  ASSERT_EQ(entry(sync).cmd, 0);
  EXPECT_EQ(marked(), walked());
  EXPECT_EQ(std::popcount(marked()), 1);
}

}  // namespace
}  // namespace nest_test
