// Debug dumps for following instructions through the model: one ring record
// as nine labelled lines (eleven for a branch), the wrong-guess windows, and a
// cycle-by-cycle table of the instruction-fetch stages.
#pragma once

#include "model/meta/vocabulary.hpp"

// Writes the record to the instruction-dump stream: standard error, or with
// use_stderr_insts 0 a gzip file named from the workload description (chosen at
// the first call). Returns 1.
int print_instr(const model::Inst_tag* record);

// Thread 1's wrong-guess window, entries 0 to 99.
void print_wg();
// The wrong-guess windows of threads 0 and 1, then the run ends.
[[noreturn]] void bad_why();
// Thread 0's wrong-guess window. Returns 1.
int print_IW(int id);

// One row of the fetch-stage table from the IF1 to IF6 recordings of the
// statistics object (rows show two calls late).
void print_IF1(double time);
