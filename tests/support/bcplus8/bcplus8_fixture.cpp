/*
 * Prepares the state the conversion tests share. A process-wide environment builds the decode
 * tables once, before any test, and SetUp() then gives every test fresh run parameters, an empty
 * side file and a statistics object of its own. branch() and record() fill ring slots by hand, so
 * a test can hand single records to the inspection functions without a trace.
 */
#include "bcplus8_fixture.hpp"

#include <unistd.h>

#include "decode/tables/arch_file.hpp"
#include "decode/tables/decode_map.hpp"
#include "decode/opcode/opcode.hpp"
#include "decode/settings/settings.hpp"

namespace {

// Runs every test in the folder that holds the generated decode.map and quorl.arch.
class DecodeTables : public testing::Environment {
 public:
  void SetUp() override {
    ASSERT_EQ(chdir(CORVANE_DECODE_DATA), 0);
    opc_init();
    decode::Settings& s = decode::settings();
    s.run_error_limit_on = false;
    testing::internal::CaptureStderr();
    read_arch_file(0);
    vosk_initmap();
    testing::internal::GetCapturedStderr();
    s.tables_initialized = true;
  }
};

const testing::Environment* const g_env = testing::AddGlobalTestEnvironment(new DecodeTables);

}  // namespace

void Bcplus8Fixture::SetUp() {
  kernel::run_parameters = kernel::RunParameters{};
  kernel::run_parameters.bc_plus8 = 15;
  kernel::run_parameters.bc_plus8_file_ver = 1;
  bcplus8::side_file() = bcplus8::SideFile{};
  driver::stat_object = stat_.get();
  model::Inst_tag filler{};
  rewrite::clear_registers(filler);
  // The top four bits hold the class, here 4; record() copies this blank.
  filler.etype = 0x40000000;
  filler.expand_seq = filler.expand_max = 1;
  driver::blank_wrong_path = filler;
  ::unsetenv("TMPDIR");
  ::unsetenv("TRACENAME");
  ::setenv("TRACEDIR", CORVANE_TESTDATA "/support/bcplus8", 1);  // no final '/'
}

void Bcplus8Fixture::use_side_file(const std::string& name) {
  ::setenv("TRACENAME", (name + ".qt").c_str(), 1);
  construct_bc_plus8_name();
}

model::Inst_tag& Bcplus8Fixture::branch(std::uint32_t a, bool taken, int skip) {
  // With skip 8 the image is 0x41820008, whose top six bits give opcode 16.
  model::Inst_tag& b = record(10, a, 0x41820000u | static_cast<std::uint32_t>(skip));
  b.br_type = 3;
  b.arch_id = 7;
  b.actually_taken = taken ? 1 : 0;
  b.target_addr = a + skip;
  b.reg_read_A = 202;
  return b;
}

model::Inst_tag& Bcplus8Fixture::record(std::int64_t n, std::uint32_t a, std::uint32_t image) {
  model::Inst_tag& r = at(n);
  // The whole slot is overwritten, so building id 10 again within one test starts from a blank
  // record.
  r = driver::blank_wrong_path;
  r.id = n;
  r.iaddr = a;
  r.raddr_a = a + 0x100000;
  r.image = image;
  r.opcode = image >> 26;
  r.trace = 0;
  return r;
}
