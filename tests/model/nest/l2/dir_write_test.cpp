// The directory write of an operation started in the L2 arrays: queued in
// directory queue 8, its machine marked as waiting for it.
#include <cstdint>

#include "tests/model/nest/nest_fixture.hpp"

namespace nest_test {
namespace {

class DirWrite : public NestTest {
 protected:
  void operation(std::int64_t cmd, std::int64_t id) {
    g->L2_cac_test[0] = {};
    g->L2_cac_test[0].cmd = cmd;
    g->L2_cac_test[0].request_id = id;
    g->L2_cac_test[0].addr = 0x3080;
    g->L2_cac_test[0].ready_time = 7;
  }
  model::Request_tag& machine(int x, std::int64_t cmd, std::int64_t id) {
    model::Request_tag& m = g->L2_slice[0].rc[x];
    m.cmd = cmd;
    m.request_id = id;
    m.state = 2;
    m.location = 3;
    return m;
  }
  std::int64_t write(std::int64_t t) { return call_at(t, m::put_on_dir_write_q_gpsctrlx); }
};

TEST_F(DirWrite, TheWriteIsQueuedFourCyclesAheadAndItsMachineWaitsForIt) {
  model::L2_dir_queue_tag& writes = g->L2_dir_queue[8];
  writes.request_num = 1;
  writes.request[0].cmd = 6;
  const model::Request_tag& other = machine(2, 3, 55);  // another command of the request
  const model::Request_tag& mine = machine(9, 6, 55);
  operation(6, 55);
  EXPECT_EQ(write(100), 1);
  ASSERT_EQ(writes.request_num, 2);
  EXPECT_EQ(writes.request[1].request_id, 55);
  EXPECT_EQ(writes.request[1].addr, 0x3080);
  EXPECT_EQ(writes.request[1].ready_time, 104);
  EXPECT_EQ(context().k, 1);
  EXPECT_EQ(mine.state, 5);
  EXPECT_EQ(mine.location, 0);
  EXPECT_EQ(other.state, 2);
  EXPECT_EQ(other.location, 3);

  operation(4, 56);  // no machine serves it: queued all the same
  write(102);
  EXPECT_EQ(writes.request_num, 3);
  EXPECT_EQ(writes.request[2].ready_time, 106);
}

TEST_F(DirWrite, AFullQueueStopsTheRunNamingIt) {
  g->L2_dir_queue[8].request_num = 70;
  operation(6, 57);
  EXPECT_EXIT(write(100), testing::ExitedWithCode(1),
              " L2 directory queue L2_transit_queue_wr is full: no room for id 57 t 100.000000 ");
}

}  // namespace
}  // namespace nest_test
