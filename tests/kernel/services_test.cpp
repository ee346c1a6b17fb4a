// Callback lists, random parameter codes and time-stamped variables.
#include "kernel/datatime.hpp"
#include "kernel/parm_replace.hpp"
#include "tests/kernel/kernel_fixture.hpp"

namespace kernel_test {
namespace {

using ServicesTest = KernelTest;

TEST_F(ServicesTest, RuntimeErrorHandlersRunNewestFirst) {
  // Static, because a lambda turned into a plain function pointer cannot capture; cleared, because
  // it outlives a repeated run of the test.
  static std::vector<int> order;
  order.clear();
  T_add_runtime_callback(kCbCodeRuntimeError, +[](void*, std::int32_t, std::int32_t) { order.push_back(1); }, nullptr);
  T_add_runtime_callback(kCbCodeRuntimeError, +[](void*, std::int32_t, std::int32_t) { order.push_back(2); }, nullptr);
  cb_code_runtime_error(6, 0);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  EXPECT_EQ(reports, (Reports{{6, 0}}));  // the fixture's handler, registered first, runs last
}

TEST_F(ServicesTest, BadListsAndNullHandlersAreRefused) {
  // A refused registration returns 0 and an accepted one 1. List 15 is the last one accepted.
  EXPECT_EQ(T_add_runtime_callback(16, &record, nullptr), 0);
  EXPECT_EQ(T_add_runtime_callback(-1, &record, nullptr), 0);
  EXPECT_EQ(T_add_runtime_callback(3, static_cast<RuntimeCallback>(nullptr), nullptr), 0);
  EXPECT_EQ(T_add_runtime_callback(15, &record, nullptr), 1);
}

TEST_F(ServicesTest, StructureDispatchersPassTheUserPart) {
  static void* seen;
  Header* h = make(4);
  T_add_runtime_callback(kCbCreateStructure, +[](void*, void* user) { seen = user; }, nullptr);
  cb_create_structure(h);
  // The dispatcher is given the header, but the handler receives the address of the user part.
  EXPECT_EQ(seen, user_part(h));
}

TEST_F(ServicesTest, RandomParameterCodes) {
  struct Case {
    std::int64_t value;
    int replaced;
    std::int64_t result;
  };
  for (const Case& c : {Case{57, 0, 57}, Case{39, 0, 39}, Case{95, 0, 95}, Case{67, 0, 67}, Case{89, 0, 89},
                        Case{43, 1, 1}, Case{41, 1, 0}, Case{73, 1, 1}, Case{81, 1, 0}}) {
    // Three draws show that these results are fixed, unlike those of the second loop, which may be
    // 0 or 1. The code is set anew each time because a replacement overwrites it in place.
    for (int draw = 0; draw < 3; ++draw) {
      std::int64_t v = c.value;
      EXPECT_EQ(T_parm_replace(&v), c.replaced) << c.value;
      EXPECT_EQ(v, c.result) << c.value;
    }
  }
  for (std::int64_t code : {40, 50, 63, 90}) {
    std::int64_t v = code;
    EXPECT_EQ(T_parm_replace(&v), 1);
    EXPECT_TRUE(v == 0 || v == 1) << code;
  }
}

TEST(DatatimeTest, WriteIsReadAtOnceAndThePendingValueKeepsCommitting) {
  datatime d{};
  d.period = 1.0;
  EXPECT_EQ(datatime_write_as_data(&d, 42, 3, 10.0), 1);
  EXPECT_EQ(datatime_read_as_data(&d, 10.0), 42);
  EXPECT_EQ(datatime_read_owner_token(&d, 10.0), 3);
  EXPECT_EQ(datatime_read_as_data(&d, 11.0), 42);
  EXPECT_EQ(datatime_read_as_data(&d, 20.0), 42);
  // Reading moves the window too: the read at 20.0 has brought last_cycle from the write's time up
  // to 20.
  EXPECT_EQ(d.last_cycle, 20u);
}

TEST(DatatimeTest, WindowCommitsOneCycleAtATimeOrAllAtOnce) {
  datatime step{};
  step.period = 1.0;
  step.last_cycle = 5;
  step.value[0] = 1, step.value[1] = 2, step.value[2] = 3;
  step.pending_value = 10;
  // Copied before step moves, so both start from the same window.
  datatime jump = step;
  datatime_normalize(&step, 7.0);   // two cycles: 5 and 6
  // The slot is the cycle modulo 3. Cycle 5 adds value[2] = 3 to the sum and cycle 6 adds value[0]
  // = 1; each slot then takes the pending 10, and value[1] is not reached.
  EXPECT_EQ(step.sum, 3 + 1);
  EXPECT_EQ(step.value[2], 10);
  EXPECT_EQ(step.value[0], 10);
  EXPECT_EQ(step.value[1], 2);
  datatime_normalize(&jump, 10.0);  // five cycles
  // Cycles 5 to 9 visit slots 2, 0, 1, 2, 0: the old values 3, 1 and 2, then the pending 10 twice,
  // 26 in all.
  EXPECT_EQ(jump.sum, 1 + 2 + 3 + 2 * 10);
  EXPECT_EQ(jump.value[1], 10);
  datatime_normalize(&jump, 9.0);   // going back changes nothing
  EXPECT_EQ(jump.last_cycle, 10u);
}

}  // namespace
}  // namespace kernel_test
