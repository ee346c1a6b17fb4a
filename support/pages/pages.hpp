// Page-size classes of addresses (0 small 4 KB pages, 1 medium, 2 large), real
// addresses built from a real page and an effective address by class, and the
// real address of a page-table entry group (PTEG) of the hashed page table.
#pragma once

#include <cstdint>

inline constexpr int kSmallPage = 0;
inline constexpr int kMediumPage = 1;
inline constexpr int kLargePage = 2;

// Page-size count tables: one row per thread slot and a total row at index
// number_of_traces; columns small, medium, large, unknown (no page size in the
// trace) and one that is never counted.
inline constexpr int kPageUnknown = 3;
inline constexpr int kPageRows = 9;
inline constexpr int kPageColumns = 5;
using PageCounts = std::int32_t[kPageRows][kPageColumns];

// The four tables the statistics report prints and its reset clears.
struct PageSizeTables {
  PageCounts i_page_size_trace;  // instructions read, by the trace's page size (the trace feed)
  PageCounts i_page_size_all;    // fetch addresses, by the configured ranges (get_ifetch_page_size)
  PageCounts d_page_size_trace;  // data addresses of memory instructions, by class (the trace feed)
  PageCounts d_page_size_all;    // the same with use_full_ra_d, unknown without the trace's page size
};
PageSizeTables& page_size_tables();

// Adds 1 to a column in the thread's row and in the total row.
void count_page(PageCounts& table, int thread, int column);

// A 64-bit address range of four words (upper high, upper low, lower high,
// lower low), inclusive at both ends.
bool address_in_range(const std::uint32_t (&words)[4], std::uint64_t address);

// The class of an address by the configured medium and large ranges (medium
// wins where both hold it).
int range_page_class(std::uint64_t address);

// The class of the fetch address hi:lo by the configured medium and large
// ranges; counts it in i_page_size_all for thread t and in the total row.
int get_ifetch_page_size(int t, std::uint32_t lo, std::uint32_t hi);

// The real address of ea in the page of ra, by class 0 to 2 (page sizes).
std::uint32_t wg_real_addr(std::uint32_t ra, int page_class, std::uint32_t ea);

// The same by the page masks; a class other than 0 to 2 ends the run.
std::uint32_t check_hashed_page_bits(std::uint32_t ra, std::uint32_t ea, int page_class, int n);

// Builds the PTEG mask table (done on the first 64-bit PTEG computation).
void make_masks();

// The PTEG real address of ea with segment identifier words v (low), w (high),
// for thread `thread` on side 1 (instruction) or 0 (data), into *lo and *hi as
// unsigned 32-bit values. num_ptegs outside 2 to 40 ends the run. Returns 1.
int compute_pteg_address(std::uint32_t ea, std::uint32_t v, std::uint32_t w, std::int64_t* lo, std::int64_t* hi,
                         int thread, int side);
