// Per-row tables of iop-name occurrences behind the IOP-FREQUENCIES report:
// rows 0-7 for the hardware threads, row 8 for all threads, 50 buckets each.
#pragma once

#include <cstdint>

#include "decode/tables/pools.hpp"

void count_this_now(const char* name, int non_expanded, int thread);
// The row's records sorted by descending count (return with add_to_free_iop_count);
// adds the row's non-expanded and expanded counts to the two totals.
IopCountRecord* get_iop_count(std::int64_t* sum_non_expanded, std::int64_t* sum_expanded, int thread);
void print_iop_table(int thread);
// Empties every bucket of every row; the chained records are not returned.
void clear_iop_tables();
// Empties every bucket of one row and returns its chained records.
void reset_iop_table(int thread);
