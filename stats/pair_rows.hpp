// Rows of (index, count) pairs: histograms printed in columns, index r + S c
// in column c of row r.
#pragma once

#include <cstdio>

#include "model/meta/vocabulary.hpp"
#include "stats/report_format.hpp"

namespace stats {

// Up to nine pairs a row; the format takes `pairs` pairs.
inline constexpr int kMaxPairs = 9;

// The columns of a histogram table: how many pairs a row holds and the index
// step from one column to the next.
struct PairColumns {
  int pairs;
  int stride;
};

// Whether any counter of row r is nonzero.
inline bool pair_row_used(const model::Count_tag* h, int r, PairColumns cols) {
  for (int c = 0; c < cols.pairs; ++c)
    if (h[r + cols.stride * c].count != 0) return true;
  return false;
}

// Prints row r with the format. The pairs past the format's count are passed
// as zeros and ignored by it.
inline void print_pair_row(const char* format, const model::Count_tag* h, int r, PairColumns cols) {
  int index[kMaxPairs] = {}, count[kMaxPairs] = {};
  for (int c = 0; c < cols.pairs; ++c) {
    index[c] = r + cols.stride * c;
    count[c] = low32(h[index[c]].count);
  }
  std::printf(format, index[0], count[0], index[1], count[1], index[2], count[2], index[3], count[3], index[4],
              count[4], index[5], count[5], index[6], count[6], index[7], count[7], index[8], count[8]);
}

}  // namespace stats
