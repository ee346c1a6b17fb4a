/*
 * Prints the queue grid as labelled text rows and empties the cells for the next interval.
 * install_row_labels spreads the row tables over two arrays indexed by grid row, and the print
 * functions look their labels up there. Occupancy rows hold counts, printed as two lines of
 * digits, while code rows hold event codes that become one symbol per cycle. The window decides
 * whether rows are printed, but the cells are cleared either way.
 */
#include "support/scroll_pipe/queue_rows.hpp"

#include <cstdio>

#include "support/scroll_pipe/scroll_pipe.hpp"
#include "support/scroll_pipe/scroll_symbols.hpp"

namespace scroll {
namespace {

// Entry i labels grid row first + i. Places a table does not fill are null, so the number of used
// entries is kept separately in the row counts below.
struct RowLabels {
  int first;
  const char* code[28];
  const char* name[28];
};

constexpr RowLabels kCoreRows = {
    0,
    {"88", "99", "GG", "HH", "BB", "TT", "UU", "VV", "WW", "AA", "PA", "NA", "MA", "QQ",
     "RA", "OO", "SS", "II", "JJ", "KK", "LL", "CC", "DD", "EE", "FF", "XX", "YY", "11"},
    {"aop", "iop", "fxu", "lsu", "lmm", "lrq", "lmq", "srq", "str", "cmp", "gpr", "fpr", " cr", "lkt",
     "xer", "fps", "non", "ix0", "clb", "ifu", "rjt", "idu", "bht", "mis", "brc", "ix1", "ix2", "ix3"}};

// Row 85, for example, is entry 5 and gets the labels NC and fp1.
constexpr RowLabels kRegisterRows = {
    80,
    {"PB", "PC", "PD", "PE", "NB", "NC", "ND", "NE", "MB", "MC", "MD", "ME", "RB", "RC", "RD", "RE"},
    {"gp0", "gp1", "gp2", "gp3", "fp0", "fp1", "fp2", "fp3", "cr0", "cr1", "cr2", "cr3", "xe0", "xe1", "xe2",
     "xe3"}};

constexpr RowLabels kCodeRows = {34, {"622", "633", "644", "655", "666", "611"},
                                 {"dat", "pf1", "pf2", "pf3", "pf4", "ift"}};

constexpr RowLabels kNestRows = {
    40,
    {"g|", "g|", "g|", "g|", "g|", "g|", "g|", "g|", "g|", "g|", "g|", "g|", "g|", "g|", "g|", "g|"},
    {"dr0", "dr1", "iv0", "iv1", "iv2", "iv3", "bs0", "bs1", "bs2", "ret", " g|", " g|", " g|", " g|", " g|",
     " g|"}};

// These counts must match the tables above. The rows used are 0 to 27, 34 to 39, 40 to 55 and 80
// to 95, which do not overlap and stay below kScrollQueueRows.
constexpr int kCoreRowCount = 28, kRegisterRowCount = 16, kCodeRowCount = 6, kNestRowCount = 16;
constexpr int kDataRow = 34, kFirstPrefetchRow = 35, kLastPrefetchRow = 38, kFetchRow = 39;
// Clearing goes beyond the printed rows: the core range includes the unlabelled rows 28 to 33, and
// the nest range runs on from 55 to 77.
constexpr int kLastClearedCoreRow = 39, kLastClearedNestRow = 77;

const char* code_label[kScrollQueueRows];
const char* name_label[kScrollQueueRows];

// A row without an installed label has a null pointer, which must not reach a %s conversion.
const char* text(const char* label) { return label != nullptr ? label : ""; }

void install(const RowLabels& rows, int count) {
  for (int i = 0; i < count; ++i) {
    code_label[rows.first + i] = rows.code[i];
    name_label[rows.first + i] = rows.name[i];
  }
}

// Columns beyond the current interval length are left alone, since the printers do not read them
// either.
void clear_rows(int thread, int first, int last) {
  for (int row = first; row <= last; ++row)
    for (int c = 0; c < pipe_cycles(); ++c) scroll_area().queue_grid[thread][row][c] = 0;
}

const std::uint64_t* cells(int thread, int row) { return scroll_area().queue_grid[thread][row]; }

// An occupancy row: the tens line, then the units line.
template <typename Digit>
void print_occupancy(int row, long long key, int now, Digit digit, const char* end) {
  // The half number is printed right after the code label, so row 0 appears as 880 for the tens
  // and 881 for the units.
  for (int half = 0; half < 2; ++half) {
    std::printf("%s%d %8d %8d %s", text(code_label[row]), half, static_cast<int>(key), interval_start(now),
                text(name_label[row]));
    std::putchar('|');
    // Occupancy is read from thread 0's part of the grid, whatever the number of threads.
    for (int c = 0; c < pipe_cycles(); ++c) std::putchar(digit(cells(0, row)[c], half));
    std::fputs(end, stdout);
  }
}

// A count of 7 prints as a blank over 7, 42 as 4 over 2, and 130 as * over 0, the star marking a
// count above 99.
char core_digit(std::uint64_t v, int half) {
  if (half == 1) return static_cast<char>('0' + v % 10);
  if (v < 10) return ' ';
  return v <= 99 ? static_cast<char>('0' + v / 10) : '*';
}

// Zero shows as a dot in both lines. Hundreds are dropped without a mark, so 130 prints as 3 over
// 0.
char nest_digit(std::uint64_t v, int half) {
  if (v == 0) return '.';
  if (half == 1) return static_cast<char>('0' + v % 10);
  return v % 100 < 10 ? ' ' : static_cast<char>('0' + (v % 100) / 10);
}

void print_code_row(int thread, int row, CodeRow kind, long long key, int now) {
  std::printf("%s %8d %8d %s", text(code_label[row]), static_cast<int>(key), interval_start(now),
              text(name_label[row]));
  std::putchar('|');
  for (int c = 0; c < pipe_cycles(); ++c) std::putchar(code_row_symbol(kind, cells(thread, row)[c]));
  std::printf("| PLOTI TRACE %d\n", thread);
}

}  // namespace

void install_row_labels() {
  install(kCoreRows, kCoreRowCount);
  install(kRegisterRows, kRegisterRowCount);
  install(kCodeRows, kCodeRowCount);
  install(kNestRows, kNestRowCount);
}

}  // namespace scroll

