// What the end-to-end tests read of a run of the one-thread program: the
// figures of the report's header and the records of the completion trace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace programs {

// The figures of the report's header.
struct Header {
  long long instructions = -1;  // N: completed architected instructions
  double cycles = -1;           // E
  long long operations = -1;    // M: completed internal operations
  double cpi = -1;              // as printed
};

Header header_of(const std::string& out);

// The CPI as the report prints it (%8.5f) of E cycles over N instructions.
std::string printed_cpi(double cycles, long long instructions);

// Parameter-file lines that give a test copy the site's first access code:
// its full reports are then the detailed report with the PMU and power
// statistics.
std::string detailed_report_lines();

// The last report of a run's output, from the line end before its header on.
std::string last_report(const std::string& out);

// One row of a thread's "Br prediction for completed branches" table (its
// label such as "BHT CIM"): its not-taken and taken lines, each (WTWD, WTCD,
// CTWD, CTCD).
struct PredictionRow {
  long long counts[2][4] = {};
  long long all() const;
  long long right() const { return counts[0][3] + counts[1][3]; }
};

// The row of thread `trace`'s table in a detailed report; all zero without it.
PredictionRow prediction_row(const std::string& report, const std::string& label, int trace = 0);

// One line of a CPI stack: its label, its indent (1 for a top-level bucket),
// its share of the CPI and its cycles.
struct StackLine {
  std::string label;
  int indent;
  double share;
  long long cycles;
};

// A completion CPI stack of a report: its bucket lines, the N of its CPI line,
// its Total_internal_inst, and where its heading stands in the report.
struct CmplStack {
  std::vector<StackLine> lines;
  long long instructions = -1;
  long long operations = -1;
  std::size_t at = 0;
};

// Every completion CPI stack of a report in print order: each thread's, then
// with more than one thread the combined one.
std::vector<CmplStack> completion_stacks(const std::string& report);

// A thread's PMU CPI stack: the cycles and instructions of its own line and
// the sum of its rows' cycles.
struct PmuStack {
  long long cycles = -1, instructions = -1, charged = 0;
};

// Every thread's PMU CPI stack of a detailed report, in thread order.
std::vector<PmuStack> pmu_stacks(const std::string& report);

// One record of the completion trace (write_cmpl_trace).
struct CmplRecord {
  std::size_t arch_id;
  std::uint32_t image;
  int data_source;  // DD: 1 the L1, 7 a forwarding store
  int flushed;      // FL
  int rejects;      // RJ
  long long finish;
  int thread;  // TH
};

// The records of a completion trace file (bzip2-compressed).
std::vector<CmplRecord> completion_records(const std::string& path);

// Block Stat's lines that write the completion trace of every instruction.
inline constexpr const char* kTraceEveryInstruction =
    "begin_type Stat Stat\n  set_num write_cmpl_trace 1\n  set_num cmpl_all 1\nend_type\n";

// Each thread's count of the records of a completion trace file, which must
// number every thread's instructions from 1 in order: a record that does not
// is a test failure and ends the count. `each` sees every record counted.
std::vector<std::size_t> traced_in_order(const std::string& path, int threads,
                                         const std::function<void(const CmplRecord&)>& each = {});

// The instruction words of a trace's first n records.
std::vector<std::uint32_t> trace_words(const std::string& trace, std::size_t n);

}  // namespace programs
