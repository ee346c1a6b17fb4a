/*
 * Checks the text of the instruction dump and of the fetch-stage table by capturing standard
 * error. The print_instr tests vary one sample record, and one of them sends the dump to a gzip
 * file instead. Both printers take settings or counters from global state, so a test sets that
 * state before the first print call.
 */
#include "support/dumps/dumps.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "support/compress/compressed_output.hpp"
#include "support/rewrite/inline_text.hpp"
#include "support/rewrite/rewrite.hpp"

namespace {

int count_lines(const std::string& text) {
  int n = 0;
  for (const char c : text) n += c == '\n';
  return n;
}

model::Inst_tag record() {
  model::Inst_tag r{};
  // The register fields are assigned after this call, so the clearing cannot undo them.
  rewrite::clear_registers(r);
  r.id = 12;
  r.arch_id = 9;
  // The image agrees with the fields set by hand: its top six bits are 31 and (image >> 1) & 0x3FF
  // is 266. Change them together.
  r.image = 0x7C642A14;
  r.opcode = 31;
  r.opcode_ext = 266;
  r.trace = 1;
  r.reg_read_A = 4;
  r.reg_read_A_v = 1;
  r.reg_read_B = 5;
  r.reg_write_A = 3;
  rewrite::set_inline_text(r, "add     R3,R4,R5");
  return r;
}

TEST(PrintInstr, NineLinesOnStandardError) {
  const model::Inst_tag r = record();
  testing::internal::CaptureStderr();
  print_instr(&r);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines(text), 9);
  // The first name prints as NULL because record() sets the inline text but no name text; the
  // branch test sets one and sees "name bc".
  EXPECT_EQ(text.substr(0, text.find('\n') + 1),
            " inst: id 12 arch_id 9 name NULL name add     R3,R4,R5 image         7c642a14 opcodes 31 266 trace 1 \n");
  EXPECT_NE(text.find("   regs read: A 4 v 1 d0 0 d1 0  B 5 v 0 d0 0 d1 0    regs write: A 3 trace 1\n"),
            std::string::npos);
  // The sample sets no C register and no branch type, so neither part may appear.
  EXPECT_EQ(text.find(" C "), std::string::npos);
  EXPECT_EQ(text.find("br:"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 15), " trace 1 csi 0\n");
}

TEST(PrintInstr, BranchesHaveTwoMoreLines) {
  model::Inst_tag r = record();
  r.br_type = 3;
  // Shifted right by 11 and masked with 3, this image gives the BH 3 expected below.
  r.image = 0x41821800;  // BH bits 11 and 12 set
  rewrite::set_name_text(r, "bc");
  testing::internal::CaptureStderr();
  print_instr(&r);
  const std::string text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines(text), 11);
  EXPECT_NE(text.find("name bc name"), std::string::npos);
  EXPECT_NE(text.find("     br: priori 0 priori_taken 0 BH 3 update_cnt_cache 0\n"), std::string::npos);
}

TEST(PrintInstr, CompressedFileByWorkloadDescription) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("dumps_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::filesystem::path here = std::filesystem::current_path();
  // The dump opens its file under "./", so the test moves into its own directory; it must move
  // back before that directory is removed.
  std::filesystem::current_path(dir);
  kernel::run_parameters.use_stderr_insts = 0;
  driver::workload_description = "run.Fspec_mcf";
  const model::Inst_tag r = record();
  testing::internal::CaptureStderr();
  print_instr(&r);
  print_instr(&r);
  // Two records give one notice: the first call opens the stream and the second goes on using it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[ppc_read_qx] Opened gzip -c > ./run.Fspec_mcf.instr.gz, collecting instr trace\n");
  // The file has to be closed before it is read, since gzip completes its output when its input
  // ends.
  compress::close_all_compressed_outputs();
  std::FILE* in = ::popen("gzip -dc < run.Fspec_mcf.instr.gz", "r");
  std::string text;
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) text += static_cast<char>(c);
  ::pclose(in);
  std::filesystem::current_path(here);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(count_lines(text), 18);
}

TEST(PrintIF1, RowsAppearTwoCallsLate) {
  auto stat = std::make_unique<model::stat_>();
  // print_IF1 is passed just a time and finds the counters through this pointer, so stat must
  // outlive the calls.
  driver::stat_object = stat.get();
  stat->IF1[0].count = 3;
  stat->IF1[1].count = 0;
  stat->IF1[2].count = 1;  // T0
  stat->IF2[0].count = 2;  // empty column
  stat->IF3[0].count = 1;
  // The row shows this count as 40, in hexadecimal.
  stat->IF3[1].count = 0x40;
  stat->IF4[0].count = 2;
  stat->IF5[0].count = 7;
  stat->IF6[0].count = 1;
  stat->IF6[4].count = 1;
  testing::internal::CaptureStderr();
  print_IF1(8.0);  // t = 7: the title at the first call
  print_IF1(9.0);
  const std::string first = testing::internal::GetCapturedStderr();
  // Two lines after two calls are the heading alone; the row is still held back.
  EXPECT_EQ(count_lines(first), 2);
  EXPECT_EQ(first.substr(0, 9), "  cycle  ");
  testing::internal::CaptureStderr();
  print_IF1(11.0);  // t = 10: a rule, then the row
  const std::string row = testing::internal::GetCapturedStderr();
  // The rule is 184 characters long with its leading space and newline, and the row is compared
  // from there on.
  const std::string rule = " " + std::string(182, '-') + "\n";
  EXPECT_EQ(row.substr(0, rule.size()), rule);
  EXPECT_EQ(row.substr(rule.size()),
            "        8   3  T0      |   3  T0      |   3  T0      |                    |TB       40          |"
            "                      |           0          | Q         H | \n");
}

}  // namespace
