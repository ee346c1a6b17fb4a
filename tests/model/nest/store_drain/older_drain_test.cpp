// The older drain, which the store pipe no longer reaches: one store a cycle
// into the core record's single store slot, a doubleword at a time, and the
// hand-over of syncs and store-conditionals to their pipes.
#include <cstdint>
#include <functional>

#include "tests/model/nest/store_drain/drain_fixture.hpp"

namespace drain_test {
namespace {

// These tests start the older drain by hand: the operation enters store_data_to_L1_inst in the
// cycle given, past the data path and the core store queue, so the cycles of a case count from
// that start, base + 20.
class OlderDrain : public DrainTest {
 protected:
  // The store starts its older drain in cycle `cycle`.
  void drain_at(std::int64_t cycle, model::inst* op) {
    reach(cycle);
    T_inject(op, dc, model::method_fn(m::L1Dcache::store_data_to_L1_inst), 1.0);
  }
};

// A hold costs one cycle and leaves the slot empty; the pieces then go out one cycle apart. Eight
// bytes from 0x1004 cross 0x1008, giving 0x1004 to 0x1007 in base + 21 and 0x1008 to 0x100b in
// base + 22.
TEST_F(OlderDrain, OneStoreACycleIntoTheStoreSlotADoublewordAtATime) {
  const struct {
    const char* name;
    std::function<void(std::int64_t)> hold;  // for the store's first cycle, none for 0
    std::int64_t row;
  } cases[] = {
      {"another store drains first", [this](std::int64_t t) { dc->store_busy = t; }, 60},
      {"the L1 writes a line back", [this](std::int64_t t) { dc->write_back_busy = t != 0 ? 1 : 0; }, 61},
      {"the nest holds stores", [this](std::int64_t t) { io->dstore_holdoff = t != 0 ? 1 : 0; }, 62},
  };
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    model::inst* op = store(1600 + base, 0x1004);  // two doublewords
    model::LMQ_tag& load = dc->LMQ[2];
    // A load miss in the store's line; it has to be marked as invalidated with the first piece.
    load = {.using_ = 1, .load_count = 1, .miss_addr = 0x1000};
    const auto held = st->rej[k.row].count, pieces = st->DC[3][2].count, finals = st->DC[3][1].count;
    k.hold(base + 20);
    drain_at(base + 20, op);
    run_until(base + 20);
    EXPECT_EQ(st->rej[k.row].count - held, 1);
    EXPECT_EQ(io->store_req.cmd, 0);
    k.hold(0);
    run_until(base + 21);
    EXPECT_EQ(io->store_req.cmd, 1);
    EXPECT_EQ(io->store_req.addr, 0x1004);
    EXPECT_EQ(io->store_req.iid, op->id);
    EXPECT_EQ(load.store_invalidate, 1);
    run_until(base + 22);
    EXPECT_EQ(io->store_req.addr, 0x1008) << "the second doubleword";
    EXPECT_EQ(st->DC[3][2].count - pieces, 1);
    run_until(base + 23);
    EXPECT_EQ(dc->SRQ[5].iid, 0);
    run_until(base + 26);
    EXPECT_FALSE(has_agent(op));
    EXPECT_EQ(st->DC[3][1].count - finals, 1);
    // The slot keeps the last request until this reset, and the next case expects cmd 0 while its
    // store is held.
    io->store_req = {};
    base += 20;
  }
}

TEST_F(OlderDrain, SyncsAndStoreConditionalsLeaveForTheirPipesWithTheRunsDelays) {
  const struct {
    const char* name;
    std::int64_t etype, stwcx, sync_delay, stwcx_delay, slot_cmd;
    Callee pipe;
  } cases[] = {
      {"a sync", 0x20000, 0, 0, 0, 1001, SyncPipe},
      {"a sync with a fixed delay", 0x20000, 0, 6, 0, 0, SyncPipe},
      {"a store-conditional", 0x20, 1, 0, 0, 1002, StwcxPipe},
      {"a store-conditional with a fixed delay", 0x20, 1, 0, 3, 0, StwcxPipe},
  };
  std::int64_t base = 0;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    for (auto& r : reached) r.clear();
    io->store_req.cmd = 0;
    // Starting from ready makes a send visible as the fall to 0.
    io->gps_ready_for_store = 1;
    st->sync_completion_delay = k.sync_delay;
    st->stwcx_completion_delay = k.stwcx_delay;
    model::inst* op = store(1700 + base, 0x1000);
    op->etype = k.etype;
    op->store_agen_for_stwcx = k.stwcx;
    drain_at(base + 20, op);
    run_until(base + 21);
    ASSERT_EQ(reached[k.pipe].size(), 1u);
    EXPECT_EQ(reached[k.pipe][0].cycle, base + 20);
    // The pipe is reached in the drain cycle with or without a fixed delay, and gets the delay as
    // x. A fixed delay keeps the operation out of the slot, so cmd stays 0 and the ready flag
    // stays 1.
    EXPECT_EQ(reached[k.pipe][0].op.x, k.pipe == SyncPipe ? k.sync_delay : k.stwcx_delay);
    EXPECT_EQ(io->store_req.cmd, k.slot_cmd);
    EXPECT_EQ(io->gps_ready_for_store, k.slot_cmd != 0 ? 0 : 1);
    base += 10;
  }
}

}  // namespace
}  // namespace drain_test
