// A flush request's reason lands as reason + 120 in the thread's next older
// completion-table entry, else in the entry of its last completed group, else
// in that of the group completing now, else nowhere.
#include <cstring>
#include <vector>

#include "tests/model/mapper/flush/flush_fixture.hpp"

namespace flush_test {
namespace {

class FlushReasonTest : public FlushTest {
 protected:
  // The flushing operation of thread 0 in entry 3 (first id 500).
  model::inst& flusher(std::int64_t reason) {
    gct(3, 0, 500);
    model::inst& op = op_running(m::mapper::pass_reason_down_inst);
    op.cmpl_index = 3;
    op.cmp_slot_match = reason;
    return op;
  }
  std::int64_t code(int e) const { return map->cmpl[e].stall_reason[4].flushed; }
};

TEST_F(FlushReasonTest, TheReasonGoesToTheNextOlderEntryOfTheThread) {
  gct(5, 0, 400);
  gct(7, 0, 450);
  gct(9, 0, 450);  // equal first ids: the higher index
  gct(11, 1, 480);  // another thread's
  gct(12, 0, 490).valid = 0;
  gct(13, 0, 600);  // younger
  flusher(8);
  run_cycles(1);
  EXPECT_EQ(code(9), 128);
  for (int e : {3, 5, 7, 11, 12, 13}) EXPECT_EQ(code(e), 0) << e;
}

TEST_F(FlushReasonTest, WithoutAnOlderEntryTheLastCompletedOrTheCompletingGroupTakesIt) {
  struct Case {
    const char* name;
    std::int64_t reason, cmpl_gtag, cur_gtag;
    int entry;  // -1: nowhere
  };
  const Case cases[] = {
      {"last completed group", 0, 77, 88, 2},
      {"completing group", 1, 66, 88, 4},
      {"neither", 8, 66, 99, -1},
      {"tag 0 names no group", 8, 0, 0, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    for (model::Cmpl_tag& g : map->cmpl) g.stall_reason[4].flushed = 0;
    map->cmpl[1].sub_gid[3].gid = 88;  // an earlier holder of the completing tag
    map->cmpl[2].sub_gid[3].gid = 77;
    map->cmpl[4].sub_gid[9].gid = 88;
    map->complete[0].cmpl_gtag = k.cmpl_gtag;
    map->complete[0].cur_gtag = k.cur_gtag;
    flusher(k.reason);
    run_cycles(1);
    for (int e = 0; e < model::kGctEntries; ++e)
      EXPECT_EQ(code(e), e == k.entry ? k.reason + 120 : 0) << e;
  }
}

TEST_F(FlushReasonTest, AnOperationWithoutEntryHasNoOlderGroupOfItsOwn) {
  gct(5, 0, 400);
  map->cmpl[2].sub_gid[0].gid = 77;
  map->complete[0].cmpl_gtag = 77;
  flusher(2).cmpl_index = model::kNoGctEntry;
  run_cycles(1);
  EXPECT_EQ(code(2), 122);
  EXPECT_EQ(code(5), 0);
}

TEST_F(FlushReasonTest, PassingUpStartsFromTheCallersLimit) {
  gct(5, 0, 400);
  gct(6, 0, 300);
  model::inst& op = op_running(m::mapper::pass_reason_up_inst);
  op.x = 350;
  op.cmp_slot_match = 6;
  run_cycles(1);
  EXPECT_EQ(code(6), 126);
  EXPECT_EQ(code(5), 0);
}

}  // namespace
}  // namespace flush_test
