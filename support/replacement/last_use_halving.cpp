/*
 * Picks a replacement victim from an array of entries by repeated halving: the newest stamp of
 * each half is found, and the half whose newest stamp is older is kept until one entry remains.
 * The public functions are thin wrappers that instantiate one of two templates for their entry
 * type. The plain walk compares `tstamp` alone, while the data-ERAT walk can settle ties by
 * `last_tstamp` and trace its steps. No entry is modified on the way.
 */
#include "support/replacement/last_use_halving.hpp"

#include <cstdio>

#include "kernel/parms/run_parameters.hpp"

namespace replacement {
namespace {

// Stamps compare as unsigned, so a negative one such as -1 counts as newer than every non-negative
// stamp.
std::uint64_t time_of(std::int64_t stamp) { return static_cast<std::uint64_t>(stamp); }

template <typename Entry>
std::uint64_t newest(const Entry* first, std::uint64_t count) {
  std::uint64_t top = 0;
  for (std::uint64_t i = 0; i < count; ++i)
    if (time_of(first[i].tstamp) > top) top = time_of(first[i].tstamp);
  return top;
}

// Greatest `last_tstamp` among the entries whose `tstamp` equals `stamp`.
template <typename Entry>
std::uint64_t newest_second_key(const Entry* first, std::uint64_t count, std::uint64_t stamp) {
  std::uint64_t top = 0;
  for (std::uint64_t i = 0; i < count; ++i)
    if (time_of(first[i].tstamp) == stamp && time_of(first[i].last_tstamp) > top)
      top = time_of(first[i].last_tstamp);
  return top;
}

// Ties go to the second half, so n entries with equal stamps give the last one. The choice follows
// the newest stamp of each half, not the smallest stamp overall: 1, 9, 5, 6 compares 9 with 6,
// keeps 5 and 6, and returns the entry stamped 5.
template <typename Entry>
std::int64_t halve(const Entry* entries, std::uint64_t n) {
  if (n == 0) return 0;
  while (n > 1) {
    // h is at least 1 here, so neither half is empty; for odd n the second half is the larger.
    const std::uint64_t h = n / 2;
    if (newest(entries, h) >= newest(entries + h, n - h)) {
      entries += h;
      n -= h;
    } else {
      n = h;
    }
  }
  return entries[0].number;
}

template <typename Entry>
void print_half(const Entry* first, std::uint64_t count) {
  for (std::uint64_t i = 0; i < count; ++i)
    std::fprintf(stderr, " b %d %d ", static_cast<int>(first[i].number), static_cast<int>(first[i].tstamp));
  std::fprintf(stderr, "\n");
}

template <typename Entry>
void print_times(const Entry* entries, std::uint64_t n) {
  for (int i = 0; i < 12; ++i) std::fprintf(stderr, "  %6d  ", i);
  std::fprintf(stderr, "\n");
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i > 0 && i % 12 == 0) std::fprintf(stderr, "\n");
    std::fprintf(stderr, "  %6d  ", static_cast<int>(entries[i].tstamp));
  }
}

template <typename Entry>
std::int64_t halve_derat(const Entry* entries, std::uint64_t n, int mode, int debug) {
  if (n == 0) return 0;
  const kernel::RunParameters& p = kernel::run_parameters;
  // The tie switch follows `mode`, not the entry type; a mode other than 1 reads
  // `erat2_lru_tie_break`.
  const std::int32_t tie_switch = mode == 1 ? p.erat_lru_tie_break : p.erat2_lru_tie_break;
  if (debug == 1) print_times(entries, n);
  while (n > 1) {
    const std::uint64_t h = n / 2;
    const std::uint64_t a = newest(entries, h);
    const std::uint64_t b = newest(entries + h, n - h);
    if (debug != 0) {
      std::fprintf(stderr, "\n");
      print_half(entries, h);
      print_half(entries + h, n - h);
      std::fprintf(stderr, " A %llu B %llu \n", static_cast<unsigned long long>(a),
                   static_cast<unsigned long long>(b));
    }
    bool second_half = a >= b;
    // If both halves have newest stamp 7, with `last_tstamp` 4 in the first and 6 in the second, 4
    // >= 6 fails and the first half is kept, where the plain rule would take the second. A tie at
    // 0 skips this step and takes the second half.
    if (a == b && a != 0 && tie_switch == 1)
      second_half = newest_second_key(entries, h, a) >= newest_second_key(entries + h, n - h, a);
    if (second_half) {
      entries += h;
      n -= h;
    } else {
      n = h;
    }
  }
  if (debug != 0) std::fprintf(stderr, " select %d \n", static_cast<int>(entries[0].number));
  return entries[0].number;
}

}  // namespace
}  // namespace replacement

using replacement::halve;
using replacement::halve_derat;

std::int64_t binlru(const model::Dir4_tag* entries, std::uint64_t n) { return halve(entries, n); }
std::int64_t binlru_L1_5(const model::L1_5_dir_tag* entries, std::uint64_t n) { return halve(entries, n); }
std::int64_t binlru_L1I(const model::Dir3_tag* entries, std::uint64_t n) { return halve(entries, n); }
std::int64_t binlru_ierat(const model::Ierat_dir_tag* entries, std::uint64_t n) { return halve(entries, n); }
std::int64_t binlru_ierat_local(const model::Ierat_dir2_tag* entries, std::uint64_t n) {
  return halve(entries, n);
}
std::int64_t binlru_shl_table(const model::SHL_TABLE_tag* entries, std::uint64_t n) { return halve(entries, n); }

std::int64_t binlru_derat(const model::Erat_dir_tag* entries, std::uint64_t n, int mode, int debug) {
  return halve_derat(entries, n, mode, debug);
}
std::int64_t binlru_derat(const model::Erat2_dir_tag* entries, std::uint64_t n, int mode, int debug) {
  return halve_derat(entries, n, mode, debug);
}
