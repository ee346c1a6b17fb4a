/*
 * Checks the process-wide decode settings, which the setters write and decode::settings() reads
 * back. The range setter also feeds an address check that sets or clears one bit of a flag word.
 * Logged errors count against a limit, and passing it ends the process, so those tests run in
 * child processes that keep their changes to themselves.
 */
#include "decode/settings/settings.hpp"

#include <gtest/gtest.h>

namespace {

TEST(DecodeSettingsTest, OrvoRangeIsInclusiveAndOnlyTouchesTheTagBit) {
  quillon_init_orvo_range(0, 0x2000, 0, 0x1000);
  EXPECT_TRUE(decode::settings().orvo_mode);
  EXPECT_EQ(check_orvo_range(0x2000, 0x1), 0x101u);
  EXPECT_EQ(check_orvo_range(0x1000, 0x0), 0x100u);
  // One past the upper bound, bit 0x100 is cleared and the rest of the word, here 0x1, is kept.
  EXPECT_EQ(check_orvo_range(0x2001, 0x101), 0x1u);
  EXPECT_EQ(check_orvo_range(0xfff, 0x100), 0x0u);
  quillon_init_orvo_range(1, 0, 0, 0);
  // Each bound comes as two 32-bit halves, upper half first, so (1, 0) makes 0x100000000.
  EXPECT_EQ(decode::settings().orvo_high, 0x100000000u);
}

TEST(DecodeSettingsTest, SettersPrintTheirMessages) {
  testing::internal::CaptureStdout();
  set_nop_unfound_ops(1);
  set_nop_unfound_ops(0);
  set_err_limit(7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[quillon] - Set to turn undefined ops into NOPs.\n"
            "[quillon] - Set to exit on undefined ops.\n"
            "[quillon] - run error limit set to 7.\n");
  EXPECT_FALSE(decode::settings().undefined_ops_to_noops);
  EXPECT_EQ(decode::settings().undefined_op_message_limit, 7);
}

TEST(DecodeSettingsDeathTest, ErrorsPastTheLimitEndTheRun) {
  EXPECT_EXIT(
      {
        set_err_limit(3);
        for (int i = 0; i < 4; ++i) log_error_msg("bad\n");
      },
      testing::ExitedWithCode(1), "bad\nbad\nbad\nbad\n\\[quillon\\] - ERROR: Number of errors 4 exceeded error limit of 3");
}

TEST(DecodeSettingsDeathTest, WithTheLimitOffErrorsAreOnlyCounted) {
  EXPECT_EXIT(
      {
        enable_err_limit(0);
        for (int i = 0; i < 5; ++i) log_error_msg("x\n");
        std::exit(decode::settings().error_count == 5 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
