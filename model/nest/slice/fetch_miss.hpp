// The sources of the slice miss model: the random stream that picks each (the
// data side's; the instruction side draws from the stream 30 above), the code
// reported as the request's `source` and the latencies of its four 32-byte
// beats, the L3 rows by the "Slice" penalties.
#pragma once

#include <cstdint>

#include "model/common/common.hpp"

namespace model::slice_model {

struct SourceRow {
  std::int64_t stream;
  std::int64_t source;
  std::int64_t stat_::*penalty[4];  // null: the fixed beat time
};

inline constexpr std::uint64_t kFixedBeat = 10;  // kBeatLead + 4: the beat 4 cycles after the draw
inline constexpr std::uint64_t kBeatLead = 6;    // cycles of a penalty spent before the draw

inline constexpr SourceRow kSources[] = {
    {41, 2, {}},
    {42, 3, {}},
    {43, 4, {&stat_::penalty_local_L3_32, &stat_::penalty_local_L3_64, &stat_::penalty_local_L3_96,
             &stat_::penalty_local_L3_128}},
    {44, 5, {&stat_::penalty_near_L3_32, &stat_::penalty_near_L3_64, &stat_::penalty_near_L3_96,
             &stat_::penalty_near_L3_128}},
    {45, 6, {&stat_::penalty_far_L3_32, &stat_::penalty_far_L3_64, &stat_::penalty_far_L3_96,
             &stat_::penalty_far_L3_128}},
    {46, 7, {}},
    {47, 8, {}},
    {48, 9, {}},
    {49, 10, {}},
    {50, 11, {}},
    {51, 12, {}},
};

// When no stream draws 1: the source and its beats' offsets from the draw.
inline constexpr std::int64_t kUnsourced = 13;
inline constexpr std::uint64_t kUnsourcedBeat[4] = {255, 261, 267, 273};

// The draw of the source streams (each `stream` + `offset`) in the table's
// order: the first that yields 1, null when none does; `bad` is set by a draw
// other than 0 or 1.
const SourceRow* draw_source(std::int64_t offset, bool& bad);

// Sets the request's source and its four beat times from a draw at cycle t.
void set_beats(req& r, const SourceRow* from, const stat_& st, std::uint64_t t);

// The cycle of a beat `offset` cycles (a penalty, with its lead) after a
// draw at cycle t; an offset within the lead gives t itself.
std::uint64_t beat_time(std::uint64_t t, std::uint64_t offset);

// The offset of beat `beat` (0 to 3) of a source row.
std::uint64_t source_beat_offset(const SourceRow& row, const stat_& st, int beat);

}  // namespace model::slice_model
