// The completion trace: one entry per completed architected instruction, read
// from its slot of the stat object's `cmpl_trace_info` ring, as a text line or
// a 52-byte binary record, into a bzip2-compressed file or onto stdout.
#pragma once

#include <cstdint>

#include "model/meta/vocabulary.hpp"

// The statistics object "OUT" whose slots the writer reads; bound at start-up.
model::stat_*& cmpl_trace_stat();

// At an instruction's finish point: checks and reads the slot
// [thread][arch_id mod 600], writes the entry when the instruction is inside
// the window and selected, and clears the slot. The stream opens at the first call.
void write_cmpl_trace(int arch_id, int op_id, int iea_low, int ivsid_low, int ivsid_high, int iea_high,
                      double time, int dea_high, int dvsid_low, int dvsid_high, int image, int thread,
                      int data_page_size, int dra_low, int dra_high);

// Store lines on stdout (text mode on stdout only).
void write_cmpl_trace_st_cmpl(int id, int thread, int hit_code, double time);
void write_cmpl_trace_st_merge(int id, int thread, int with_id, int with_thread, double time);
