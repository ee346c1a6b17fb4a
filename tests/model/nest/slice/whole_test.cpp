// The whole slice model on the test parameter file, driven by its stimulus:
// the start-up, the intakes and store processes, the driver on core 0, the
// store line and the directory dump, run until every request has ended; then
// the statistics report. The fetch returns its line, the 21 stores all go to
// slice 0, and nothing is left behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/model/nest/slice/slice_fixture.hpp"

namespace slice_test {
namespace {

using testing::HasSubstr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

constexpr std::int64_t kEnd = 150;  // every request has ended by then

const std::string kIdleSlice = "....:.:.|=0=>|................|......||";

// A store line's parts for slice 0 and slice 1.
struct SliceParts {
  std::string slice0, slice1;
};

SliceParts parts_of(const std::string& line) {
  const std::string rest = line.substr(line.find("=>||") + 4);
  const std::size_t cut = rest.find("||") + 2;
  return {rest.substr(0, cut), rest.substr(cut)};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class WholeModel : public SliceModelTest {
 protected:
  // Runs the model from cycle 0 to kEnd, then its statistics report; returns
  // what it printed (the store lines, then the report) and logs the addresses
  // delivered to core 0's data return.
  std::string run() {
    delivered.clear();
    report.clear();
    start_at(0, m::L2::process_L2ctrl, l2);
    start<model::L2ctrl>(m::core::driver_L2ctrl, cpu[0]);
    start<model::L2ctrl>(m::L2::ref_trace_update_L2ctrl, l2);
    start<model::L2ctrl>(m::L2::store_dump_update_L2ctrl, l2);
    CaptureStdout();
    for (std::int64_t t = 0; t <= kEnd; ++t) {
      run_until(t);
      if (cpu[0]->datu_back.valid) delivered.push_back(cpu[0]->datu_back.valid_addr);
    }
    store_lines = GetCapturedStdout();
    start<model::L2ctrl>(m::L2::stat_dump_L2ctrl, l2);
    CaptureStdout();
    run_cycles(1);
    // The store line of that cycle goes with the report.
    for (const std::string& line : lines_of(GetCapturedStdout()))
      if (line.find("=>||") == std::string::npos) report += line + "\n";
    return store_lines + report;
  }
  std::vector<std::int64_t> delivered;
  std::string store_lines, report;
};

TEST_F(WholeModel, TheDriversFetchAndStoresRunThroughAndLeaveNothingBehind) {
  const std::string first = run();

  EXPECT_EQ(std::multiset<std::int64_t>(delivered.begin(), delivered.end()),
            (std::multiset<std::int64_t>{0x66666000, 0x66666020, 0x66666040, 0x66666060}));
  EXPECT_EQ(cpu[0]->sstat_store.is_store, 21);
  EXPECT_EQ(slices[0]->core[0].sstat_store.is_store, 21);
  EXPECT_EQ(slices[1]->core[0].sstat_store.is_store, 0);

  // One store line per cycle; slice 0's pipe and queue fill and drain, slice 1
  // stays idle; no directory line, the directories being empty at cycle 0.
  const std::vector<std::string> lines = lines_of(store_lines);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kEnd + 1));
  EXPECT_EQ(lines.front().substr(0, 8), "   0.0: ");
  bool queued = false;
  for (const std::string& line : lines) {
    const SliceParts p = parts_of(line);
    EXPECT_EQ(p.slice1, kIdleSlice) << line;
    const std::string queue = p.slice0.substr(p.slice0.find("=>|") + 3, 16);
    queued = queued || queue.find_first_of("DG") != std::string::npos;
  }
  EXPECT_TRUE(queued);
  EXPECT_EQ(parts_of(lines.back()).slice0, kIdleSlice);

  const std::vector<std::string> report_lines = lines_of(report);
  EXPECT_EQ(report_lines.size(), 329u);
  EXPECT_THAT(report, HasSubstr("CORE0: Store_count:         21"));
  EXPECT_THAT(report, HasSubstr("SLICE0_CORE0: Store_count:         21"));
  EXPECT_THAT(report, HasSubstr("SLICE1_CORE0: Store_count:          0"));

  EXPECT_EQ(agents_with_data(model::req::kTypeId), 0);
  EXPECT_EQ(agents_with_data(model::arb::kTypeId), 0);
  EXPECT_EQ(req_records(), 0);
  for (const model::slice* s : slices) {
    for (const model::Rcq_tag& e : s->rcq) EXPECT_EQ(e.used, 0);
    for (const model::Core_tag& q : s->core)
      for (const model::Stq_tag& b : q.stq) EXPECT_EQ(b.used, 0);
  }

  restart();
  EXPECT_EQ(run(), first) << "two runs print the same";
}

}  // namespace
}  // namespace slice_test
