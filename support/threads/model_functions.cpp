/*
 * Small helpers over the run's state and over plain integers. Some update counters in the shared
 * statistics object or the accumulator here, others compute tag folds, address carries and
 * logarithms without touching state, and the sentinel check can end the run.
 */
#include "support/threads/model_functions.hpp"

#include <cstdio>
#include <cstdlib>

#include "kernel/driver/run_state.hpp"

namespace {

TlbAccessTotals tlb_totals;

inline constexpr std::int64_t kSentinel = 123456789;
inline constexpr int kCountedRegisters = 200;  // general and floating-point registers

}  // namespace

void log_regs(const model::Inst_tag* record) {
  const std::int64_t written[] = {record->reg_write_A, record->reg_write_B, record->reg_write_C};
  for (const std::int64_t w : written) {
    const auto n = static_cast<std::int32_t>(w);
    // Register 137 is counted in cell [1][37]; numbers below 0 or from 200 up are skipped.
    if (n >= 0 && n < kCountedRegisters) ++driver::stat_object->REG_WRITE_HISTO[record->trace][n / 100][n % 100].count;
  }
}

int tlb_stats(int) {
  const auto v = static_cast<float>(driver::completed_copy);
  ++tlb_totals.count;
  tlb_totals.sum += v;
  tlb_totals.sum_of_squares += v * v;
  return 1;
}

const TlbAccessTotals& tlb_access_totals() { return tlb_totals; }

int get_folded_tag(int value, int width, int bits) {
  // This is a count and not a parity: three set bits give 3, where XOR of one-bit chunks would
  // give 1.
  if (width == 1) {
    int ones = 0;
    for (int i = 0; i < bits && i < 32; ++i) ones += (value >> i) & 1;
    return ones;
  }
  // A width of 0 or less has an empty mask (and would never use up the bits).
  if (width <= 0 || bits <= 0) return 0;
  // Shifting a 32-bit value by 32 or more is undefined, so wide folds get a full mask here and a
  // sign fill below.
  const int mask = width >= 32 ? -1 : static_cast<int>((1u << width) - 1);
  int folded = 0;
  // Value 0xABC with width 4 and bits 12 folds C, B and A into 0xD. The last chunk is taken at
  // full width even when fewer bits remain.
  do {
    bits -= width;
    folded ^= value & mask;
    value = width >= 32 ? (value < 0 ? -1 : 0) : value >> width;
  } while (bits > 0);
  return folded;
}

int get_carrys(std::uint32_t ea_low, std::uint32_t ea_high, std::uint32_t d_low, std::uint32_t d_high, int flag,
               int* c32, int* c48, int* c16) {
  const std::uint64_t ea = std::uint64_t{ea_high} << 32 | ea_low;
  const std::uint64_t d = std::uint64_t{d_high} << 32 | d_low;
  // Recovers the base from the sum, modulo 2^64, so the additions can be replayed on parts of it.
  // With ea 0x100000000 and d 1 the base is 0xFFFFFFFF, and c32 becomes 1.
  const std::uint64_t base = ea - d;
  *c32 = static_cast<int>(((base & 0xFFFFFFFF) + (d & 0xFFFFFFFF)) >> 32);
  constexpr std::uint64_t kLow48 = (std::uint64_t{1} << 48) - 1;
  *c48 = static_cast<int>(((base & kLow48) + (d & kLow48)) >> 48);
  // Adds bits 32 to 47 alone; the carry into them comes from flag, not from c32.
  const std::uint64_t mid = ((base >> 32) & 0xFFFF) + ((d >> 32) & 0xFFFF) + (flag > 0 ? 1 : 0);
  *c16 = mid >= 0x10000 ? 1 : 0;
  return 1;
}

// Halves the search range at each step: 1000 passes the 2^8 test, leaving 3, whose upper bit adds
// 1 for a result of 9.
int log_base2(std::uint32_t n) {
  int log = 0;
  if (n >= 1u << 16) {
    log += 16;
    n >>= 16;
  }
  if (n >= 1u << 8) {
    log += 8;
    n >>= 8;
  }
  if (n >= 1u << 4) {
    log += 4;
    n >>= 4;
  }
  if (n >= 4) {
    log += 2;
    n >>= 2;
  }
  if ((n & 3) >= 2) log += 1;
  return log;
}

void check_stat_sentinels(const char* side) {
  const model::stat_& s = *driver::stat_object;
  const std::int64_t sentinels[] = {s.alignment_test1, s.alignment_test2, s.alignment_test3,
                                    s.alignment_test4, s.alignment_test5, s.alignment_test6};
  bool failed = false;
  for (int i = 0; i < 6; ++i) {
    if (sentinels[i] == kSentinel) continue;
    std::fprintf(stderr, "ERROR stat structure in T code and %s mismatch, value %d/%d\n", side, i + 1,
                 static_cast<int>(sentinels[i]));
    failed = true;
  }
  if (failed) std::exit(1);
}

void test_alignment() { check_stat_sentinels("C"); }
