// The L1.5 directory touches of L1 hits: the presence check of an
// instruction's line and the recently-used update of the way an L1 data or
// instruction hit finds, with a finite and an infinite L1.5.
#include "model/nest/l15/l15.hpp"
#include "tests/model/nest/l15/record_caller.hpp"

namespace nest_test {
namespace {

constexpr std::int64_t kLine = 0x00045600;
constexpr int kSet = (kLine >> 7) & (model::l15::kSets - 1);

class HitUpdates : public RecordCallTest {
 protected:
  void hold(int way, std::int64_t addr, std::int64_t haddr) {
    model::L1_5_dir_tag& e = g->L1_5_dir[kSet][way];
    e.valid = 1;
    e.addrx = addr;
    e.Haddrx = haddr;
  }
};

TEST_F(HitUpdates, TheFirstWayHoldingTheLineAnswersAndIsMarkedUsedOnItsSide) {
  hold(2, kLine + 0x40000, 1);  // same set, another line
  hold(5, kLine + 0x20, 1);     // the line, another sector
  hold(6, kLine, 1);
  const struct {
    std::int64_t addr, haddr;
    bool infinite;
    std::int64_t way, side;
  } cases[] = {{kLine, 1, false, 5, 0}, {kLine + 0x40000, 1, false, 2, 1}, {kLine, 2, false, -1, -1},
               {kLine + 0x80, 1, false, -1, -1}, {kLine, 2, true, 0, 1}};
  std::int64_t t = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.addr << " high " << c.haddr << (c.infinite ? " infinite" : ""));
    out->inf_L1_5 = c.infinite ? 1 : 0;
    for (auto& way : g->L1_5_dir[kSet]) way.tstamp = 0;
    g->L1_5_lru[kSet].side = -1;

    auto* op = kept_record<model::inst>();
    op->addr = c.addr;
    op->addr_b = c.haddr;
    EXPECT_EQ(call_with(++t, m::check_L1_5_dir_inst, op), c.way >= 0 ? 1 : 0);
    EXPECT_EQ(g->L1_5_lru[kSet].side, -1) << "the check touches nothing";

    call_with(++t, m::L1D_hit_update_L1_5_inst, op);
    EXPECT_EQ(op->u, c.way);
    EXPECT_EQ(g->L1_5_lru[kSet].side, c.side);
    if (c.way >= 0) EXPECT_EQ(g->L1_5_dir[kSet][c.way].tstamp, t);

    auto* fetch = kept_record<model::ref>();
    fetch->r_addr_a = c.addr;
    fetch->r_addr_b = c.haddr;
    g->L1_5_lru[kSet].side = -1;
    call_with(++t, m::L1I_hit_update_L1_5_ref, fetch);
    EXPECT_EQ(fetch->u, c.way);
    EXPECT_EQ(g->L1_5_lru[kSet].side, c.side);
    if (c.way >= 0) EXPECT_EQ(g->L1_5_dir[kSet][c.way].tstamp, t);
  }
}

}  // namespace
}  // namespace nest_test
