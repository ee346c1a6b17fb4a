// The analysis facilities the model does not call, at the edges of their
// arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "support/threads/model_functions.hpp"

namespace {

// A width of 32 or more sets every bit: 32 against 31 leaves the top bit in
// the mask and base result 0 (the mask is never all set in the 8-bit shift
// register, so even and odd `a` pick 0), as 40 against 31 does; 31 against
// 30 the same with bit 30.
// Widths of 2 and 1 leave bit 1, which the register holds now and then: an
// odd `a` then turns the pick.
TEST(ThreadPriorityPick, MasksOfWideWidthsKeepTheirTopBits) {
  for (const auto& [w1, w2] : {std::pair{32, 31}, std::pair{40, 31}, std::pair{31, 30}}) {
    SCOPED_TRACE(testing::Message() << w1 << " against " << w2);
    for (int call = 0; call < 64; ++call) EXPECT_EQ(kesk_thread_pri(call, w1, w2), 0);
  }
  int turned = 0;
  for (int call = 0; call < 64; ++call) turned += kesk_thread_pri(1, 2, 1);
  EXPECT_GT(turned, 0);
  EXPECT_LT(turned, 64);
}

TEST(SaveAddress, PrintsTheLowWordOfThePointerAndTheValue) {
  static const int value = 0x1234;
  testing::internal::CaptureStderr();
  save_addr_call(&value);
  const std::string line = testing::internal::GetCapturedStderr();
  char expected[64];
  std::snprintf(expected, sizeof expected, "saving addr 0x%8x value 0x%8x\n",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(&value)), 0x1234u);
  EXPECT_EQ(line, expected);
}

}  // namespace
