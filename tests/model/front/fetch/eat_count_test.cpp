// The EAT count kept between walks: at every cycle it is the count a walk of
// the table gives, whether the count changes by an entry's acquire or release
// time alone, by a write its writer reports, or by another unit of the thread.
#include "model/front/fetch/eat.hpp"
#include "tests/fixture/model_unit.hpp"

namespace {

using model::fetch::eat_entries_in_use;
using model::fetch::EatCount;

using EatCountTest = fixture::ModelUnitTest;

TEST_F(EatCountTest, TheKeptCountIsTheWalksAtEveryCycle) {
  const model::ifetch_unit& ifu = *instance<model::ifetch_unit>("IFU");
  model::Thread_complete_tag table{};
  // Written before the first look: no report needed.
  table.eat[0] = {.iid = 5, .iid_op = 5, .acq_t = 2};             // held
  table.eat[1] = {.iid = 0, .iid_op = 6, .acq_t = 3, .rel_t = 12};  // released, counted before cycle 12
  table.eat[2] = {.iid = 8, .iid_op = 8, .acq_t = 14};            // acquired at cycle 14
  const struct {
    const char* write;
    void (*apply)(model::Thread_complete_tag&);  // a write its writer reports, or none
    std::int64_t now, count;
  } steps[] = {
      {"nothing", nullptr, 10, 2},
      {"nothing, the release's last counted cycle", nullptr, 11, 2},
      {"nothing, the cycle the entry is free at", nullptr, 12, 1},
      {"nothing, the acquire's cycle", nullptr, 14, 2},
      {"a take", [](model::Thread_complete_tag& t) { t.eat[3] = {.iid = 9, .iid_op = 9, .acq_t = 15}; }, 15, 3},
      {"a completion's release",
       [](model::Thread_complete_tag& t) {
         t.eat[0].iid = 0;
         t.eat[0].rel_t = 25;
       },
       16, 3},
      // The EAT update counts the entries it releases itself.
      {"a flush's release at the cycle",
       [](model::Thread_complete_tag& t) {
         t.eat[3].iid = 0;
         t.eat[3].rel_t = 17;
       },
       17, 2},
      {"nothing, past the flush's release", nullptr, 18, 2},
      {"nothing, the completion's release's last counted cycle", nullptr, 24, 2},
      {"nothing, the cycle the completion's release is free at", nullptr, 25, 1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.write);
    if (s.apply != nullptr) {
      s.apply(table);
      EatCount::wrote(ifu.trace_if);
    }
    EXPECT_EQ(EatCount::in_use(ifu, table, s.now), s.count);
    EXPECT_EQ(eat_entries_in_use(table, s.now), s.count);
  }
}

TEST_F(EatCountTest, AReportedWriteAndAnotherUnitOfTheThreadAreCountedAgain) {
  const model::ifetch_unit& ifu = *instance<model::ifetch_unit>("IFU");
  model::Thread_complete_tag table{};
  table.eat[0] = {.iid = 5, .iid_op = 5, .acq_t = 2};
  EXPECT_EQ(EatCount::in_use(ifu, table, 10), 1);
  table.eat[1] = {.iid = 6, .iid_op = 6, .acq_t = 10};
  EatCount::wrote(ifu.trace_if);
  EXPECT_EQ(EatCount::in_use(ifu, table, 11), 2);
  // A second unit of the same thread, on a table of its own.
  auto* other = kept_record<model::ifetch_unit>();
  other->trace_if = ifu.trace_if;
  model::Thread_complete_tag other_table{};
  other_table.eat[0] = {.iid = 7, .iid_op = 7, .acq_t = 1};
  EXPECT_EQ(EatCount::in_use(*other, other_table, 12), 1);
  table.eat[2] = {.iid = 8, .iid_op = 8, .acq_t = 12};  // not the known unit's: no report needed
  EXPECT_EQ(EatCount::in_use(ifu, table, 13), 3);
}

}  // namespace
