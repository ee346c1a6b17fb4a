// Reading the mixed trace plain, compressed and from standard input, and
// decompressors that fail.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "src/zaravi/uncompress.hpp"
#include "src/zaravi/zaravi.hpp"
#include "tests/src/sample_records.hpp"
#include "tests/src/trace_fixture.hpp"

namespace {

using testing::HasSubstr;

// Reads one copy of the mixed trace from the open slot and checks every record
// against the samples.
void expect_mixed_records(ZARAVI_FDESCR slot) {
  // The list is built anew for each copy of the trace, while one rec is reused from entry to entry
  // as a normal reading loop does.
  std::vector<SampleEntry> entries = sample_entries();
  ZARAVI_RECORD rec{};
  std::size_t n = 0;
  for (const SampleEntry& e : entries) {
    ++n;
    // A fatal failure returns from this helper only, so callers that go on reading have to look
    // for failures themselves.
    ASSERT_EQ(ZARAVI_FnextRecord(slot, &rec), 0) << "entry " << n;
    ASSERT_EQ(bool(rec.header.control.file_header_present), e.header) << "entry " << n;
    if (e.header) {
      EXPECT_EQ(rec.file_header->control.iar_is_present, e.hdr.control.iar_is_present);
      EXPECT_EQ(rec.file_header->control.persistent_data_is_present, e.hdr.control.persistent_data_is_present);
      // A header entry has no instruction record to compare, so only its flags are checked.
      continue;
    }
    SCOPED_TRACE("entry " + std::to_string(n));
    expect_record_read_back(e.rec, rec);
  }
}

// Reads the open slot to its end and checks every record against the samples.
void expect_mixed_trace(ZARAVI_FDESCR slot) {
  expect_mixed_records(slot);
  ZARAVI_RECORD rec{};
  // One more read past the last entry must report the end, which shows that the trace holds no
  // extra records.
  EXPECT_EQ(ZARAVI_FnextRecord(slot, &rec), 1);
  EXPECT_EQ(ZARAVI_Fclose(slot), 0);
}

// The mixed trace once after another, `copies` times: the reader's read-ahead
// window ends inside a different field of it time after time (its 577 bytes
// do not divide the window's size).
Bytes repeated_mixed_trace(std::size_t copies) {
  const Bytes one = read_file("testdata/trace/mixed.zt");
  Bytes all;
  for (std::size_t k = 0; k < copies; ++k) all.insert(all.end(), one.begin(), one.end());
  return all;
}

class MixedTraceRead : public testing::TestWithParam<const char*> {};

TEST_P(MixedTraceRead, AgreesRecordByRecord) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(_ZARAVI_Open(GetParam(), ZARAVI_READ, 0), 0);
  expect_mixed_trace(0);
  testing::internal::GetCapturedStdout();
}

INSTANTIATE_TEST_SUITE_P(Files, MixedTraceRead,
                         testing::Values("testdata/trace/mixed.zt", "testdata/trace/mixed.zt.gz",
                                         "testdata/trace/mixed.zt.bz2"));

TEST(MixedTrace, FieldsCutByTheReadAheadAgreeRecordByRecord) {
  constexpr std::size_t kCopies = 700;  // over twenty windows' worth of bytes
  open_slot0(repeated_mixed_trace(kCopies));
  testing::internal::CaptureStdout();
  for (std::size_t k = 0; k < kCopies; ++k) {
    // Names the copy in each failure message, since the entry numbers start again with every copy.
    SCOPED_TRACE("copy " + std::to_string(k));
    expect_mixed_records(0);
    // Once one copy disagrees the reader may stand in the middle of a record, and the remaining
    // copies would only repeat the failure.
    if (testing::Test::HasFailure()) break;
  }
  testing::internal::GetCapturedStdout();
  ZARAVI_RECORD rec{};
  EXPECT_EQ(ZARAVI_FnextRecord(0, &rec), 1);
  // FnextRecord returns 1 both at a proper end and after a failed read; this flag tells the two
  // apart.
  EXPECT_EQ(ZARAVI_FreadFailed(0), 0);
  // At the end the record's offset is the number of bytes consumed: 700 * 577 = 403900.
  EXPECT_EQ(rec.file_offset, kCopies * 577);
  ZARAVI_Close();
}

TEST(MixedTrace, EndInsideARecordPastTheFirstWindowIsAReadFailure) {
  Bytes bytes = repeated_mixed_trace(40);
  // Leaves 40 * 577 - 1 = 23079 bytes, so only the very last record is incomplete.
  bytes.pop_back();
  open_slot0(bytes);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ZARAVI_RECORD rec{};
  int result;
  std::size_t records = 0;
  while ((result = ZARAVI_FnextRecord(0, &rec)) == 0) ++records;
  testing::internal::GetCapturedStdout();
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("PTRACE ERROR: fread() failed at src/zaravi:"));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ZARAVI_FreadFailed(0), 1);
  // Each copy has 15 entries, headers included, so 40 * 15 - 1 = 599 of them are read before the
  // cut one.
  EXPECT_EQ(records, 40 * sample_entries().size() - 1);
  ZARAVI_Close();
}

