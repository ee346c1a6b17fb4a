// Victim choice by last-use-time halving: the entry range is halved again and
// again towards the half whose newest use is older, until one entry is left.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

// Each returns the `number` field of the least recently used of the first n
// entries (by `tstamp`, unsigned). n = 0 has no entry to choose and gives 0.
std::int64_t binlru(const model::Dir4_tag* entries, std::uint64_t n);
std::int64_t binlru_L1_5(const model::L1_5_dir_tag* entries, std::uint64_t n);
std::int64_t binlru_L1I(const model::Dir3_tag* entries, std::uint64_t n);
std::int64_t binlru_ierat(const model::Ierat_dir_tag* entries, std::uint64_t n);
std::int64_t binlru_ierat_local(const model::Ierat_dir2_tag* entries, std::uint64_t n);
std::int64_t binlru_shl_table(const model::SHL_TABLE_tag* entries, std::uint64_t n);

// The same over a data-ERAT level, with `last_tstamp` breaking ties of the two
// halves' newest times when the mode's tie switch is 1 (`erat_lru_tie_break`
// for mode 1, `erat_dir`; `erat2_lru_tie_break` for mode 2, `erat2_dir`). A
// non-zero debug switch traces the walk on stderr.
std::int64_t binlru_derat(const model::Erat_dir_tag* entries, std::uint64_t n, int mode, int debug);
std::int64_t binlru_derat(const model::Erat2_dir_tag* entries, std::uint64_t n, int mode, int debug);
