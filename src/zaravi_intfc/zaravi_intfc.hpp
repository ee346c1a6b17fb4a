// The trace interface: the trace part of the command line, one workload per
// trace, the next correct-path instruction of a workload and the queries on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/opcode/opcode.hpp"
#include "src/zaravi/zaravi_record.hpp"
#include "src/zaravi_intfc/switches.hpp"

// One open trace.
struct zaravi_workload_handle_type {
  ZARAVI_FDESCR qtfile = ZARAVI_INVALID_FDESCR;
  ZARAVI_RECORD zaravi_record1{};
  ZARAVI_RECORD* r = nullptr;  // the current record; every query reads through it
  std::uint64_t init_address = 0;
  std::string name;  // the trace's name on the command line, for messages
};

// What the trace part of the command line hands to the run driver.
struct zaravi_driverparms_type {
  int number_of_traces = 0;
  std::vector<zaravi_workload_handle_type> whs;
  std::string driver_name;
};

// Most trace names the command line takes (one per descriptor slot).
constexpr int ZARAVI_MAX_WORKLOADS = ZARAVI_MAX_FILES;

// Takes the trace part from the front of the argument list, opens every trace
// and reads its first record; the rest of the list is the driver's.
void zaraviinit(int argc, char** argv, zaravi_driverparms_type* parms, int* driver_argc, char*** driver_argv);

// 0: `r` holds the next correct-path instruction record; 1: the trace ended
// (its descriptor is closed); -1: format error.
int zaravi_get_next_instruction(zaravi_workload_handle_type* wh);

void zaravi_debug_on();
void zaravi_debug_off();
void zaravi_use_map_on();
void zaravi_use_map_off();
void zaravi_recover_trans_on();
void zaravi_recover_trans_off();

std::uint64_t zaravi_get_br_taken_iaddr(zaravi_workload_handle_type* wh);
int zaravi_is_br_taken_iaddr_valid(zaravi_workload_handle_type* wh);
std::uint64_t zaravi_get_br_not_taken_iaddr_rpn(zaravi_workload_handle_type* wh);
int zaravi_is_br_not_taken_iaddr_rpn_valid(zaravi_workload_handle_type* wh);
std::uint64_t zaravi_get_br_not_taken_iaddr_page_size(zaravi_workload_handle_type* wh);
int zaravi_is_br_not_taken_iaddr_page_size_valid(zaravi_workload_handle_type* wh);
std::uint8_t* zaravi_get_dval(zaravi_workload_handle_type* wh);
std::uint64_t zaravi_get_initial_address(zaravi_workload_handle_type* wh);
std::uint64_t zaravi_get_segment_register(zaravi_workload_handle_type* wh, int n);
int zaravi_has_record_bit(zaravi_workload_handle_type* wh, int bit);
int zaravi_get_record_bit(zaravi_workload_handle_type* wh, int bit);
void zaravi_get_instruction_sets(zaravi_workload_handle_type* wh, int* a, int* b);
void zaravi_get_instruction_uses(zaravi_workload_handle_type* wh, int* n, int* list);
int zaravi_get_workload_format(zaravi_workload_handle_type* wh);
char* zaravi_get_workload_format_name(zaravi_workload_handle_type* wh);
char* zaravi_get_workload_name(zaravi_workload_handle_type* wh);

// 7-byte VSIDs, most significant byte first.
void put_vsid(std::uint8_t* vsid, std::uint64_t value);
void write_zaravi_vsid(std::uint8_t* vsid, std::uint64_t value);
std::uint64_t get_vsid(const std::uint8_t* vsid);
std::uint64_t convert_zaravi_vsid(const std::uint8_t* vsid);
std::uint64_t convert_zaravi_ea(const std::uint8_t* ea);
std::uint32_t convert_zaravi_rpn(const std::uint8_t* rpn);

// Whether the record is a branch, as the branch queries answer it.
int zaravi_record_is_branch(const ZARAVI_RECORD& r);
// A query's debug line: its name, handle and result, then `line_end`.
void zaravi_print_answer(const char* name, const zaravi_workload_handle_type* wh, unsigned long long result,
                         const char* line_end);

// Record queries, inline: the adapter asks some twenty of them per record.
// Under the debug switch each prints its debug line (none for a null line end).
// A quiet query (Loud false) leaves out the switch's test: for a caller that
// has found the switch off for the whole of its read.
#define ZARAVI_QUERY(name, type, value, line_end)                                                         \
  template <bool Loud = true>                                                                            \
  inline type name(zaravi_workload_handle_type* wh) {                                                    \
    const ZARAVI_RECORD& r = *wh->r;                                                                     \
    const ZARAVI_CONTROL& c = r.header.control;                                                          \
    (void)c;                                                                                             \
    const type result = (value);                                                                         \
    const char* const end = line_end;                                                                    \
    if (Loud && zaravi_switches().debug && end != nullptr)                                               \
      zaravi_print_answer(#name, wh, static_cast<unsigned long long>(result), end);                      \
    return result;                                                                                       \
  }
#define ZARAVI_INDEXED_QUERY(name, type, value)                                                           \
  inline type name(zaravi_workload_handle_type* wh, int i) {                                             \
    const ZARAVI_RECORD& r = *wh->r;                                                                     \
    const type result = (value);                                                                         \
    if (zaravi_switches().debug) zaravi_print_answer(#name, wh, static_cast<unsigned long long>(result), "\n"); \
    return result;                                                                                       \
  }
#include "src/zaravi_intfc/queries.def"

// The data page's size in bytes, 0 when the record gives none; under the debug
// switch it prints its three lines. Quiet (Loud false) as the queries above.
void zaravi_print_daddr_page_size(unsigned exponent, std::uint64_t size);
template <bool Loud = true>
inline std::uint64_t zaravi_get_daddr_page_size(zaravi_workload_handle_type* wh) {
  const ZARAVI_RECORD& r = *wh->r;
  const std::uint64_t size = r.header.control.data_page_size_present ? 1ull << r.data_page_size : 0;
  if (Loud && zaravi_switches().debug) zaravi_print_daddr_page_size(r.data_page_size, size);
  return size;
}
