// State of the trace feed kept between records, one set for the program (all
// threads share it).
#pragma once

#include <cstdint>

namespace feed {

struct FeedState {
  std::int64_t instructions_read = 0;      // records that passed the first step of `read_inst`
  std::uint32_t synthetic_address = 0;     // next instruction address with `Quorth_prob` above 0
  std::int64_t expansion_position = 0;     // position of the last cracked iop handed out
  int fp_store_noslot = 0;                 // the last load-store-class floating store had no slot
  int micro_split = 0;                     // a microcoded instruction is being split
  std::int64_t micro_split_length = 0;
  int quad_micro = 0;                      // a quadword load is being handed out as three iops
  int quad_split = 0;                      // a quadword load is being split into two loads
};

namespace detail {
inline FeedState state;
}  // namespace detail

// In line: the steps of `read_inst` ask for it several times a record.
inline FeedState& feed_state() { return detail::state; }

}  // namespace feed