using namespace scroll;

void print_q_core(long long key, int now) {
  if (in_window(key)) {
    for (int row = 0; row < kCoreRowCount; ++row) print_occupancy(row, key, now, core_digit, "| PLOTQ\n");
    for (int row = kRegisterRows.first; row < kRegisterRows.first + kRegisterRowCount; ++row)
      print_occupancy(row, key, now, core_digit, "| PLOTQ\n");
    // The data row is printed once, from thread 0; the prefetch and fetch rows follow for every
    // thread of the pipe.
    print_code_row(0, kDataRow, CodeRow::Data, key, now);
    for (int j = 0; j < pipe_threads(); ++j)
      for (int row = kFirstPrefetchRow; row <= kLastPrefetchRow; ++row)
        print_code_row(j, row, CodeRow::Prefetch, key, now);
    for (int j = 0; j < pipe_threads(); ++j) print_code_row(j, kFetchRow, CodeRow::Fetch, key, now);
  }
  // Clearing stands outside the window test so that cells of an unprinted interval cannot show up
  // in a later one.
  for (int j = 0; j < pipe_threads(); ++j) {
    clear_rows(j, 0, kLastClearedCoreRow);
    clear_rows(j, kRegisterRows.first, kRegisterRows.first + kRegisterRowCount - 1);
  }
}

// Nest rows are kept in thread 0's part of the grid, so one clear is enough.
void print_q_gps(long long key, int now) {
  if (in_window(key))
    for (int row = kNestRows.first; row < kNestRows.first + kNestRowCount; ++row)
      print_occupancy(row, key, now, nest_digit, "| TRACE 0 \n");
  clear_rows(0, kNestRows.first, kLastClearedNestRow);
}
