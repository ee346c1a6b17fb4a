/*
 * Builds instruction traces record by record, writes them to temporary files and runs them through
 * the adapter, so that a test can compare the decoded records with what it put in. The record
 * builders feed write_trace, open_workload turns the file into a handle, and read_all drains that
 * handle. Two function-local lists outlive the single test: the paths to delete at the end and the
 * driver parameters that the returned handles point into. The test environment sets the working
 * directory and the opcode tables up before any test runs.
 */
#include "tests/decode/adapter/adapter_fixture.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <memory>

#include "decode/opcode/opcode.hpp"
#include "decode/settings/settings.hpp"
#include "decode/tables/arch_file.hpp"
#include "decode/tables/decode_map.hpp"
#include "src/zaravi/zaravi.hpp"
#include "src/zaravi_intfc/zaravi_intfc.hpp"

namespace {

// The traces the tests wrote, removed when the suite ends.
std::vector<std::string>& written() {
  static std::vector<std::string> paths;
  return paths;
}

// Runs every test in the folder that holds the generated decode.map and
// quorl.arch, and removes the written traces at the end.
class DataDirectory : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(chdir(CORVANE_DECODE_DATA), 0);
    opc_init();
    // With the limit on, a second logged error can end the process; the death test that needs this
    // turns it on in its own child.
    decode::settings().run_error_limit_on = false;
  }
  void TearDown() override {
    for (const std::string& path : written()) std::remove(path.c_str());
  }
};

// Registered during static initialization, before the tests start; googletest takes ownership of
// the object and deletes it.
const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new DataDirectory);

constexpr ZARAVI_FDESCR kWriteSlot = 31;

// A deque because emplace_back leaves references to existing elements valid: a handle from an
// earlier open_workload still points into its element after later ones are added.
std::deque<zaravi_driverparms_type>& opened() {
  static std::deque<zaravi_driverparms_type> all;
  return all;
}

}  // namespace

ZARAVI_RECORD traced(std::uint32_t word) {
  ZARAVI_RECORD rec{};
  rec.header.instruction = word;
  return rec;
}

// A negative length leaves the length out of the record, while 0 is written as a present length of
// zero.
ZARAVI_RECORD with_data(std::uint32_t word, std::uint64_t address, int length) {
  ZARAVI_RECORD rec = traced(word);
  rec.header.control.data_address_present = 1;
  rec.data_address = address;
  if (length >= 0) {
    rec.header.control.length_present = 1;
    rec.length = static_cast<std::uint32_t>(length);
  }
  return rec;
}

// The target is recorded for an untaken branch too; just iar_change_present tells the two cases
// apart.
ZARAVI_RECORD branch(std::uint32_t word, bool taken, std::uint64_t target) {
  ZARAVI_RECORD rec = traced(word);
  ZARAVI_CONTROL& c = rec.header.control;
  c.iar_change_present = taken;
  c.node_present = c.termination_present = c.next_instruction_EA_present = 1;
  rec.termination_code = 0x80;
  rec.next_instruction_EA = target;
  return rec;
}

void load_tables_quietly() {
  decode::Settings& s = decode::settings();
  if (s.tables_initialized) return;
  testing::internal::CaptureStderr();
  read_arch_file(0);
  vosk_initmap();
  testing::internal::GetCapturedStderr();
  s.tables_initialized = true;
}

std::string trace_path(const std::string& name) {
  // The process id keeps test processes running side by side apart; within one process, reusing a
  // name overwrites the earlier trace.
  return testing::TempDir() + "adapter_" + name + "_" + std::to_string(getpid()) + ".zt";
}

std::string write_trace(const std::string& name, const std::vector<ZARAVI_RECORD>& records, std::uint64_t start) {
  const std::string path = trace_path(name);
  written().push_back(path);
  EXPECT_EQ(_ZARAVI_Open(path.c_str(), ZARAVI_WRITE, kWriteSlot), 0);
  ZARAVI_FILE_HDR hdr{};
  hdr.control.iar_is_present = 1;
  hdr.iar = start;
  ZARAVI_FwriteFileHeader(kWriteSlot, &hdr);
  // Copied per iteration, since the writer takes a pointer to a mutable record and the vector is
  // const.
  for (ZARAVI_RECORD rec : records) ZARAVI_FwriteRecord(kWriteSlot, &rec);
  ZARAVI_Fclose(kWriteSlot);
  return path;
}

zaravi_workload_handle_type* open_workload(const std::string& path) {
  std::vector<std::string> words = {"model", "--WORKLOAD", "-format", "zaravi", "-name", path, "--DRIVER", "-name", "D"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  opened().emplace_back();
  int driver_argc = 0;
  char** driver_argv = nullptr;
  testing::internal::CaptureStderr();
  zaraviinit(static_cast<int>(words.size()), argv.data(), &opened().back(), &driver_argc, &driver_argv);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(opened().back().number_of_traces, 1);
  return &opened().back().whs[0];
}

zaravi_workload_handle_type* open_trace(const std::string& name, const std::vector<ZARAVI_RECORD>& records,
                                        std::uint64_t start) {
  return open_workload(write_trace(name, records, start));
}

// The record of the call that ends the loop is kept as well, so a trace of one instruction yields
// two entries. The guard caps a workload that never reports its end at 1000 records.
std::vector<instr_struct_type> read_all(zaravi_workload_handle_type* wh, int flags) {
  std::vector<instr_struct_type> out;
  auto rec = std::make_unique<instr_struct_type>();
  testing::internal::CaptureStderr();
  for (int guard = 0; guard < 1000; ++guard) {
    const int rc = next_instruction(wh, rec.get(), flags, 0);
    out.push_back(*rec);
    if (rc != 0) break;
  }
  testing::internal::GetCapturedStderr();
  return out;
}

std::vector<int> sources_of(const instr_struct_type& r) { return {r.sources, r.sources + r.num_sources}; }
std::vector<int> dests_of(const instr_struct_type& r) { return {r.dests, r.dests + r.num_dests}; }
