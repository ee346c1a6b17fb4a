// Small functions over model state that model methods, the run driver and the
// statistics report call.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

// The stall reason a completing group is charged with (see tell_moi.cpp);
// `entry` is the group's completion-table entry, `result` its bb's x cell,
// `row_marks` the entry's stall-row marks where the build keeps them
// (model/common/stall_counts.hpp; null: every record is tested).
int tell_moi(model::Cmpl_tag* entry, int mode, std::int64_t* result, int tag, std::int64_t* row_marks = nullptr);

// Counts the written general and floating-point registers of a completed
// instruction in the statistics object's REG_WRITE_HISTO.
void log_regs(const model::Inst_tag* record);

// Counts one translation-buffer access with the current completed-instruction
// copy; returns 1.
int tlb_stats(int unused);

// The translation-buffer access accumulator that the statistics report prints.
struct TlbAccessTotals {
  int count = 0;
  float sum = 0.0f;
  float sum_of_squares = 0.0f;
};
const TlbAccessTotals& tlb_access_totals();

// The count-cache tag folding: a bit count for width 1, else the XOR of
// width-bit chunks of the low `bits` bits.
int get_folded_tag(int value, int width, int bits);

// The carries of the effective-address addition base + displacement; returns 1.
int get_carrys(std::uint32_t ea_low, std::uint32_t ea_high, std::uint32_t d_low, std::uint32_t d_high, int flag,
               int* c32, int* c48, int* c16);

// floor(log2 n); 0 for 0.
int log_base2(std::uint32_t n);

// The start-up check that the six sentinels of the statistics object hold
// 123456789; ends the run (status 1) after reporting every mismatch, each
// line naming `side` ("ERROR stat structure in T code and <side> mismatch").
void check_stat_sentinels(const char* side);

// The support library's own sentinel check (side "C").
void test_alignment();

// Facilities the model does not call.
int get_carrys_xform(std::uint32_t ea_low, std::uint32_t ea_high, std::uint32_t ra_low, std::uint32_t ra_high,
                     std::uint32_t rb_low, std::uint32_t rb_high, int* c32, int* c48);
int my_l1D_cache(int thread, std::uint32_t address);
int kesk_thread_pri(int a, int w1, int w2);
int find_on_chip_mem(std::uint32_t address);
void save_addr_call(const int* pointer);
int infinite();
