/*
 * Checks how addresses are sorted into small, medium and large pages, how page offsets are merged
 * into real addresses, and how page table group addresses are built in 64-bit and 32-bit form. The
 * functions under test read their settings from the global run parameters, so a test changes a
 * setting and then calls again. The fixture restores the defaults before each test, but the page
 * size counters are a separate global that the fetch test clears itself. Refused settings end the
 * process, so those calls run as death tests.
 */
#include "support/pages/pages.hpp"

#include <gtest/gtest.h>

#include "kernel/parms/run_parameters.hpp"

namespace {

class Pages : public ::testing::Test {
 protected:
  void SetUp() override { kernel::run_parameters = kernel::RunParameters{}; }
  kernel::RunParameters& p = kernel::run_parameters;

  // Bounds go in as 32-bit halves, upper bound first and high half before low: an upper bound of
  // 0x1'0000'FFFF becomes words 1 and 0xFFFF.
  static void set_range(std::int32_t& enable, std::uint32_t (&words)[4], std::uint64_t lower, std::uint64_t upper) {
    enable = 1;
    words[0] = static_cast<std::uint32_t>(upper >> 32);
    words[1] = static_cast<std::uint32_t>(upper);
    words[2] = static_cast<std::uint32_t>(lower >> 32);
    words[3] = static_cast<std::uint32_t>(lower);
  }
};

TEST_F(Pages, FetchClassByRanges) {
  page_size_tables() = PageSizeTables{};
  p.number_of_traces = 2;  // the total row follows the traces in use, not the build
  set_range(p.medium_page_range2, p.medium_page_range2_words, 0x1'0000'0000, 0x1'0000'FFFF);
  set_range(p.large_page_range, p.large_page_range_words, 0x1'0000'8000, 0x2'0000'0000);
  EXPECT_EQ(get_ifetch_page_size(0, 0x1000, 0), kSmallPage);
  EXPECT_EQ(get_ifetch_page_size(0, 0x9000, 1), kMediumPage);     // in both: medium first
  EXPECT_EQ(get_ifetch_page_size(1, 0x0000FFFF, 1), kMediumPage);  // an upper bound belongs to the range
  // The low word comes before the high word in the arguments, so this is address 0x2'0000'0000,
  // exactly the upper bound of the large range.
  EXPECT_EQ(get_ifetch_page_size(1, 0, 2), kLargePage);
  p.large_page_range = 0;  // disabled
  EXPECT_EQ(get_ifetch_page_size(1, 0, 2), kSmallPage);
  const PageSizeTables& t = page_size_tables();
  EXPECT_EQ(t.i_page_size_all[0][kSmallPage], 1);
  EXPECT_EQ(t.i_page_size_all[1][kMediumPage], 1);
  // Row 2 is the total for two traces: one medium fetch from trace 0 plus one from trace 1.
  EXPECT_EQ(t.i_page_size_all[2][kMediumPage], 2);
  EXPECT_EQ(t.i_page_size_all[2][kSmallPage], 2);
  EXPECT_EQ(t.i_page_size_all[8][kSmallPage], 0);
  // The fetch side counts apart from the trace feed's instruction table.
  for (const auto& row : t.i_page_size_trace)
    for (std::int32_t n : row) EXPECT_EQ(n, 0);
}

TEST_F(Pages, RealAddressByClass) {
  // The page size decides how many low bits come from the third argument: 12 bits (F01) here, 24
  // for 16 MB and 16 for 0x10000.
  EXPECT_EQ(wg_real_addr(0x12345678, kSmallPage, 0xABCDEF01), 0x12345F01u);
  EXPECT_EQ(wg_real_addr(0x12345678, kMediumPage, 0xABCDEF01), 0x12CDEF01u);  // 16 MB default
  p.large_page_size = 0x10000;
  EXPECT_EQ(wg_real_addr(0x12345678, kLargePage, 0xABCDEF01), 0x1234EF01u);

  EXPECT_EQ(check_hashed_page_bits(0x12345678, 0xABCDEF01, kSmallPage, 0), 0x12345678u);
  p.medium_page_size_mask = 0;  // size not set yet: ra unchanged
  EXPECT_EQ(check_hashed_page_bits(0x12345678, 0xABCDEF01, kMediumPage, 0), 0x12345678u);
  p.large_page_size_mask = 0xFFFF;
  EXPECT_EQ(check_hashed_page_bits(0x12345678, 0xABCDEF01, kLargePage, 0), 0x1234EF01u);
  EXPECT_EXIT(check_hashed_page_bits(0, 0, 3, 77), ::testing::ExitedWithCode(1),
              "^ Error no page size defined for inst 77 at trace read time\n$");
}

TEST_F(Pages, PtegAddress64) {
  std::int64_t lo = -1, hi = -1;
  // The hash is 0x345 ^ 0x12 = 0x357. Shifted by 7 it gives 0x1AB80, and the default table origin
  // adds bit 23.
  EXPECT_EQ(compute_pteg_address(0x00345000, 0x12, 0, &lo, &hi, 0, 1), 1);
  EXPECT_EQ(lo, 0x0081AB80);
  EXPECT_EQ(hi, 0);
  // 0xFFFF << 23 is 0x7F'FF80'0000, so the origin spills seven bits into the high word.
  p.taborg = 65535;
  compute_pteg_address(0x00345000, 0x12, 0, &lo, &hi, 0, 1);
  EXPECT_EQ(lo, 0xFF81AB80);
  EXPECT_EQ(hi, 0x7F);
  p.taborg = 1;
  p.num_ptegs = 5;  // the hash still keeps 11 bits
  compute_pteg_address(0x7FF000, 0, 0, &lo, &hi, 0, 1);
  // Origin bit 4 falls inside the 11 hash bits and is ORed in, so the group number stays 0x7FF.
  EXPECT_EQ(lo, (0x7FFLL | 1 << 4) << 7);
  p.num_ptegs = 36;  // beyond 32: the segment's high word and the origin reach the high word
  compute_pteg_address(0x00345000, 0x12, 0x5, &lo, &hi, 0, 1);
  EXPECT_EQ(lo, 0x357 << 7);
  EXPECT_EQ(hi, (0x5 | 1 << 3) << 7);
}

TEST_F(Pages, PtegAddress32AndMarks) {
  std::int64_t lo = -1, hi = -1;
  p.addr_64 = 0;
  compute_pteg_address(0x00345000, 0x12, 0, &lo, &hi, 3, 1);
  EXPECT_EQ(lo, (0x357 | 1 << 16) << 6);
  EXPECT_EQ(hi, 0);
  p.traces_have_diff_pteg_ra_i = 1;
  p.diff_pteg_ra = 1;
  compute_pteg_address(0x00345000, 0x12, 0, &lo, &hi, 3, 1);
  // The instruction side adds the trace number in the top bits: 3 << 28 is 0x30000000, on top of
  // the 0x80000000 that the data side also gets.
  EXPECT_EQ(hi, 0xB0000000);
  compute_pteg_address(0x00345000, 0x12, 0, &lo, &hi, 3, 0);  // the data side is not marked
  EXPECT_EQ(hi, 0x80000000);
  p.random_lower_pteg_addr = 1;
  compute_pteg_address(0x00345000, 0x12, 0, &lo, &hi, 3, 1);
  // The address is random here, so only its 128-byte alignment can be checked.
  EXPECT_EQ(lo & 0x7F, 0);
}

// From 32 groups' bits on, the 32-bit form's origin is shifted out and its mask stays at 19 bits.
TEST_F(Pages, PtegAddress32WideTables) {
  p.addr_64 = 0;
  for (int n : {32, 33, 40}) {
    std::int64_t lo = -1, hi = -1;
    p.num_ptegs = n;
    compute_pteg_address(0x00345000, 0x12, 0, &lo, &hi, 0, 1);
    EXPECT_EQ(lo, 0x357 << 6) << n;
    EXPECT_EQ(hi, 0) << n;
  }
}

TEST_F(Pages, PtegCountOutsideRangeIsRefused) {
  std::int64_t lo, hi;
  // One past the 40 that the wide table test still accepts.
  p.num_ptegs = 41;
  EXPECT_EXIT(compute_pteg_address(0, 0, 0, &lo, &hi, 0, 1), ::testing::ExitedWithCode(1), "num_ptegs 41");
  p.num_ptegs = 1;
  EXPECT_EXIT(compute_pteg_address(0, 0, 0, &lo, &hi, 0, 1), ::testing::ExitedWithCode(1), "num_ptegs 1");
}

}  // namespace