TEST(MixedTrace, ReadsFromStandardInput) {
  // Replaces stdin for the rest of the process, so a later test cannot count on the original
  // input.
  ASSERT_NE(std::freopen("testdata/trace/mixed.zt", "rb", stdin), nullptr);
  testing::internal::CaptureStdout();
  ZARAVI_FDESCR slot = ZARAVI_Fopen("-", ZARAVI_READ);
  ASSERT_NE(slot, ZARAVI_INVALID_FDESCR);
  expect_mixed_trace(slot);
  testing::internal::GetCapturedStdout();
}

TEST(MixedTrace, PathSteps) {
  ASSERT_EQ(_ZARAVI_Open("testdata/trace/mixed.zt", ZARAVI_READ, 0), 0);
  testing::internal::CaptureStdout();
  ZARAVI_RECORD rec{};
  std::vector<std::uint64_t> addresses;
  std::vector<bool> speculative;
  // This call passes over file headers, so the 15 entries of the trace give 11 addresses.
  while (ZARAVI_NextInstructionRecord(&rec) == 0) {
    addresses.push_back(rec.iar);
    speculative.push_back(rec.is_speculative);
  }
  testing::internal::GetCapturedStdout();
  // Addresses go up by 4 except at the taken branch (0x1000C to 0x20000), at the predicted one
  // (0x20004 to 0x90000) and on the return from the wrong path (0x90004 to 0x20008).
  EXPECT_EQ(addresses, (std::vector<std::uint64_t>{0x10000, 0x10004, 0x10008, 0x1000C, 0x20000, 0x20004, 0x90000,
                                                   0x90004, 0x20008, 0x2000C, 0x20010}));
  EXPECT_EQ(speculative, (std::vector<bool>{false, false, false, false, false, false, true, true, false, false, false}));
  ZARAVI_Close();
}

// A directory put first on the search path with fake decompressors.
class FakeDecompressor : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_path("bin");
    std::filesystem::create_directories(dir_);
    // Kept as a string of its own, because the pointer getenv returns may become invalid once
    // setenv changes PATH. PATH must be set, as a null pointer cannot be assigned to a string.
    old_path_ = std::getenv("PATH");
    // The old path stays behind the new directory, so the fake scripts still find head and cat.
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }
  void install(const std::string& program, const std::string& script) {
    std::string path = dir_ + "/" + program;
    // The temporary stream is closed at the end of this statement, so the script is completely
    // written before it is made executable and run.
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    chmod(path.c_str(), 0755);
  }
  std::string dir_;
  std::string old_path_;
};

TEST_F(FakeDecompressor, DamagedFileIsAnErrorNotAnEnd) {
  // Gives the first 40 bytes of the good trace and then fails, so the reader runs out of data
  // while the exit status holds the real cause.
  install("gunzip", "head -c 40 testdata/trace/mixed.zt; exit 1");
  ASSERT_EQ(_ZARAVI_Open("testdata/trace/mixed.zt.gz", ZARAVI_READ, 0), 0);
  ZARAVI_RECORD rec{};
  testing::internal::CaptureStderr();
  while (ZARAVI_FnextRecord(0, &rec) == 0) {
  }
  // The exit status is reported by the close, so the capture of stderr has to reach past it.
  EXPECT_EQ(ZARAVI_Close(), -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("ERROR: decompressor gunzip of testdata/trace/mixed.zt.gz failed with exit status 1\n"));
}

TEST_F(FakeDecompressor, SignalledDecompressorIsAnError) {
  // The shell kills itself before it writes anything, so the first read already finds the end of
  // the stream.
  install("bunzip2", "kill -9 $$");
  ASSERT_EQ(_ZARAVI_Open("testdata/trace/mixed.zt.bz2", ZARAVI_READ, 0), 0);
  ZARAVI_RECORD rec{};
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZARAVI_FnextRecord(0, &rec), 1);
  EXPECT_EQ(ZARAVI_Close(), -1);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("ended by signal 9"));
}

TEST_F(FakeDecompressor, WarningStatusStillEndsCleanly) {
  // gzip uses exit status 2 for a warning, with the output still complete, so reading and closing
  // must both succeed.
  install("gunzip", "cat testdata/trace/mixed.zt; exit 2");
  ASSERT_EQ(_ZARAVI_Open("testdata/trace/mixed.zt.gz", ZARAVI_READ, 0), 0);
  testing::internal::CaptureStdout();
  expect_mixed_trace(0);
  testing::internal::GetCapturedStdout();
}

