/*
 * Runs real child programs through the compressed-output writer and checks what reaches the disk
 * and how each failure shows. The fixture gives the tests file names in a temporary directory and
 * removes it afterwards. Where writing succeeds, the file is read back with the compressor's own
 * -dc mode. Tests in which the writer must end the process do their work inside an exit test, so
 * the parent sees just the status, standard error and the file.
 */
#include "support/compress/compressed_output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class CompressedOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory,
    // which TearDown deletes whole.
    dir_ = std::filesystem::temp_directory_path() / ("compress_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const char* name) const { return (dir_ / name).string(); }

  // The file read back through the real decompressor.
  static std::string decompressed(const char* program, const std::string& file) {
    // popen runs a shell, so the single quotes keep a name such as "a b;$(touch x).gz" literal; a
    // test's file name must not contain a single quote itself.
    const std::string command = std::string(program) + " -dc < '" + file + "'";
    std::FILE* in = ::popen(command.c_str(), "r");
    std::string text;
    // c is an int so that a 0xFF byte stays distinct from EOF.
    for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) text += static_cast<char>(c);
    EXPECT_EQ(::pclose(in), 0);
    return text;
  }

  std::filesystem::path dir_;
};

TEST_F(CompressedOutputTest, ReadsBackThroughTheDecompressor) {
  struct Case {
    const char* program;
    const char* const argv[4];
  };
  const Case cases[] = {{"gzip", {"gzip", "-c", nullptr}}, {"bzip2", {"bzip2", "-9", "-c", nullptr}}};
  for (const Case& c : cases) {
    const std::string file = path(c.program);
    compress::CompressedOutput* out = compress::open_compressed_output(c.argv, file.c_str());
    ASSERT_NE(out, nullptr) << c.program;
    // The lines come to 208890 bytes, more than a default 64 KiB Linux pipe holds, so the child
    // has to read while the parent writes.
    for (int i = 0; i < 20000; ++i) compress::write_text(out, "line %d\n", i);
    compress::write_bytes(out, "end\n", 4);
    EXPECT_TRUE(compress::close_compressed_output(out));
    const std::string text = decompressed(c.program, file);
    EXPECT_EQ(text.substr(0, 14), "line 0\nline 1\n");
    EXPECT_EQ(text.substr(text.size() - 15), "line 19999\nend\n");
  }
}

TEST_F(CompressedOutputTest, NameReachesNoShell) {
  const char* const argv[] = {"gzip", "-c", nullptr};
  const std::string file = path("a b;$(touch x).gz");
  compress::CompressedOutput* out = compress::open_compressed_output(argv, file.c_str());
  ASSERT_NE(out, nullptr);
  compress::write_text(out, "x");
  EXPECT_TRUE(compress::close_compressed_output(out));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(decompressed("gzip", file), "x");
}

TEST_F(CompressedOutputTest, FailuresToStartGiveNull) {
  const char* const missing[] = {"no-such-compressor-program", nullptr};
  EXPECT_EQ(compress::open_compressed_output(missing, path("m").c_str()), nullptr);
  const char* const gzip[] = {"gzip", "-c", nullptr};
  EXPECT_EQ(compress::open_compressed_output(gzip, path("no/such/dir/f.gz").c_str()), nullptr);
}

TEST_F(CompressedOutputTest, NormalExitFlushesAndWaits) {
  const std::string file = path("exit.gz");
  const auto write_and_exit = [&file] {
    const char* const argv[] = {"gzip", "-c", nullptr};
    // The output is left open on purpose: exit itself has to flush it and wait for gzip, or the
    // parent could read an unfinished file.
    compress::write_text(compress::open_compressed_output(argv, file.c_str()), "kept\n");
    std::exit(0);
  };
  EXPECT_EXIT(write_and_exit(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(decompressed("gzip", file), "kept\n");
}

TEST_F(CompressedOutputTest, BrokenPipeIsAnErrorStop) {
  const std::string file = path("broken");
  const auto write_into_ended_child = [&file] {
    const char* const argv[] = {"true", nullptr};
    compress::CompressedOutput* out = compress::open_compressed_output(argv, file.c_str());
    ::sleep(1);
    // The child has ended without reading, so a write fails and stops the process with status 1;
    // reaching the exit(0) below would fail the test.
    for (int i = 0; i < 100000; ++i) compress::write_text(out, "%d\n", i);
    std::exit(0);
  };
  EXPECT_EXIT(write_into_ended_child(), ::testing::ExitedWithCode(1), "Error writing .*broken");
}

TEST_F(CompressedOutputTest, FailingChildIsReportedAtClose) {
  // Nothing is written here, so the child's non-zero exit status is what close has to report.
  const char* const argv[] = {"false", nullptr};
  compress::CompressedOutput* out = compress::open_compressed_output(argv, path("f").c_str());
  ASSERT_NE(out, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(compress::close_compressed_output(out));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Error closing"), std::string::npos);
}

}  // namespace
