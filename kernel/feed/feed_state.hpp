// State of the trace feed kept between records, one set for the program (all
// threads share it), and the page-size count tables the statistics report prints.
#pragma once

#include <cstdint>

#include "support/pages/pages.hpp"

namespace feed {

// Column of the page count tables for a page size the trace did not give.
inline constexpr int kPageUnknown = 3;

struct FeedState {
  std::int64_t instructions_read = 0;      // records that passed the first step of `read_inst`
  std::uint32_t synthetic_address = 0;     // next instruction address with `Quorth_prob` above 0
  std::int64_t expansion_position = 0;     // position of the last cracked iop handed out
  int fp_store_noslot = 0;                 // the last load-store-class floating store had no slot
  int micro_split = 0;                     // a microcoded instruction is being split
  std::int64_t micro_split_length = 0;
  int quad_micro = 0;                      // a quadword load is being handed out as three iops
  int quad_split = 0;                      // a quadword load is being split into two loads
  // Data page classes by address range and from the trace, in the form of the
  // instruction page counts (ifetch_page_counts).
  PageCounts data_range_pages = {};
  PageCounts data_trace_pages = {};
};

FeedState& feed_state();

// Counts a page class for the thread and in the total row.
void count_page(PageCounts& table, int thread, int column);

}  // namespace feed
