// The SRQ prints on standard error: the window print of the FX/LS manager
// and the hang watchdog's dump, which ends its own agent.
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>

#include "tests/model/nest/store_drain/drain_fixture.hpp"

namespace drain_test {
namespace {

// Captures what the two SRQ prints write on standard error and compares it as text, line by line.
// The fixture fills the first and the last entry and leaves those between at zero, so a print that
// stops early or skips empty entries fails. For the hang dump, the method that follows it is
// replaced by one that only notes its cycle, which shows whether the first dump let it run. The
// number of entries comes from the array itself, so the expected line counts follow its size.
constexpr int kSrqs = std::extent_v<decltype(model::L1Dcache::SRQ)>;

// The hang watchdog's dump after the SRQ dump.
inline std::int64_t next_dump_cycle = -1;
kernel::Task<> next_dump(kernel::Ctx) {
  next_dump_cycle = now_cycle();
  co_return;
}
// The replacement is registered while the program initialises its globals, before a test runs; the
// bool exists only to make that call.
const bool replaced = model::replace_method_for_test<&next_dump>(m::mapper::look_at_lsqa_srq_lrq_inst);

class SrqPrints : public DrainTest {
 protected:
  void SetUp() override {
    DrainTest::SetUp();
    // The occupancy counts are set apart from the entries: the header must show 3, 2 and 1
    // although only two entries have an id.
    dc->store_q_used = 3;
    dc->complete[0].srq_used = 2;
    dc->complete[1].srq_used = 1;
    dc->SRQ[0] = {.iid = 4711,
                  .trace_cpr = 1,
                  .start = 0x1f8,
                  .end = 0x1ff,
                  .load_test_time = 35,
                  .in_sdq = 1,
                  .in_sdq_t = 33,
                  .tstamp = 30};
    dc->SRQ[kSrqs - 1] = {.iid = 12, .start = 0x40, .end = 0x47, .tstamp = 9};
  }
  // getline drops the newline and gives no empty string after a final one, so the size is the
  // number of lines printed.
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
};

TEST_F(SrqPrints, TheWindowPrintShowsTheOccupancyAndEveryEntry) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(call_at(40, m::L1Dcache::print_srqs_inst, record<model::inst>()), 1);
  const std::vector<std::string> out = lines(testing::internal::GetCapturedStderr());
  ASSERT_EQ(out.size(), static_cast<std::size_t>(kSrqs + 1));
  EXPECT_EQ(out[0], " srq used   3  by tr0 2  by tr1 1 t 40.000000 ");
  EXPECT_EQ(out[1], " srq  0  iid     4711  tr 1 tstamp        30  in_sdq 1  t 40.000000 ");
  EXPECT_EQ(out[2], " srq  1  iid        0  tr 0 tstamp         0  in_sdq 0  t 40.000000 ");
  EXPECT_EQ(out[kSrqs],
            " srq " + std::to_string(kSrqs - 1) + "  iid       12  tr 0 tstamp         9  in_sdq 0  t 40.000000 ");
}

TEST_F(SrqPrints, TheHangDumpPrintsEveryEntryAndEndsItsAgentBeforeTheNextDump) {
  testing::internal::CaptureStderr();
  reach(40);
  model::inst* d = start<model::inst>(m::L1Dcache::look_at_SRQs_inst, dc);
  // The next dump is started after the SRQ dump in the same cycle and must still run in cycle 40,
  // so the first dump may end its own agent but not delay the other.
  start<model::inst>(m::mapper::look_at_lsqa_srq_lrq_inst, instance<model::mapper>("MAP"));
  run_cycles(2);
  const std::vector<std::string> out = lines(testing::internal::GetCapturedStderr());
  EXPECT_FALSE(has_agent(d));
  EXPECT_EQ(next_dump_cycle, 40);
  ASSERT_EQ(out.size(), static_cast<std::size_t>(kSrqs));
  // start and end are printed in hexadecimal, the other numbers in decimal.
  EXPECT_EQ(out[0],
            " SRQ   0 iid     4711 in_sdq 1 sdq_t       33 tstamp       30 start      1f8 end      1ff ttime "
            "      35 t 40.000000 ");
  EXPECT_EQ(out[1],
            " SRQ   1 iid        0 in_sdq 0 sdq_t        0 tstamp        0 start        0 end        0 ttime "
            "       0 t 40.000000 ");
  // The index is padded for entries 0 and 1, but to_string pads nothing, so this text fits only
  // while the last index has at least three digits.
  EXPECT_EQ(out[kSrqs - 1], " SRQ " + std::to_string(kSrqs - 1) +
                                " iid       12 in_sdq 0 sdq_t        0 tstamp        9 start       40 end       47 "
                                "ttime        0 t 40.000000 ");
}

}  // namespace
}  // namespace drain_test
