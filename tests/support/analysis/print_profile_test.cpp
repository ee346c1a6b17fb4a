#include "support/analysis/print_profile.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

class PrintProfile : public testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("profile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
    profile_line_counts().clear();
  }
  std::filesystem::path dir, home;

  // The profile of the source text with the per-line counts.
  static std::string profile_of(const char* source, std::vector<std::int64_t> counts) {
    std::ofstream("zel.T") << source;
    profile_line_counts() = std::move(counts);
    print_profile();
    std::stringstream out;
    out << std::ifstream("zel.T.profile").rdbuf();
    return out.str();
  }
};

TEST_F(PrintProfile, AnnotatesLinesAndTotalsMethods) {
  // Line 2 comes before any method is current; line 4 defines a method and
  // counts for none; lines 3 and 5 count for "fetch".
  EXPECT_EQ(profile_of("method = fetch\nx = 1\ncall fetch\nmethod = decode fetch\ny\n", {0, 9, 2, 3, 4, 5}),
            "        9 method = fetch\n"
            "        2 x = 1\n"
            "        3 call fetch\n"
            "        4 method = decode fetch\n"
            "        5 y\n"
            "       4          0 decode -\n"
            "       3          8 fetch -\n"
            " total = 8.000000 \n");
}

// Every line read loses its last character, a line end or not; a method
// without a name is in every line.
TEST_F(PrintProfile, TheLastCharacterGoesAndAnEmptyNameMatchesEveryLine) {
  EXPECT_EQ(profile_of("method = fetch\nmethod =\ncall fetch\nend", {0, 1, 2, 3, 4}),
            "        1 method = fetch\n"
            "        2 method =\n"
            "        3 call fetch\n"
            "        4 en\n"
            "       4          7  -\n"
            "       1          0 fetch -\n"
            " total = 7.000000 \n");
}

TEST_F(PrintProfile, MissingInputIsReported) {
  testing::internal::CaptureStderr();
  print_profile();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening zel.T\n");
  EXPECT_FALSE(std::filesystem::exists("zel.T.profile"));
}

}  // namespace
