// The shadow-load flush, run as the sub-call of a load's pipe on FXU0: the
// load gives up its LRQ entry, its instruction or its group is flushed, and
// the load ends after the fetch unit's flush state is reset.
#include "model/common/operation.hpp"
#include "tests/model/lsu/store_pipe/store_fixture.hpp"

namespace store_test {
namespace {

constexpr bool kFour = CORVANE_THREADS == 4;

int cancels = 0;
kernel::Task<> cancel(kernel::Ctx) {
  ++cancels;
  co_return;
}
const bool cancel_in_place = model::replace_method_for_test<&cancel>(m::fx_unit::cancel_load_inst);

struct ShadowCase {
  const char* name;
  std::int64_t expand_type, expand_seq;
  std::int64_t z;  // the flush point
};

class ShadowLoadTest : public StoreTest, public testing::WithParamInterface<ShadowCase> {};

TEST_P(ShadowLoadTest, TheLoadGivesUpItsEntryAndFlushesFromItsPoint) {
  const ShadowCase& k = GetParam();
  cancels = 0;
  probe_target = m::fx_unit::flush_shadow_load_inst;
  model::inst& op = issued_to(m::fx_unit::lsu_load_inst, model::fx::Pipe::Ls);
  op.access = 1;
  op.state = 2;
  op.expand_type = k.expand_type;
  op.expand_seq = k.expand_seq;
  op.cmp_slot_match = 9;
  map->cmpl[3].iid = 496;
  l1->LRQ[6].iid = 500;
  ptr_assign(&op.cmp_slot_held, header_of(&op), &l1->LRQ[6], header_of(l1));
  run_until(kIssue);
  const std::int64_t at = kIssue;
  EXPECT_EQ(l1->LRQ[6].iid, 0);
  EXPECT_EQ(st->LOAD_STATE[2][4].count, 1);
  EXPECT_EQ(op.state, 4);
  EXPECT_EQ(st->DC[0][6].count, 1);
  EXPECT_EQ(st->POWER_FLUSH[0][2].count, 1);
  EXPECT_EQ(st->POWER_GTAG_FLUSH, 1);
  EXPECT_EQ(st->any_flush[at % 20].tstamp, at);
  EXPECT_EQ(map->flush[0].br_gtag, 40);
  EXPECT_EQ(calls[HandleFlush].z, k.z);
  EXPECT_EQ(op.cmp_slot_match, 0);
  EXPECT_EQ(calls[FlushRenames].cycle, at);
  EXPECT_EQ(calls[FlushFxIssue].cycle, at);
  EXPECT_EQ(cancels, kFour ? 1 : 0);
  EXPECT_EQ(calls[ResetFlush].count, 0);
  run_until(at + 1);
  EXPECT_EQ(calls[ResetFlush].cycle, at + 1);
  run_until(at + 6);
  EXPECT_FALSE(has_agent(&op));
}

INSTANTIATE_TEST_SUITE_P(Points, ShadowLoadTest,
                         testing::Values(ShadowCase{"the group", 0, 1, 495},
                                         ShadowCase{"the expanded instruction", 1, 3, 497}),
                         [](const auto& i) { return case_name(i.param.name); });

}  // namespace
}  // namespace store_test
