// Bad input to the model program, end to end: each case runs the program of
// the one- or two-thread build on a damaged or wrong file and expects its
// messages on standard error and its exit status (1 for a stop, 0 for a run
// that warns and goes on).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "src/zaravi/zaravi.hpp"
#include "tests/fixture/model_run.hpp"
#include "tests/temp_path.hpp"

namespace {

// Some cases hand this directory itself to the program where a trace or a parameter file belongs,
// and their expected messages are built from the same string.
const std::string kTestdata = fixture::testdata("run");

// Binary mode keeps the bytes of a trace as they are; a file that does not open reads as an empty
// string.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, so it is flushed and closed at the end of its statement, before the
// path is handed out.
std::string write_text(const std::string& name, const std::string& text) {
  const std::string path = temp_path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// --- The files of the cases ----------------------------------------------------

std::string shipped(const std::string& name) { return kTestdata + "/" + name; }

// A trace that ends three bytes into its last record.
std::string cut_trace() {
  const std::string whole = read_text(shipped("short.zt"));
  return write_text("cut.zt", whole.substr(0, whole.size() - 3));
}

// Bytes of a fixed pseudo-random sequence.
std::string random_bytes() {
  std::string bytes;
  // Unsigned arithmetic wraps modulo 2^32, so each run gets the same 4096 bytes.
  std::uint32_t x = 12345;
  for (int i = 0; i < 4096; ++i) {
    x = x * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    bytes.push_back(static_cast<char>(x >> 24));
  }
  return write_text("random.bin", bytes);
}

// A trace whose first load gives its data page size as 2^70.
std::string page_size_trace() {
  const std::string path = temp_path("page_size.zt");
  const ZARAVI_FDESCR slot = ZARAVI_Fopen(path.c_str(), ZARAVI_WRITE);
  // Zeroed first, so each field not set below, presence flags included, is 0.
  ZARAVI_FILE_HDR hdr{};
  hdr.control.iar_is_present = 1;
  hdr.iar = 0x10000;
  ZARAVI_FwriteFileHeader(slot, &hdr);
  ZARAVI_RECORD rec{};
  rec.header.instruction = 0x80640008;  // lwz 3,8(4)
  rec.header.control.data_address_present = 1;
  rec.data_address = 0x20000;
  rec.header.control.data_page_size_present = 1;
  // The field holds the exponent, not the size: 70 stands for the 2^70 of the expected message,
  // above its maximum of 2^63.
  rec.data_page_size = 70;
  ZARAVI_FwriteRecord(slot, &rec);
  // The trace must be closed before its path is returned, since another process opens it next.
  ZARAVI_Fclose(slot);
  return path;
}

// --- The cases ------------------------------------------------------------------

struct BadInput {
  const char* name;
  const char* program;
  int threads;                          // traces on the command line
  // Called in the test body, so a damaged file is written only when its case runs, not while the
  // parameter list is built.
  std::function<std::string()> trace;   // one per thread
  std::function<std::string()> parms;
  int status;
  // Fragments are enough: a message that holds a temporary path is given from the file name on,
  // without the folder.
  std::vector<std::string> messages;    // on standard error, in this order
};

// GoogleTest calls this to show a parameter; without it a failure would dump the bytes of the
// struct.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class BadInputStops : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputStops, WithItsMessageAndStatus) {
  const BadInput& c = GetParam();
  // c.trace() is called once and its path repeated, so in a two-thread case both threads read the
  // same file.
  const fixture::ModelRun r =
      fixture::run_model(c.program, {std::vector<std::string>(c.threads, c.trace()), c.parms(), {"100000", "test"}});
  EXPECT_EQ(r.status, c.status) << r.err;
  fixture::expect_in_order(r.err, c.messages);
}

const auto kLoop = [] { return shipped("loop.zt"); };
const auto kThread0 = [] { return shipped("thread0.parms"); };
const auto kTraceEnd = [] { return shipped("trace_end.parms"); };
// Ends just before the path, because two cases share it: the cut record and the failing
// decompressor differ only in the message that follows.
const std::string kCut = "zaravi_intfc:zaravi_get_next_instruction: ERROR: trace ";

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores. Only the last case expects status 0: misspelt parameters cost a warning each, and
// the run goes on.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputStops,
    testing::Values(
        BadInput{"ktrace_as_zaravi", RUN_PROGRAM_T1, 1, [] { return fixture::testdata("trace/sample.kt"); }, kThread0, 1,
                 {"zaravi_intfc:zaraviinit: ERROR: ", "sample.kt is not a zaravi trace"}},
        BadInput{"random_bytes", RUN_PROGRAM_T1, 1, random_bytes, kThread0, 1, {"random.bin is not a zaravi trace"}},
        BadInput{"directory_as_trace", RUN_PROGRAM_T1, 1, [] { return kTestdata; }, kThread0, 1,
                 {"PTRACE ERROR: fread() failed", "cannot read trace " + kTestdata + ".\n"}},
        BadInput{"trace_cut_inside_a_record", RUN_PROGRAM_T2, 2, cut_trace, kTraceEnd, 1,
                 {"PTRACE ERROR: fread() failed", kCut, "cut.zt ended early or could not be read.\n"}},
        BadInput{"gz_trace_that_is_no_gzip", RUN_PROGRAM_T1, 1,
                 [] { return write_text("nogzip.zt.gz", read_text(shipped("short.zt"))); }, kThread0, 1,
                 {kCut, "nogzip.zt.gz is damaged or unreadable (its decompressor failed).\n"}},
        BadInput{"page_size_out_of_range", RUN_PROGRAM_T2, 2, page_size_trace, kTraceEnd, 1,
                 {"ZARAVI FATAL ERROR: page size 2^70 is out of range (max 2^63)\n",
                  "[quillon] - ERROR: trace format error in ", "page_size.zt (result -1), stopping the run.\n"}},
        BadInput{"directory_as_parameter_file", RUN_PROGRAM_T1, 1, kLoop, [] { return kTestdata; }, 1,
                 {"Could not open parm file " + kTestdata + ". Exiting.\n"}},
        BadInput{"pipe_viewer_file_not_created", RUN_PROGRAM_T1, 1, kLoop, [] { return shipped("viewer_no_folder.parms"); },
                 1, {"Could not create the pipe-viewer file no_such_folder/run.pipe. Exiting.\n"}},
        BadInput{"parameter_typos_warn_and_run_on", RUN_PROGRAM_T1, 1, kLoop, [] { return shipped("typos.parms"); }, 0,
                 {"Parm file " + kTestdata + "/typos.parms line 8: warning: set_num corect_path_adv names no run "
                  "parameter of block Stat; the line is skipped.\n",
                  "typos.parms line 22: warning: assign_num no_such_variable names no variable of the structure "
                  "above; the line is skipped.\n",
                  "typos.parms line 24: warning: assign_ptr IFU no_such_pointer names no pointer variable of IFU; "
                  "the line is skipped.\n"}}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
