/*
 * Tests the two calls that end a run, java_exit and end_run, in exit tests because both end the
 * process. The outcome turns on final_report_written: while it is false both print the fatal line
 * and give status 1; once it is true the line is dropped and end_run gives 0, but java_exit still
 * gives 1. The last test also checks the bytes of a viewer stream that was open at the stop.
 */
#include "support/fatal/java_exit.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"

namespace {

class JavaExit : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("java_exit_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    pipe_ = (dir_ / "zel.pipe").string();
    id_ = (dir_ / "zel.id").string();
    // These two characters turn up again in the stream that ClosesTheViewerStream expects.
    std::ofstream(id_) << "id";
    // These globals outlive a test, and some tests set them, so each starts from known values.
    driver::final_report_written = false;
    kernel::run_parameters.tolvane = 0;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::vector<unsigned char> pipe_bytes() const {
    std::ifstream in(pipe_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path dir_;
  std::string pipe_, id_;
};

TEST_F(JavaExit, StopBeforeTheFinalReport) {
  // The ^ and $ make the pattern cover the whole of standard error, so an extra line fails the
  // test.
  EXPECT_EXIT(java_exit(12.0), ::testing::ExitedWithCode(1), "^FATAL INTERNAL ERROR: zel based time 12.000000.\n$");
}

TEST_F(JavaExit, StandardOutputCarriesTheLineToo) {
  const std::string out = (dir_ / "out").string();
  const auto stop = [&out] {
    // Status 3 tells a failed redirection apart from the status 1 under test.
    if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::exit(3);
    // Output already buffered must reach the file, and ahead of the fatal line.
    std::printf("before\n");
    java_exit(3.5);
  };
  EXPECT_EXIT(stop(), ::testing::ExitedWithCode(1), "");
  std::ifstream in(out);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "before\nFATAL INTERNAL ERROR: zel based time 3.500000.\n");
}

TEST_F(JavaExit, TheRunsOwnEndAfterTheFinalReportEndsNormallyAndSilently) {
  driver::final_report_written = true;
  EXPECT_EXIT(end_run(5.0), ::testing::ExitedWithCode(0), "^$");
}

TEST_F(JavaExit, TheRunsOwnEndBeforeTheFinalReportIsAStop) {
  EXPECT_EXIT(end_run(6.0), ::testing::ExitedWithCode(1), "^FATAL INTERNAL ERROR: zel based time 6.000000.\n$");
}

TEST_F(JavaExit, AStopInTheDrainAfterTheFinalReportIsStatusOne) {
  driver::final_report_written = true;
  EXPECT_EXIT(java_exit(5.0), ::testing::ExitedWithCode(1), "^$");
}

TEST_F(JavaExit, ClosesTheViewerStream) {
  kernel::run_parameters.tolvane = 1;
  const auto stop = [this] {
    init_file_writer(pipe_.c_str(), id_.c_str());
    init_expipe_24_32();
    set_auto_stats(kPipeWrite);
    driver::scroll_window = 1;
    // In the expected bytes 101 reads as 0x65, 42 as 0x2A and the time 5 as the last byte.
    milestone(5, 101, 42);  // pending in the record group
    java_exit(7.0);
  };
  // The stop runs in a child process, so the parent can check its effect just through the pipe
  // file.
  EXPECT_EXIT(stop(), ::testing::ExitedWithCode(1),
              "^FATAL INTERNAL ERROR: zel based time 7.000000.\n"
              "Java Scrolling - scroll off time 7.000000.\n$");
  // The group closed: the milestone carries its close bit.
  EXPECT_EQ(pipe_bytes(), (std::vector<unsigned char>{0, 0, 0, 0, 2, 'i', 'd', 0x06, 0, 0, 0x65, 0, 0, 0, 0x2A, 0x41, 0, 0, 5}));
}

}  // namespace
