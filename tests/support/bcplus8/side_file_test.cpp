/*
 * Follows a side file from its name to a lookup: the name is built from TRACENAME or the workload
 * description, the file is searched for in several directories, read into a table, and queried by
 * instruction address. The steps must run in that order, because they hand their results on
 * through the shared bcplus8::side_file() and take their settings from kernel::run_parameters.
 * Failures end the process with code 1, so they are provoked inside EXPECT_EXIT, whose child
 * process leaves the test's own state untouched.
 */
#include "bcplus8_fixture.hpp"

#include "decode/settings/settings.hpp"

namespace {

class SideFileName : public Bcplus8Fixture {
 protected:
  std::string built(const char* description) {
    driver::workload_description = description;
    testing::internal::CaptureStderr();
    construct_bc_plus8_name();
    messages_ = testing::internal::GetCapturedStderr();
    return bcplus8::side_file().name;
  }
  std::string messages_;
};

TEST_F(SideFileName, FromTraceName) {
  ::setenv("TRACENAME", "/t/gcc.qt.gz", 1);
  kernel::run_parameters.bc_plus8_file_num = 2;
  // TRACENAME wins over the description. The name is cut at ".qt", which also drops ".gz", and a
  // file number other than 0 is appended as "_2".
  EXPECT_EQ(built("ignored"), "/t/gcc.bcp8_2");
  EXPECT_EQ(messages_, "");
  ::setenv("TRACENAME", "/t/gcc", 1);  // no ".qt": the whole text
  kernel::run_parameters.bc_plus8_file_num = 0;
  EXPECT_EQ(built("ignored"), "/t/gcc.bcp8");
}

TEST_F(SideFileName, FromDescription) {
  // SetUp() removed TRACENAME, so the description is used. In "run.Fspec_mcf.qt" the name starts
  // at the tag "Fspec" and ends before ".qt".
  const std::pair<const char*, const char*> cases[] = {
      {"run.Fspec_mcf.qt", "Fspec_mcf.bcp8"},
      {"run._Ispec-x", "_Ispec.bcp8"},
      {"t.Brenst_gcc.vb.qt", "Brenst_gcc.bcp8"},
      {"t.Brensmt_gcc_qt.gz", "Brensmt_gcc.bcp8"},
      {"t.Brenst_Brensmt_gcc_qt.vb", "Brenst_Brensmt_gcc_qt.bcp8"},  // both tags: cut at ".v"
      {"t.Coskst_a-b.vb", "Coskst_a.bcp8"},                        // a "-" before the cut mark
  };
  for (const auto& [description, name] : cases) EXPECT_EQ(built(description), name) << description;
  // messages_ keeps the output of the last call only, so the two forms of message are produced
  // again one by one.
  built("t.Brenst_gcc.vb.qt");
  EXPECT_EQ(messages_, " new_name = Brenst_gcc \n partial bcp8_name = Brenst_gcc \n");
  built("run.Fspec_mcf.qt");
  EXPECT_EQ(messages_, " full bcp8_name = Fspec_mcf.bcp8 \n");
}

TEST_F(SideFileName, Stops) {
  driver::workload_description = "plain.description";
  EXPECT_EXIT(construct_bc_plus8_name(), ::testing::ExitedWithCode(1), "ERROR, could not build bc_plus8 file\n");
  driver::workload_description = "t.Brenst_gcc.vb";
  // As an unsigned number -1 is far above 9, so it meets the same limit as a number that is too
  // large.
  kernel::run_parameters.bc_plus8_file_num = -1;  // compared unsigned
  EXPECT_EXIT(construct_bc_plus8_name(), ::testing::ExitedWithCode(1), " Error no bc_plus8_file_num > 9 allowed\n");
}

TEST_F(Bcplus8Fixture, NameNeverBuiltIsAnError) {
  // SetUp() put in a new SideFile, so no name is left over from an earlier test.
  EXPECT_EXIT(bcplus8::open_side_file(false), ::testing::ExitedWithCode(1), "never built");
}

TEST_F(Bcplus8Fixture, NotFoundListsTheDirectories) {
  ::setenv("TMPDIR", "/tmp", 1);
  use_side_file("missing");
  // TRACEDIR is tried first, then TMPDIR, then the site directory, which the pattern leaves open.
  // A missing final '/' is added to the directory.
  EXPECT_EXIT(bcplus8::read_side_file(), ::testing::ExitedWithCode(1),
              "Looking for " CORVANE_TESTDATA "/support/bcplus8/missing.bcp8\nLooking for /tmp/missing.bcp8\n"
              "Looking for .*\nLooked in " CORVANE_TESTDATA "/support/bcplus8/\nLooked in /tmp/\nLooked in .*\n"
              "But could not open bcp8 file missing.bcp8. Exiting.\n");
  kernel::run_parameters.bc_plus8_file_ver = 2;  // no site directory
  ::unsetenv("TRACEDIR");
  ::unsetenv("TMPDIR");
  // With no directory left there is nothing to try; the anchors prove that no "Looking for" line
  // is printed.
  EXPECT_EXIT(bcplus8::read_side_file(), ::testing::ExitedWithCode(1),
              "^ opening bcp8_file \nBut could not open bcp8 file missing.bcp8. Exiting.\n$");
}

TEST_F(Bcplus8Fixture, Version0LookupBisectsAndScans) {
  kernel::run_parameters.bc_plus8_file_ver = 0;
  use_side_file("version0");
  testing::internal::CaptureStderr();
  bcplus8::read_side_file();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(bcplus8::side_file().bcp8.size(), 7u);
  for (std::uint32_t k = 0; k < 7; ++k) {
    model::Inst_tag r{};
    r.iaddr = 0x1000 + 0x10 * k;
    // Entry k lies at 0x1000 + 0x10 * k; for k = 3 that is address 0x1030 and image 0x60A60000.
    EXPECT_EQ(find_bcp8_next(&r), 0x60A30000 + (k << 16)) << k;
  }
  model::Inst_tag missing{};
  missing.iaddr = 0x1008;
  // 1 means not found. It cannot be 0, since a table entry may hold image 0.
  EXPECT_EQ(find_bcp8_next(&missing), 1u);
  model::Inst_tag high{};
  high.iaddr = 0x1030;  // met during the bisection: addr1 alone decides
  high.iaddr_d = 5;
  EXPECT_EQ(find_bcp8_next(&high), 0x60A60000u);
}

TEST_F(Bcplus8Fixture, SynonymsAreReported) {
  use_side_file("synonym");
  testing::internal::CaptureStderr();
  bcplus8::read_side_file();
  testing::internal::GetCapturedStderr();
  model::Inst_tag r{};
  r.iaddr = 0x1000;
  r.iaddr_d = 1;
  testing::internal::CaptureStderr();
  // The query has high part 1 and passes an entry with the same low part but high part 0. That is
  // reported, and the lookup still goes on to return an image.
  EXPECT_EQ(find_bcp8_next_a2(&r), 0x60A40000u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " synonym id 0 a     1000 ah        1  b     1000 bh        0 \n");
  r.iaddr = 0x80001000;  // widened without sign: no match, no sign-extended false hit
  EXPECT_EQ(find_bcp8_next_a2(&r), 1u);
}

// Each image's line follows its own classification: the decoder's report on
// an unknown second image comes between the two lines.
TEST_F(Bcplus8Fixture, EachBcp12ImageIsReportedAfterItsOwnClassification) {
  kernel::run_parameters.bc_plus8_cosk = 2;
  decode::settings().undefined_ops_to_noops = true;
  use_side_file("unknown_second");
  testing::internal::CaptureStderr();
  bcplus8::read_side_file_cosk();
  const std::string err = testing::internal::GetCapturedStderr();
  // The settings last for the whole process and SetUp() does not reset this flag, so it is put
  // back before an ASSERT can leave the test.
  decode::settings().undefined_ops_to_noops = false;
  const auto first = err.find(" bcp12 index 0 image 60a30000 bc_type 1 \n");
  const auto second = err.find(" bcp12 index 0 image  4000000 bc_type ");
  ASSERT_NE(first, std::string::npos) << err;
  ASSERT_NE(second, std::string::npos) << err;
  const std::string between = err.substr(first, second - first);
  // Position 30 lies behind the image field of the first line, and the text stops before the
  // second line, so a hit can come only from what was printed in between.
  EXPECT_NE(between.find("4000000", 30), std::string::npos) << "the decoder's report: " << err;
}

TEST_F(Bcplus8Fixture, ReadersRefuseBadFiles) {
  const std::pair<const char*, const char*> cases[] = {
      {"long_tag", "entry tag too long"},
      {"too_many", "more bcp8 entries than announced"},
      {"cut_short", "entry missing or cut short"},
      // 13 bytes that announce two thousand million entries: no memory is
      // taken on the count's word, the missing entries stop the reading.
      {"huge_count", "ERROR, bcp8 file huge_count.bcp8: entry missing or cut short\n"},
  };
  for (const auto& [file, message] : cases) {
    // Each case starts from an empty table and a newly built name.
    bcplus8::side_file() = bcplus8::SideFile{};
    use_side_file(file);
    EXPECT_EXIT(bcplus8::read_side_file(), ::testing::ExitedWithCode(1), message) << file;
  }
  bcplus8::side_file() = bcplus8::SideFile{};
  kernel::run_parameters.bc_plus8_cosk = 1;
  use_side_file("bad_tag");
  EXPECT_EXIT(bcplus8::read_side_file_cosk(), ::testing::ExitedWithCode(1),
              " bcp8_file entry bcp9 addr2        0 addr1     1000 freq 5 \n");
  // read_side_file() accepts version 0, but this reader refuses it.
  kernel::run_parameters.bc_plus8_file_ver = 0;
  EXPECT_EXIT(bcplus8::read_side_file_cosk(), ::testing::ExitedWithCode(1), " file bc_plus8_file_ver \\? 0 \n");
}

}  // namespace
