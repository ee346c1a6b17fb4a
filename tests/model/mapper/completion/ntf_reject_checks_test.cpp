// The next-to-finish reject checks: which op counts, the records per thread
// and how each restarts, and the stop when the completing group has no
// unfinished member.
#include <cstdint>

#include "model/common/operation.hpp"
#include "model/inventory/steps.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

namespace m = model::methods;

constexpr int kEntry = 3;
constexpr std::int64_t kNextGroup = 77;

// Runs the two reject checks on hand-built ops against one GCT entry. A check matches the thread's
// cur_gtag with a group tag of the op's entry, takes the smallest nonzero done among the members
// as the next to finish, leaves its slot in w, and counts the reject only if the op has that id.
class NtfRejectChecks : public fixture::ModelUnitTest {
 protected:
  void SetUp() override {
    ModelUnitTest::SetUp();
    map = instance<model::mapper>("MAP");
    // Thread 0 completes group 77 next, merged into entry 3 as its third
    // group; its members 500 and 502 are unfinished.
    map->complete[0].cur_gtag = kNextGroup;
    model::Cmpl_tag& e = map->cmpl[kEntry];
    // Index 2 makes the match depend on looking past the entry's first group.
    e.sub_gid[2].gid = kNextGroup;
    e.finished[1].done = 502;
    // Id 500 sits in slots 4 and 6 to pin the tie: the later slot, 6, wins. The 0 in slot 9 marks
    // no unfinished member and must not win as the smallest id.
    e.finished[4].done = 500;
    e.finished[6].done = 500;
    e.finished[9].done = 0;
  }

  // Runs the check on a rejected op of thread 0 in entry 3; returns its record.
  model::inst& reject(model::MethodId check, std::int64_t id, std::int64_t entry = kEntry) {
    model::inst& op = *start<model::inst>(check, map);
    // The extra reference keeps the record readable after its agent ends, since callers look at w
    // afterwards.
    ++header_of(&op)->refcount;
    op.id = id;
    op.cmpl_index = entry;
    op.retry_issue = 3;
    // A value no slot has: it survives when the check stops before its member search.
    op.w = -1;
    run_cycles(1);
    return op;
  }

  model::mapper* map = nullptr;
};

TEST_F(NtfRejectChecks, TheNextToFinishOpCountsItsRejectsInItsThreadsRecordOnly) {
  for (const bool lrq : {false, true}) {
    restart();
    model::Last_ntf_reject_tag& r = lrq ? map->last_ntf_lrq_reject[0] : map->last_ntf_rtag_reject[0];
    for (std::int64_t n = 1; n <= 3; ++n) {
      const model::inst& op = reject(lrq ? m::mapper::check_lrq_ntf_flush_inst : m::mapper::check_ntf_rtag_inst, 500);
      EXPECT_EQ(op.w, 6) << "the later slot of the oldest id";
      EXPECT_EQ(r.iid, 500);
      EXPECT_EQ(r.count, n);
    }
    EXPECT_EQ(map->last_ntf_rtag_reject[1].count + map->last_ntf_lrq_reject[1].count, 0);
  }
}

TEST_F(NtfRejectChecks, OnlyTheOldestUnfinishedMemberOfTheCompletingGroupCounts) {
  struct Case {
    const char* name;
    std::int64_t cur_gtag, group_tag, id;
    std::int64_t w;  // what the check leaves in w
    std::int64_t entry = kEntry;
  };
  // The value of w tells how far a check got. Op 502 leaves 6, the slot of 500, so the search ran
  // and only the id comparison failed; the -1 rows never reached the search.
  const Case cases[] = {
      {"a younger member", kNextGroup, kNextGroup, 502, 6},
      {"another group completes next", kNextGroup + 1, kNextGroup, 500, -1},
      {"a tag of 0 never matches", 0, 0, 500, -1},
      {"no completion-table entry", kNextGroup, kNextGroup, 500, -1, model::kNoGctEntry},
  };
  for (const Case& k : cases) {
    restart();
    map->complete[0].cur_gtag = k.cur_gtag;
    map->cmpl[kEntry].sub_gid[2].gid = k.group_tag;
    for (auto check : {m::mapper::check_ntf_rtag_inst, m::mapper::check_lrq_ntf_flush_inst})
      EXPECT_EQ(reject(check, k.id, k.entry).w, k.w) << k.name;
    EXPECT_EQ(map->last_ntf_rtag_reject[0].count, 0) << k.name;
    EXPECT_EQ(map->last_ntf_lrq_reject[0].count, 0) << k.name;
  }
}

// The tag record restarts for a different id, here 600 to 500. The LRQ record restarts only for a
// larger id: 500 leaves 600 with its count of 4, but replaces 499 and counts from 1.
TEST_F(NtfRejectChecks, ANewNextToFinishOpRestartsTheTagRecordAndTheLrqRecordOnlyWhenYounger) {
  map->last_ntf_rtag_reject[0] = {.iid = 600, .count = 4};
  map->last_ntf_lrq_reject[0] = {.iid = 600, .count = 4};
  reject(m::mapper::check_ntf_rtag_inst, 500);
  reject(m::mapper::check_lrq_ntf_flush_inst, 500);
  EXPECT_EQ(map->last_ntf_rtag_reject[0].iid, 500);
  EXPECT_EQ(map->last_ntf_rtag_reject[0].count, 1);
  EXPECT_EQ(map->last_ntf_lrq_reject[0].iid, 600) << "an older op leaves it";
  EXPECT_EQ(map->last_ntf_lrq_reject[0].count, 4);
  map->last_ntf_lrq_reject[0] = {.iid = 499, .count = 4};
  reject(m::mapper::check_lrq_ntf_flush_inst, 500);
  EXPECT_EQ(map->last_ntf_lrq_reject[0].iid, 500);
  EXPECT_EQ(map->last_ntf_lrq_reject[0].count, 1);
}

TEST_F(NtfRejectChecks, TheLrqCheckWritesItsRecordAfterTheUpdate) {
  model::stat_& st = *instance<model::stat_>("OUT");
  st.ltag_debug = 1;
  st.scroll_begin2 = 0;
  st.scroll_end2 = 100;
  testing::internal::CaptureStderr();
  reject(m::mapper::check_lrq_ntf_flush_inst, 500);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "I AM NTF LRQ REJECT - id 500 trace 0 retry_issue 3 ntf iid is 500 count 1 at 0.000000\n");
}

TEST_F(NtfRejectChecks, ACompletingGroupWithoutAnUnfinishedMemberEndsTheRun) {
  // The group tag still matches, so the search starts and finds nobody. Each EXPECT_EXIT runs its
  // check in a child process, which lets the second one follow the first.
  for (model::Finished_tag& f : map->cmpl[kEntry].finished) f.done = 0;
  EXPECT_EXIT(reject(m::mapper::check_ntf_rtag_inst, 500), testing::ExitedWithCode(1),
              "NO CMPL.FINSHED\\? irtag - id 500 trace 0 retry_issue 3 at 0.000000\n");
  EXPECT_EXIT(reject(m::mapper::check_lrq_ntf_flush_inst, 500), testing::ExitedWithCode(1),
              "NO CMPL.FINSHED\\? lrq - id 500 trace 0 retry_issue 3 at 0.000000\n");
}

}  // namespace