TEST_F(FakeDecompressor, NameStartingWithDashCannotBecomeAnOption) {
  const std::string work = dir_ + "/work";
  std::filesystem::create_directories(work);
  std::ofstream(work + "/-trace.gz") << "x";
  // The script notes its arguments in the directory it is started in, which is why the test
  // changes to the work directory first.
  install("gunzip", "echo \"$@\" > args");
  const std::string here = std::filesystem::current_path();
  std::filesystem::current_path(work);
  std::FILE* stream = fopenUncompress("-trace.gz");
  ASSERT_NE(stream, nullptr);
  // Reading to the end waits until the script has closed its output, by which time the args file
  // is written.
  while (std::fgetc(stream) != EOF) {
  }
  EXPECT_EQ(fcloseUncompress(stream), 0);
  std::string args;
  std::getline(std::ifstream("args"), args);
  // Other tests open testdata by relative paths, so the old directory has to be restored.
  std::filesystem::current_path(here);
  EXPECT_EQ(args, "-c ./-trace.gz");
}

TEST_F(FakeDecompressor, MissingDecompressorFailsTheOpen) {
  // The search path is now just the empty fake directory, so no gunzip is found; TearDown puts the
  // old value back.
  setenv("PATH", dir_.c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(_ZARAVI_Open("testdata/trace/mixed.zt.gz", ZARAVI_READ, 0), 1);
  std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_THAT(errors, HasSubstr("fopenCommand Exec : No such file or directory\n"));
  EXPECT_THAT(errors, HasSubstr("ERROR: could not open file testdata/trace/mixed.zt.gz for reading"));
}

TEST_F(FakeDecompressor, StreamClosedBeforeItsEndIsNotJudged) {
  install("gunzip", "cat testdata/trace/mixed.zt; exit 1");
  std::FILE* stream = fopenUncompress("testdata/trace/mixed.zt.gz");
  ASSERT_NE(stream, nullptr);
  // Reads one byte and stops short of the end. A decompressor cut off like this may well fail for
  // that reason alone, so its status 1 does not turn the close into an error, unlike after a read
  // to the end.
  std::fgetc(stream);
  EXPECT_EQ(fcloseUncompress(stream), 0);
}

TEST(Uncompress, NameWithoutSuffixFindsTheCompressedFile) {
  const std::string base = scratch_path("only");
  // Only the name with .bz2 exists, so opening the bare name has to find the suffix by itself.
  std::filesystem::copy_file("testdata/trace/mixed.zt.bz2", base + ".bz2");
  pid_t pid = 0;
  std::FILE* stream = fopenUncompress(base.c_str(), &pid);
  ASSERT_NE(stream, nullptr);
  EXPECT_GT(pid, 0);
  Bytes bytes;
  for (int c; (c = std::fgetc(stream)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(fcloseUncompress(stream), 0);
  EXPECT_EQ(bytes, read_file("testdata/trace/mixed.zt"));
  std::filesystem::remove(base + ".bz2");
}

TEST(Uncompress, MissingCompressedNameIsNotRetriedWithOtherSuffixes) {
  pid_t pid = 0;
  EXPECT_EQ(fopenUncompress("testdata/trace/mixed.zt.Z.gz", &pid), nullptr);
  // The pid starts at 0, so -1 shows that the failed open set it and that no process was started.
  EXPECT_EQ(pid, -1);
}

}  // namespace

namespace {

// A program that stops while its decompressor still has output to give ends
// the decompressor and reaps it on the way out: none is left behind.
TEST(Uncompress, AnErrorStopEndsTheDecompressor) {
  const std::string plain = scratch_path("zeros"), packed = plain + ".gz";
  write_file(plain, Bytes(8 << 20, 0));  // far more than a pipe holds
  // gzip replaces the plain file by the packed one, so only the packed one is left to remove.
  ASSERT_EQ(std::system(("gzip -f " + plain).c_str()), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t stopping = fork();
  if (stopping == 0) {
    pid_t decompressor = -1;
    std::FILE* stream = fopenUncompress(packed.c_str(), &decompressor);
    // _exit skips the exit handlers, and its status 2 keeps a failed start apart from the status 1
    // of the stop under test.
    if (stream == nullptr || write(report[1], &decompressor, sizeof decompressor) != sizeof decompressor) _exit(2);
    // One byte shows that the decompressor is running; with 8 MiB to give and nobody reading on,
    // it is then held up at a full pipe.
    std::fgetc(stream);
    std::exit(1);  // an error stop, the stream still open
  }
  // With the parent's write end closed, the read below returns at once if the child ends without
  // sending a pid, instead of waiting forever.
  close(report[1]);
  pid_t decompressor = -1;
  ASSERT_EQ(read(report[0], &decompressor, sizeof decompressor), static_cast<ssize_t>(sizeof decompressor));
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(stopping, &status, 0), stopping);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  // Reaped by the stopping program, so no such process remains.
  EXPECT_EQ(kill(decompressor, 0), -1);
  // Signal 0 only asks whether the process exists. One that had ended but was not yet waited for
  // would still count as existing, so ESRCH shows that it was reaped as well as ended.
  EXPECT_EQ(errno, ESRCH);
  std::remove(packed.c_str());
}

}  // namespace
