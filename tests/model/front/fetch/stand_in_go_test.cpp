// The fetch of one group with a stand-in in the go check's place that grants
// the slot and takes no addresses: the fetch takes the group's id and
// translation itself, as the built check would have taken them.
#include "tests/model/front/fetch/fetch_fixture.hpp"

namespace fetch_test {
namespace {

int checks = 0;
void grant(kernel::Ctx) { ++checks; }
const bool replaced = model::replace_method_for_test<&grant>(m::ifetch_unit::check_ifu_go_ctrl);

TEST_F(FetchTest, AFetchAfterAStandInCheckTakesTheAddressesItself) {
  checks = 0;
  ifu->fetch_state = 0;
  tr->head_count = 40;
  tr->I[40].iaddr = 0x100c;
  tr->I[40].raddr_a = 0x45000;
  tr->I[40].raddr_b = 7;
  Group& g = current_at(3, 0x100c);
  start_fetch();
  run_until(kStart);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(g.used, 1);
  EXPECT_EQ(g.fetch_iid, 40);
  EXPECT_EQ(g.r_fetch_addr_a, 0x45000);
  EXPECT_EQ(g.r_fetch_addr_b, 7);
  EXPECT_EQ(g.wg, 0);
}

}  // namespace
}  // namespace fetch_test
