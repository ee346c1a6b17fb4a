// Helpers of the adapter tests: the shipped tables as the working directory,
// traces written with the trace writer, and workloads opened on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decode/adapter/adapter.hpp"
#include "src/zaravi/zaravi_record.hpp"

// Reads the shipped tables once for the whole suite, their messages swallowed.
void load_tables_quietly();

// A record of a traced instruction, with optional data address and length.
ZARAVI_RECORD traced(std::uint32_t word);
ZARAVI_RECORD with_data(std::uint32_t word, std::uint64_t address, int length = -1);
ZARAVI_RECORD branch(std::uint32_t word, bool taken, std::uint64_t target);

// Where open_trace writes the trace of that name.
std::string trace_path(const std::string& name);

// Writes a trace starting at `start`; returns its path.
std::string write_trace(const std::string& name, const std::vector<ZARAVI_RECORD>& records,
                        std::uint64_t start = 0x10000);
zaravi_workload_handle_type* open_workload(const std::string& path);

// Writes a trace starting at `start` and opens it as a workload.
zaravi_workload_handle_type* open_trace(const std::string& name, const std::vector<ZARAVI_RECORD>& records,
                                        std::uint64_t start = 0x10000);

// Reads every record of the workload with the given adapter flags, up to the end of the trace.
std::vector<instr_struct_type> read_all(zaravi_workload_handle_type* wh, int flags);

std::vector<int> sources_of(const instr_struct_type& r);
std::vector<int> dests_of(const instr_struct_type& r);
