/*
 * Checks the packed bit vectors that record which power positions changed between two calls. The
 * first call only takes a snapshot; later calls each append 44 bytes, 11 words of 32 bits, with
 * position 0 in the top bit of word 0. Children do the writing and exit to complete the gzip file,
 * which the parent then unpacks and decodes. The remaining tests cover restart, file naming and
 * the ways a compressor can fail.
 */
#include "support/power/power_vectors.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "kernel/parms/run_parameters.hpp"
#include "tests/support/compress/quitting_compressor.hpp"
#include "tests/support/power/decompressed.hpp"

namespace {

// Builds a little-endian word. The unsigned casts prevent sign extension, and the last byte is
// widened first so that a set top bit is not shifted into the sign of an int.
std::uint32_t word(const std::string& data, std::size_t at) {
  return static_cast<std::uint8_t>(data[at]) | static_cast<std::uint8_t>(data[at + 1]) << 8 |
         static_cast<std::uint8_t>(data[at + 2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(data[at + 3])) << 24;
}

class PowerVectors : public testing::Test {
 protected:
  void SetUp() override {
    kernel::run_parameters = kernel::RunParameters{};
    kernel::run_parameters.use_local_bit_dir = 2;
    power_settings().bit_vector_dir = testing::TempDir();
    power_settings().workload = testing::UnitTest::GetInstance()->current_test_info()->name();
    power_settings().out = out.get();
    path = testing::TempDir() + "/" + power_settings().workload + ".power.gz";
    // A file left by an earlier run could otherwise pass for this test's output.
    std::filesystem::remove(path);
  }
  std::unique_ptr<model::stat_> out = std::make_unique<model::stat_>();
  std::string path;
};

TEST_F(PowerVectors, OneVectorPerIntervalAfterTheFirstInPositionOrder) {
  IN_CHILD(for (int i = 0; i < 4; ++i) {
    out->POWER_ICACHE_STATS[0][0].count += 1;  // positions 0 and 186, every interval
    out->POWER_SIM[0][0][0].count += i == 2;   // positions 101 and 172, third vector only
    write_power_scroll();
  });
  const std::string data = decompressed("gzip", path);
  // Four calls give three vectors because the first has nothing to compare with.
  ASSERT_EQ(data.size(), 3u * 44u);
  for (int v = 0; v < 3; ++v) {
    const std::size_t at = v * 44u;
    // The change at i == 2 appears in the second vector, v == 1. Position 101 is word 3, bit 31 -
    // 5 = 26; position 172 is word 5, bit 31 - 12 = 19.
    const std::uint32_t w101 = v == 1 ? 1u << (31 - 101 % 32) : 0u;
    const std::uint32_t w172 = v == 1 ? 1u << (31 - 172 % 32) : 0u;
    EXPECT_EQ(word(data, at), 1u << 31);
    EXPECT_EQ(word(data, at + 4 * 3), w101);
    EXPECT_EQ(word(data, at + 4 * 5), w172 | 1u << (31 - 186 % 32));
    for (int w : {1, 2, 4, 6, 7, 8, 9, 10}) EXPECT_EQ(word(data, at + 4 * w), 0u) << v << " " << w;
  }
}

TEST_F(PowerVectors, RestartEmptiesTheFileAndComparesWithTheSnapshotBeforeIt) {
  IN_CHILD(write_power_scroll(); out->BHT_ACC[0].count = 3; write_power_scroll(); write_power_scroll();
           out->BHT_ACC[0].count = 0;  // the reset sets the counter back
           request_power_restart(); write_power_scroll());
  const std::string data = decompressed("gzip", path);
  // Two vectors were written before the restart, so a size of 44 shows that they are gone and one
  // new vector remains.
  ASSERT_EQ(data.size(), 44u);
  EXPECT_EQ(word(data, 0), 1u << (31 - 6));  // position 6 changed against the snapshot before the reset
}

TEST_F(PowerVectors, PowrNameAndDirectoryChoice) {
  kernel::RunParameters& p = kernel::run_parameters;
  // With this setting at 0 the file goes to the power trace directory, and the given name replaces
  // the workload's.
  p.use_local_bit_dir = 0;
  power_settings().power_trace_dir = testing::TempDir();
  p.powr_name.given = true;
  std::snprintf(p.powr_name.text, sizeof p.powr_name.text, "named");
  std::filesystem::remove(testing::TempDir() + "/named.power.gz");
  EXPECT_EXIT(
      {
        write_power_scroll();
        std::exit(0);
      },
      testing::ExitedWithCode(0), "\\[ppc_read_qx\\] Opened gzip -c > .*named.power.gz, collecting power vectors\n");
  EXPECT_TRUE(std::filesystem::exists(testing::TempDir() + "/named.power.gz"));
  // A single call writes no vector, yet the file must still be a complete gzip stream.
  EXPECT_EQ(decompressed("gzip", testing::TempDir() + "/named.power.gz"), "");
}

TEST_F(PowerVectors, CompressorThatCannotStartEndsTheRun) {
  power_settings().bit_vector_dir = "/nonexistent-directory";
  EXPECT_EXIT(write_power_scroll(), testing::ExitedWithCode(1), "^Error opening gzip -c > /nonexistent-directory/");
}

TEST_F(PowerVectors, FailedWriteEndsTheRun) {
  const auto write_until_refused = [] {
    put_quitting_compressor_on_path("gzip");
    // Only a refused write ends this loop, so an unnoticed error would hang the test.
    for (;;) write_power_scroll();
  };
  EXPECT_EXIT(write_until_refused(), testing::ExitedWithCode(1), "Error reached EOF on write\\?\n$");
}

TEST(PowerName, WorkloadDescriptionUpTo190Characters) {
  EXPECT_EQ(power_name_part(std::string(190, 'w')).size(), 190u);
  // One character over the limit shortens the name to 189, not to 190.
  EXPECT_EQ(power_name_part(std::string(191, 'w')).size(), 189u);
  EXPECT_EQ(power_name_part("job"), "job");
}

}  // namespace
