// A scratch file name of the running test: tests run in parallel processes, so
// every test writes files of its own.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

inline std::string temp_path(const std::string& name) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string file = std::string(test->test_suite_name()) + "." + test->name() + "." + std::to_string(getpid()) + "." + name;
  for (char& c : file)
    if (c == '/') c = '_';  // parameterised test names
  return testing::TempDir() + file;
}
