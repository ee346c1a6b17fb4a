// The further operations of a cracked instruction, taken from a hand-filled
// trace ring (or wrong-path ring) as the decode agent hands them over: k
// operations from the id m on, each started into the group being formed.
#include <unistd.h>

#include "tests/model/front/decode/decode_fixture.hpp"

namespace decode_test {
namespace {

using Ids = std::vector<std::int64_t>;

class CrackedExpansion : public DecodeTest {
 protected:
  // The first operation `first` (decoded by the caller) and its k - 1
  // further operations in the following ring slots.
  void crack(std::int64_t first, std::int64_t k) {
    for (std::int64_t i = 0; i < k; ++i) {
      Inst_tag r = plain(first + i, 0x2000);
      r.expand_type = 2;
      r.expand_seq = i + 1;
      r.expand_max = k;
      tr->I[(first + i) % ring::kSlots] = r;
    }
    u->k = k;
    u->m = first;
    u->assigned_next_grup = 1;  // the first operation opened the group record
    u->bb_count = 37;
  }
  Ids dispatched_ids() const {
    Ids ids;
    for (const model::inst& i : seen().dispatched) ids.push_back(i.id);
    return ids;
  }
};

struct SlotCase {
  const char* name;
  std::int64_t first, k;
  Ids ids;  // the further operations started, in order
};

TEST_F(CrackedExpansion, TakesTheFurtherOperationsFromTheFollowingRingSlots) {
  const SlotCase cases[] = {
      {"one operation", 10, 1, {}},
      {"no operation count", 10, 0, {}},
      {"two operations", 10, 2, {11}},
      {"wrapping the ring", 1998, 4, {1999, 2000, 2001}},
  };
  for (const SlotCase& k : cases) {
    SCOPED_TRACE(k.name);
    SetUp();
    crack(k.first, k.k);
    sub_call(m::ifetch_unit::correct_path_cracked_ctrl);
    EXPECT_EQ(dispatched_ids(), k.ids);
    for (const model::inst& i : seen().dispatched) EXPECT_EQ(i.gtag, 37);
    EXPECT_EQ(u->decodes_this_cycle, static_cast<std::int64_t>(k.ids.size()));
    EXPECT_EQ(map->decodes_this_cycle, static_cast<std::int64_t>(k.ids.size()));
    EXPECT_EQ(u->actual_number_in_group, static_cast<std::int64_t>(k.ids.size()));
    EXPECT_TRUE(seen().groups.empty()) << "the group record is opened once";
  }
  EXPECT_EQ(tr->I[0].gtag, 37);  // the ring records carry their group
  EXPECT_EQ(tr->I[1998].gtag, 0) << "the first operation is the caller's";
}

TEST_F(CrackedExpansion, OperationsCountTheirUnitsAndSomeJoinWithoutADecodeSlot) {
  crack(100, 6);
  Inst_tag* r = &tr->I[101];
  r[0].etype = 2LL << 28;                  // floating point
  r[1].etype = (8LL << 28) | 0x20;         // load-store, joins without a slot
  r[2].etype = 0;                          // vector
  r[2].issue_flag = 0x200000;              // joins without a slot
  r[2].spr_usage = 1;
  r[2].spr_group = 2;
  r[3].etype = 0;                          // a branch is no vector operation
  r[3].br_type = 2;
  r[3].lwarx = 5;
  r[4].lwarx = 4;                          // fixed point
  r[4].id = 0;                             // a filler counts no member of the group
  sub_call(m::ifetch_unit::correct_path_cracked_ctrl);
  EXPECT_EQ(dispatched_ids(), (Ids{101, 102, 103, 104, 0}));
  EXPECT_EQ(seen().dispatched[1].gtag, 37);
  EXPECT_EQ(u->decodes_this_cycle, 3);
  EXPECT_EQ(map->decodes_this_cycle, 3);
  EXPECT_EQ(u->actual_number_in_group, 4);
  EXPECT_EQ(u->fpus_per_grup, 1);
  EXPECT_EQ(u->lsus_per_grup, 1);
  EXPECT_EQ(u->vmxs_per_grup, 1);
  EXPECT_EQ(u->fxus_per_grup, 1);
  EXPECT_EQ(u->spr_reader_in_group[2].count, 1);
  EXPECT_EQ(u->end_group_on_stwcx, 1);
  EXPECT_EQ(u->end_group_on_lwarx, 1);
  EXPECT_EQ(u->formed_grup_this_t, pass_cycle() - 1);
}

TEST_F(CrackedExpansion, OpensTheGroupRecordAtTheFirstOperationWithoutOne) {
  crack(100, 3);
  u->assigned_next_grup = 0;
  sub_call(m::ifetch_unit::correct_path_cracked_ctrl);
  EXPECT_EQ(seen().groups, Ids{101});
  EXPECT_TRUE(seen().group_after_its_agent);
  EXPECT_EQ(u->assigned_next_grup, 1);
  EXPECT_EQ(st->decoder[0].formed_grup_time, pass_cycle() - 1);
}

TEST_F(CrackedExpansion, RegisterReadsAreCountedPerOperationButNotInTheFourThreadBuild) {
  crack(100, 2);
  tr->I[101].reg_read_A = 3;
  tr->I[101].reg_read_B = 4;
  tr->I[101].reg_read_C = 105;
  sub_call(m::ifetch_unit::correct_path_cracked_ctrl);
  EXPECT_EQ(u->reg_read_total, CORVANE_THREADS == 4 ? 0 : 3);
}

TEST_F(CrackedExpansion, FusionLogsTheTargetsOfTheFurtherOperations) {
  if (CORVANE_THREADS == 4) GTEST_SKIP() << "no fusion";
  for (const std::int64_t fuse : {0, 1}) {
    SCOPED_TRACE(fuse);
    SetUp();
    fill_writers(0);
    map->fuse_any = fuse;
    crack(500, 2);
    tr->I[501].reg_write_A = 7;
    sub_call(m::ifetch_unit::correct_path_cracked_ctrl);
    EXPECT_EQ(map->regs_written[0][0].iid, fuse != 0 ? 501 : 100);  // 100: the free entry's own
  }
}

// Wrong-path operations: in the wrong-path ring, numbered on from m.
class WrongPathCracked : public CrackedExpansion {
 protected:
  static constexpr std::int64_t kFirst = 800000500;
  void wrong_crack(std::int64_t mode) {
    st->send_wg_inst2 = mode;
    crack(500, 3);  // the trace records the wrong path replays
    for (std::int64_t i = 0; i < 3; ++i) {
      Inst_tag r = tr->I[500 + i];
      r.id = 900000000 + i;  // whatever the wrong-path ring held before
      r.iaddr = 0x3000;
      tr->Iw[500 + i] = r;
    }
    u->m = kFirst;
  }
};

TEST_F(WrongPathCracked, ReplayedTraceRecordsAreCopiedIntoTheWrongPathRing) {
  wrong_crack(2);
  tr->I[501].reg_read_A = 9;
  sub_call(m::ifetch_unit::wrong_path_cracked_ctrl);
  EXPECT_EQ(dispatched_ids(), (Ids{kFirst + 1, kFirst + 2}));
  for (std::int64_t i = 1; i < 3; ++i) {
    EXPECT_EQ(tr->Iw[500 + i].id, kFirst + i);
    EXPECT_EQ(tr->Iw[500 + i].iaddr, 0x2000) << "a copy of the trace record";
    EXPECT_EQ(tr->Iw[500 + i].gtag, 37);
    EXPECT_EQ(tr->I[500 + i].id, 500 + i) << "the trace ring is not written";
    EXPECT_EQ(tr->I[500 + i].gtag, 0);
  }
  EXPECT_EQ(seen().dispatched[0].reg_read_A, 9);
  EXPECT_EQ(u->decodes_this_cycle, 2);
  EXPECT_EQ(u->fxus_per_grup, 0) << "wrong-path members count no units";
}

TEST_F(WrongPathCracked, WrongPathRecordsAreTakenFromTheirOwnRing) {
  for (const std::int64_t mode : {1, 3}) {
    SCOPED_TRACE(mode);
    SetUp();
    wrong_crack(mode);
    sub_call(m::ifetch_unit::wrong_path_cracked_ctrl);
    EXPECT_EQ(dispatched_ids(), (Ids{kFirst + 1, kFirst + 2}));
    EXPECT_EQ(seen().dispatched[0].iaddr, 0x3000);
    EXPECT_EQ(u->actual_number_in_group, 2);
  }
}

TEST_F(WrongPathCracked, AModeOtherThanOneToThreeIsARuntimeError) {
  for (const std::int64_t mode : {0, 4}) {
    SCOPED_TRACE(mode);
    SetUp();
    wrong_crack(mode);
    EXPECT_EXIT(
        {
          dup2(2, 1);
          sub_call(m::ifetch_unit::wrong_path_cracked_ctrl);
        },
        testing::ExitedWithCode(1), "RUNTIME_CODE_ERROR\\) code 15");
  }
}

}  // namespace
}  // namespace decode_test
