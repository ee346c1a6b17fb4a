/*
 * Sorts addresses into small, medium or large pages by the run's configured ranges, counts
 * instruction fetches by class, and forms real addresses by joining page bits with offset bits.
 * The class that range_page_class picks is also the counter column, and the two address functions
 * choose their mask by class.
 */
#include <cstdio>
#include <cstdlib>

#include "kernel/parms/run_parameters.hpp"
#include "support/pages/pages.hpp"

namespace {

PageSizeTables tables = {};

struct Range {
  const std::int32_t& enable;
  const std::uint32_t (&words)[4];  // upper high, upper low, lower high, lower low
  int page_class;
};

bool contains(const Range& r, std::uint64_t address) { return r.enable > 0 && address_in_range(r.words, address); }

// Bits set in mask come from ea, the rest from ra: ra 0x12345678, ea 0xABC and mask 0xFFF give
// 0x12345ABC.
std::uint32_t in_page(std::uint32_t ra, std::uint32_t ea, std::uint32_t mask) { return (ea & mask) | (ra & ~mask); }

}  // namespace

bool address_in_range(const std::uint32_t (&words)[4], std::uint64_t address) {
  const std::uint64_t upper = std::uint64_t{words[0]} << 32 | words[1];
  const std::uint64_t lower = std::uint64_t{words[2]} << 32 | words[3];
  // Both ends belong to the range, and a lower bound above the upper one matches nothing.
  return address >= lower && address <= upper;
}

PageSizeTables& page_size_tables() { return tables; }

// Row number_of_traces holds the total over the threads, so thread must stay below it or the total
// is counted twice.
void count_page(PageCounts& table, int thread, int column) {
  table[thread][column] += 1;
  table[kernel::run_parameters.number_of_traces][column] += 1;
}

int range_page_class(std::uint64_t address) {
  const kernel::RunParameters& p = kernel::run_parameters;
  const Range ranges[] = {{p.medium_page_range, p.medium_page_range_words, kMediumPage},
                          {p.medium_page_range2, p.medium_page_range2_words, kMediumPage},
                          {p.large_page_range, p.large_page_range_words, kLargePage},
                          {p.large_page_range2, p.large_page_range2_words, kLargePage}};
  // The first match wins, so an address in both a medium and a large range is medium.
  for (const Range& r : ranges)
    if (contains(r, address)) return r.page_class;
  return kSmallPage;
}

int get_ifetch_page_size(int t, std::uint32_t lo, std::uint32_t hi) {
  const int page_class = range_page_class(std::uint64_t{hi} << 32 | lo);
  count_page(tables.i_page_size_all, t, page_class);
  return page_class;
}

std::uint32_t wg_real_addr(std::uint32_t ra, int page_class, std::uint32_t ea) {
  const kernel::RunParameters& p = kernel::run_parameters;
  switch (page_class) {
    // Size minus one is an offset mask only for a power of two: 0x10000 gives 0xFFFF.
    case kMediumPage: return in_page(ra, ea, static_cast<std::uint32_t>(p.medium_page_size) - 1);
    case kLargePage: return in_page(ra, ea, static_cast<std::uint32_t>(p.large_page_size) - 1);
    default: return in_page(ra, ea, 0xFFF);
  }
}

std::uint32_t check_hashed_page_bits(std::uint32_t ra, std::uint32_t ea, int page_class, int n) {
  const kernel::RunParameters& p = kernel::run_parameters;
  switch (page_class) {
    case kSmallPage: return ra;
    case kMediumPage: return in_page(ra, ea, p.medium_page_size_mask);
    case kLargePage: return in_page(ra, ea, p.large_page_size_mask);
    default:
      std::fprintf(stderr, " Error no page size defined for inst %d at trace read time\n", n);
      std::exit(1);
  }
}
