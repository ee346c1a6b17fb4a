// The slice model's stimulus driver on core 0, alone: the cycle it places each
// of its 22 requests in, as the holdoffs move them, and its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/nest/slice/slice_fixture.hpp"

namespace slice_test {
namespace {

// A request the driver placed: its cycle, slot and address.
struct Placed {
  std::int64_t cycle;
  char slot;  // 'F' the load slot, 'S' the store slot
  std::int64_t addr;
  bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << p.slot << "@" << p.cycle << " 0x" << std::hex << p.addr << std::dec;
}

constexpr std::int64_t kStoreAddrs[] = {0x11111000, 0x22222000, 0x33333000, 0x44444000,
                                        0x55555000, 0x66666000, 0x77777000};

// The sequence with the fetch at cycle `fetch`, the stores from `first` on,
// the stores from step `held` on (step 2 is the first store) moved by
// `shift` cycles.
std::vector<Placed> sequence(std::int64_t fetch, std::int64_t first, int held = 23, std::int64_t shift = 0) {
  std::vector<Placed> s{{fetch, 'F', 0x66666000}};
  for (int step = 2; step <= 22; ++step)
    s.push_back({first + step - 2 + (step >= held ? shift : 0), 'S', step <= 8 ? kStoreAddrs[step - 2] : 0x11111000});
  return s;
}

// A holdoff raised during cycles from..to (inclusive).
struct Hold {
  std::int64_t from = -1, to = -2;
  bool in(std::int64_t t) const { return t >= from && t <= to; }
};

class Driver : public SliceModelTest {
 protected:
  // Runs the driver started at cycle 0 on core 0 (no intake) to cycle 40,
  // taking each request out of its slot; `end` gets the last cycle with the
  // agent alive.
  std::vector<Placed> run(Hold fetch_hold, Hold store_hold, std::int64_t& end) {
    model::core& k = *cpu[0];
    model::L2ctrl* d = start_at(0, m::core::driver_L2ctrl, &k);
    std::vector<Placed> log;
    end = -1;
    for (std::int64_t t = 0; t <= 40; ++t) {
      k.dfetch_holdoff = fetch_hold.in(t);
      k.dstore_holdoff = store_hold.in(t);
      run_until(t);
      if (k.lsu0_req.cmd != 0) {
        EXPECT_EQ(k.lsu0_req.cmd, 3);
        EXPECT_EQ(k.lsu0_req.lmqid, 6);
        log.push_back({t, 'F', k.lsu0_req.addr});
        k.lsu0_req.cmd = 0;
      }
      if (k.store_req.cmd != 0) {
        EXPECT_EQ(k.store_req.cmd, 1);
        log.push_back({t, 'S', k.store_req.addr});
        k.store_req.cmd = 0;
      }
      if (has_agent(d)) end = t;
    }
    return log;
  }
};

TEST_F(Driver, PlacesOneStepPerCycleAsTheHoldoffsAllow) {
  struct Case {
    std::string name;
    Hold fetch_hold, store_hold;
    std::vector<Placed> placed;
  };
  const Case cases[] = {
      {"no holdoff", {}, {}, sequence(1, 2)},
      {"store holdoff in cycles 5 to 9 moves step 5 and every later one", {}, {5, 9}, sequence(1, 2, 5, 5)},
      {"store holdoff in cycles 0 to 1 leaves the fetch", {}, {0, 1}, sequence(1, 2)},
      {"fetch holdoff in cycles 0 to 3 moves the fetch", {0, 3}, {}, sequence(4, 5)},
      {"fetch holdoff from cycle 2 leaves the stores", {2, 40}, {}, sequence(1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart();
    std::int64_t end = 0;
    EXPECT_EQ(run(c.fetch_hold, c.store_hold, end), c.placed);
    EXPECT_EQ(end, c.placed.back().cycle - 1) << "the agent ends in the activation of its last store";
  }
}

TEST_F(Driver, WritesNoOtherMemberOfTheSlots) {
  model::core& k = *cpu[0];
  k.store_req.Haddr = 9;
  k.store_req.iid = 8;
  k.store_req.core_id = 1;
  k.lsu0_req.Haddr = 7;
  start_at(0, m::core::driver_L2ctrl, &k);
  run_until(2);
  EXPECT_EQ(k.lsu0_req.addr, 0x66666000);
  EXPECT_EQ(k.lsu0_req.Haddr, 7);
  EXPECT_EQ(k.store_req.addr, 0x11111000);
  EXPECT_EQ(k.store_req.Haddr, 9);
  EXPECT_EQ(k.store_req.iid, 8);
  EXPECT_EQ(k.store_req.core_id, 1);
}

}  // namespace
}  // namespace slice_test
