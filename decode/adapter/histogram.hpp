// Instruction-mix histograms: per hardware thread and for all threads, how
// often each decode map form completed, how many iops its expansions made,
// how often it took part in a fused pair, and how often each iop name occurred.
#pragma once

#include <cstdint>

#include "decode/tables/pools.hpp"

inline constexpr int kFusedPosition = 10000;  // positions 10000-10009: fused pair 0-9

void histogram_count_this(int op_code, int ext_op, std::uint32_t image, const char* name, int position, int size,
                          int thread, int expansion_type);
void print_imix(int inserted_branches, int thread);
void resetHistogram();
CountRecord* getHistogram(long long* total_arch, long long* total_exp, long long fused_totals[kFusedIndices],
                          int thread);
