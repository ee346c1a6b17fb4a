// Free lists of the three record kinds that expansion and the instruction-mix
// counting take and return all the time. Nothing goes back to the heap.
#pragma once

#include <cstdint>

#include "decode/tables/decode_map.hpp"
#include "decode/tables/instr_record.hpp"

// A row of the instruction-mix report.
struct CountRecord {
  std::int64_t count = 0, exp_count = 0;
  std::int64_t fused[kFusedIndices] = {};
  std::int32_t value = 0;
  char name[20] = {};
  CountRecord* next = nullptr;
};

// Occurrences of one iop name.
struct IopCountRecord {
  std::int64_t count = 0, non_expanded = 0, expanded = 0;
  char name[16] = {};
  IopCountRecord* next = nullptr;
};

instr_struct_type* get_from_free_list();
void add_to_free_list(instr_struct_type* list);
CountRecord* get_from_free_count();
void add_to_free_count(CountRecord* list);
IopCountRecord* get_from_free_iop_count();
void add_to_free_iop_count(IopCountRecord* list);
