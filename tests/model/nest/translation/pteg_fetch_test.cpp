// The page-table group requests: the demand fetches of both sides with their
// ids and port waits, and the next page's prefetch after a small page.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/parms/run_parameters.hpp"
#include "tests/model/nest/translation/call_fixture.hpp"

namespace translation_test {
namespace {

// Starts the page-table group fetches on an fx_unit and watches the request latch they write. The
// registered caller runs the method held in pending and stores its result, while fetch() steps the
// clock and empties the latch after each cycle, as the nest would. A demand request goes out
// first; after a small data page a request for the next page's group may follow, but not in the
// four-thread build. Both kinds wait for conditions kept in the core and mapper objects, which the
// tests set directly.
constexpr bool kFour = CORVANE_THREADS == 4;

struct Sent {
  std::int64_t cycle, cmd, lmqid, iid, core_id, addr;
};

// The result is stored only once the method has returned, so an empty results means that the
// demand fetch is still waiting.
kernel::Task<> fxu_caller(kernel::Ctx c) { results.push_back(co_await model::call(pending, c.object)); }
const bool registered = kernel::register_method<&fxu_caller>(kernel::type_id::fx_unit, "pteg_test_caller",
                                                              kernel::type_id::ref, 990421);

class PtegFetchTest : public CallTest {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    fxu = instance<model::fx_unit>("FXU1");
    io = model::deref<model::core>(fxu->gps);
    map = model::deref<model::mapper>(fxu->cmpl);
    // Allows the prefetch by default; the test of the waits takes the permission away.
    io->L3_prefetch_ok = 1;
    results.clear();
  }
  // Runs the demand fetch of the reference from cycle `cycle` for `cycles`
  // cycles, noting every request that stands in the latch at a cycle's end
  // (the nest takes it and clears it, as here).
  std::vector<Sent> fetch(model::MethodId id, model::ref* r, std::int64_t cycle, int cycles = 4) {
    // Brings the clock to the point where an agent injected with delay 1.0 first runs in the
    // wanted cycle.
    run_cycles(static_cast<int>(cycle - static_cast<std::int64_t>(now())));
    pending = id;
    results.clear();
    T_inject(r, fxu, &kernel::MethodOf<&fxu_caller>::entry, 1.0);
    std::vector<Sent> sent;
    for (int i = 0; i < cycles; ++i) {
      run_cycles(1);
      model::Dpf_req_tag& q = io->dpf_req;
      if (q.cmd != 0) sent.push_back({last_cycle(), q.cmd, q.lmqid, q.iid, q.core_id, q.addr});
      // Without this a request left in the latch would be noted again in each later cycle.
      q.cmd = 0;
    }
    return sent;
  }
  model::ref* data_ref(std::int64_t page_class = 0) {
    auto* r = record<model::ref>();
    r->id = 44;
    r->trace = 1;
    r->myside = 2;
    r->z = 3;
    r->xaddr_a = 0x05234678;
    r->xaddr_b = 0x9a40;
    r->page_size = page_class;
    return r;
  }
  model::fx_unit* fxu = nullptr;
  model::core* io = nullptr;
  model::mapper* map = nullptr;
};

TEST_F(PtegFetchTest, ADataWalkSendsSlotIdAndASmallPageTheNextPagesGroupAfterIt) {
  const std::vector<Sent> sent = fetch(m::fx_unit::fetch_ptegs_ref, data_ref(), 10);
  ASSERT_EQ(results, std::vector<std::int64_t>{1});
  ASSERT_EQ(sent.size(), kFour ? 1u : 2u);
  EXPECT_EQ(sent[0].cycle, 10);
  EXPECT_EQ(sent[0].cmd, 7);
  EXPECT_EQ(sent[0].lmqid, 903);
  EXPECT_EQ(sent[0].iid, 44);
  EXPECT_EQ(sent[0].core_id, 0x05234678);
  // Holds the cycle of the latest request: the demand's 10, or 11 once the prefetch has gone out.
  EXPECT_EQ(dc->dpf_pteg_req_time, kFour ? 10 : 11);
  EXPECT_EQ(map->L2pteg_req_this_cycle[1].xtime, 10);
  const std::int64_t nt = kernel::run_parameters.number_of_traces;
  EXPECT_EQ(st->DC_TRANS_GPS[nt][6][14].count, kFour ? 0 : 1);
  if (kFour) return;
  EXPECT_EQ(sent[1].cycle, 11);  // no earlier than the next cycle
  EXPECT_EQ(sent[1].cmd, 5);
  EXPECT_EQ(sent[1].lmqid, 0);
  // The next 4 KB page with the offset kept: 0x05234678 plus 0x1000.
  EXPECT_EQ(sent[1].core_id, 0x05235678);
  // Demand and prefetch stamp different ports, 1 in cycle 10 and 2 in cycle 11.
  EXPECT_EQ(map->L2pteg_req_this_cycle[2].xtime, 11);
  EXPECT_EQ(st->DC_TRANS_GPS[1][6][15].count, 1);
}

TEST_F(PtegFetchTest, LargerPagesStartNoPrefetch) {
  for (std::int64_t k : {1, 2}) {
    restart();
    // The unit and its core are looked up again, and the permission set again, because the model
    // has been restarted.
    fxu = instance<model::fx_unit>("FXU1");
    io = model::deref<model::core>(fxu->gps);
    io->L3_prefetch_ok = 1;
    EXPECT_EQ(fetch(m::fx_unit::fetch_ptegs_ref, data_ref(k), 0).size(), 1u) << k;
  }
}

TEST_F(PtegFetchTest, ABusyPortOrAHoldoffDelaysTheDemandAndNoPermissionThePrefetch) {
  // The walk first runs in cycle 5 and finds its port taken. The holdoff then keeps it waiting
  // through 7, and once that is lifted the request leaves in 8.
  map->L2pteg_req_this_cycle[1].xtime = 5;
  io->dfetch_holdoff = 1;
  io->L3_prefetch_ok = 0;
  run_until(4);
  pending = m::fx_unit::fetch_ptegs_ref;
  T_inject(data_ref(), fxu, &kernel::MethodOf<&fxu_caller>::entry, 1.0);
  run_until(7);
  EXPECT_TRUE(results.empty());
  io->dfetch_holdoff = 0;
  run_until(8);
  EXPECT_EQ(results, std::vector<std::int64_t>{1});
  EXPECT_EQ(io->dpf_req.cmd, 7);
  io->dpf_req.cmd = 0;
  run_until(30);
  EXPECT_EQ(io->dpf_req.cmd, 0);  // the prefetch waits for the nest's permission
  io->L3_prefetch_ok = 1;
  run_until(31);
  EXPECT_EQ(io->dpf_req.cmd, kFour ? 0 : 5);
}

TEST_F(PtegFetchTest, AFetchWalkSendsThreadIdFetchIdAndAddress) {
  auto* r = record<model::ref>();
  r->trace = 1;
  r->fetch_id = 66;
  r->addr = 0x00345000;
  // A medium page, and the request stays the only one in the four cycles watched.
  r->ipage_size = 1;
  const std::vector<Sent> sent = fetch(m::fx_unit::i_fetch_ptegs_ref, r, 3);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].lmqid, 801);
  EXPECT_EQ(sent[0].iid, 66);
  EXPECT_EQ(sent[0].core_id, 0x00345000);
}

}  // namespace
}  // namespace translation_test
