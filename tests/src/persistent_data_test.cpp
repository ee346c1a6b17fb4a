/*
 * Checks how persistent-data indexes get their tags and values, and how the builders make the file
 * headers that carry them. An index needs its tag declared before a value is accepted for it, and
 * invalidation drops the values while the declarations stay. Misuse ends the process with status
 * 255, so those cases run as death tests, where the exit happens in a child process.
 */
#include <gtest/gtest.h>

#include "src/zaravi_persistent/persistent_data.hpp"

namespace {

// Lengths are passed as sizeof, so they count the terminating null: 6 for TASKS, 5 for TASK.
const std::uint8_t kTasks[] = "TASKS";
const std::uint8_t kTask[] = "TASK";

TEST(PersistentData, DeclaredTagDefinesTheIndex) {
  ZARAVI_PERSISTENT_DATA pd;
  testing::internal::CaptureStdout();
  pd.update_tag(TASKS, sizeof kTasks, kTasks);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Got new tag for index 1 : TASKS\n");
  EXPECT_TRUE(pd.is_defined(1u));
  EXPECT_FALSE(pd.is_defined(PARTITION));
  pd.update_value(TASKS, 42);
  EXPECT_TRUE(pd.is_valid(TASKS));
  EXPECT_EQ(pd.get_value(1u), 42u);
  pd.update_value(PD_INVALIDATE_ALL, 0);
  EXPECT_FALSE(pd.is_valid(TASKS));
  EXPECT_TRUE(pd.is_defined(TASKS));
}

TEST(PersistentData, BuildersFillTheHeaders) {
  ZARAVI_FILE_HDR declared = annotation_declare("x", PARTITION, "parts", 8);
  EXPECT_TRUE(declared.control.persistent_data_is_present && declared.control.comment_is_present &&
              declared.control.app_spec_data_is_present);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(declared.comment), declared.comment_length), "PARTITION");
  EXPECT_EQ(declared.app_spec_data_length, 5u);
  // The caller owns both buffers of a declared header and frees them with delete[].
  delete[] declared.comment;
  delete[] declared.app_spec_data;
  // Accepted because annotation_declare ran for PARTITION above: the builders take no table
  // object, so a declaration outlives the call that made it.
  ZARAVI_FILE_HDR value = annotation_write(PARTITION, 5);
  EXPECT_EQ(value.persistent_index, 0);
  EXPECT_EQ(value.persistent_value, 5u);
  EXPECT_FALSE(value.control.comment_is_present);
  EXPECT_EQ(annotation_invalidate().persistent_index, 255);
}

TEST(PersistentDataDeathTest, WrongTagStops) {
  ZARAVI_PERSISTENT_DATA pd;
  EXPECT_EXIT(pd.update_tag(TASKS, sizeof kTask, kTask), testing::ExitedWithCode(255),
              "For index 1, trying to set tag to TASK but expected tag is TASKS\n");
}

TEST(PersistentDataDeathTest, IndexAboveTheTableStops) {
  ZARAVI_PERSISTENT_DATA pd;
  EXPECT_EXIT(pd.update_value(3, 1), testing::ExitedWithCode(255),
              "ERROR: invalid index 3, largest supported index is 2\n");
  EXPECT_EXIT(pd.update_tag(7, sizeof kTasks, kTasks), testing::ExitedWithCode(255), "ERROR: invalid index 7");
  EXPECT_EXIT(ZARAVI_PERSISTENT_DATA::expected_tag(5), testing::ExitedWithCode(255), "Unsupported index 5\n");
}

TEST(PersistentDataDeathTest, ValueBeforeDeclarationStops) {
  ZARAVI_PERSISTENT_DATA pd;
  EXPECT_EXIT(pd.update_value(CACHEWARMING, 1), testing::ExitedWithCode(255),
              "ERROR: value for index 2 given before its tag was declared\n");
}

// Holds only while nothing earlier in this process has declared TASKS through annotation_declare.
TEST(PersistentDataDeathTest, WritingAnUndeclaredIndexStops) {
  EXPECT_EXIT(annotation_write(TASKS, 1), testing::ExitedWithCode(255),
              "ERROR: tried to write to index 1 but that index has not been declared");
}

}  // namespace
