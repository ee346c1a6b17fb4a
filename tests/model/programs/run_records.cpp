/*
 * Turns a model run's printed report, its compressed completion trace and an input trace into
 * plain values that tests can compare. The report readers find figures by the printed headings and
 * labels, so a label that is not there gives default or empty results. Where a run prints several
 * reports, last_report has to cut the text first: prediction_row takes the first match and the
 * stack readers take every stack they meet. The completion trace goes from bzip2's output through
 * completion_records to traced_in_order, which also checks its order.
 */
#include "tests/model/programs/run_records.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "kernel/parms/access_codes.hpp"
#include "src/zaravi/zaravi.hpp"
#include "tests/fixture/model_run.hpp"

namespace programs {
namespace {

// Data-line fields (from 1) of the completion trace; the addresses take two
// fields each.
constexpr int kImage = 18, kDataSource = 23, kThread = 26, kFlushed = 29, kRejects = 30, kFinish = 34, kFields = 35;

std::string decompressed(const std::string& path) {
  std::FILE* in = popen(("bzip2 -dc " + path).c_str(), "r");
  std::string text;
  if (in == nullptr) return text;
  // The character stays an int until it is compared, so that a 0xff byte is not taken for EOF.
  for (int c = std::fgetc(in); c != EOF; c = std::fgetc(in)) text.push_back(static_cast<char>(c));
  pclose(in);
  return text;
}

}  // namespace

Header header_of(const std::string& out) {
  Header h;
  const auto arch = fixture::find_line(out, "\n arch inst ");
  const auto trace = fixture::find_line(out, " trace 0 lpar ");
  // " CMPL: CPI-----...-----   0.56951 ": the figure after the run of dashes.
  const auto cpi = fixture::find_line(out, " CMPL: CPI");
  // All three lines or nothing: a report that lacks one leaves the whole header at its defaults,
  // never half filled.
  if (!arch || !trace || !cpi) return h;
  std::sscanf(arch->c_str(), " arch inst %lld time %lf", &h.instructions, &h.cycles);
  long long completed = 0;
  std::sscanf(trace->c_str(), " trace 0 lpar %*d completed arch %lld int %lld", &completed, &h.operations);
  h.cpi = std::strtod(cpi->substr(cpi->find_last_of('-') + 1).c_str(), nullptr);
  return h;
}

// Gives the text to search for in a report, padded to eight characters: 1500 cycles over 1000
// instructions give " 1.50000", with one leading space.
std::string printed_cpi(double cycles, long long instructions) {
  char text[32];
  std::snprintf(text, sizeof text, "%8.5f", cycles / static_cast<double>(instructions));
  return text;
}

std::string detailed_report_lines() {
  return "begin_type Core core\n  set_num hide_stats " + std::to_string(kernel::kFirstAccessCode) + "\nend_type\n";
}

// The cut keeps the newline before the heading, because header_of looks for the heading with that
// newline.
std::string last_report(const std::string& out) {
  const std::size_t at = out.rfind("\n arch inst ");
  return at == std::string::npos ? std::string() : out.substr(at);
}

long long PredictionRow::all() const {
  long long n = 0;
  for (const auto& line : counts)
    for (long long c : line) n += c;
  return n;
}

PredictionRow prediction_row(const std::string& report, const std::string& label, int trace) {
  PredictionRow row;
  // The space after the number keeps trace 1 from matching the heading of trace 10.
  const std::string heading = " Br prediction for completed branches, Trace " + std::to_string(trace) + " ";
  const std::size_t table = report.find(heading);
  const std::size_t at = table == std::string::npos ? table : report.find("\n" + label, table);
  if (at == std::string::npos) return row;
  const std::size_t second = report.find('\n', at + 1) + 1;
  // The first conversion skips everything up to the first parenthesis, so a label must not contain
  // one. Scanning stops at the first mismatch and leaves the remaining counts at their defaults.
  const char* format = "%*[^(](WTWD: %lld) (WTCD: %lld) (CTWD: %lld) (CTCD: %lld)";
  for (int k = 0; k < 2; ++k) {
    long long(&c)[4] = row.counts[k];
    std::sscanf(report.c_str() + (k == 0 ? at + 1 : second), format, &c[0], &c[1], &c[2], &c[3]);
  }
  return row;
}

std::vector<CmplStack> completion_stacks(const std::string& report) {
  static const std::regex bucket(R"( CMPL:( +)(\S+) +(-?[0-9.]+|-?nan|inf) +(-?[0-9]+))");
  static const std::regex cpi(R"( CMPL: CPI-+ +\S+ inst +(-?[0-9]+))");
  static const std::regex total(R"( CMPL: Total_internal_inst +(-?[0-9]+) time.*)");
  std::vector<CmplStack> stacks;
  const std::string heading = " Completion_Unit_CPI_STACK";
  for (std::size_t at = report.find(heading); at != std::string::npos; at = report.find(heading, at + 1)) {
    CmplStack s;
    s.at = at;
    std::istringstream text(report.substr(at));
    std::string line;
    // The first getline drops the heading. The Total_internal_inst line makes operations
    // non-negative and so ends the stack, which keeps a later stack's buckets out of this one.
    for (std::getline(text, line); std::getline(text, line) && s.operations < 0;) {
      std::smatch m;
      // The number of spaces after "CMPL:" is kept as the bucket's indent. The CPI and total lines
      // fail this pattern because a word, not a count, follows their first figure.
      if (std::regex_match(line, m, bucket))
        s.lines.push_back({m[2], static_cast<int>(m[1].length()), std::strtod(m[3].str().c_str(), nullptr),
                           std::stoll(m[4])});
      else if (std::regex_match(line, m, cpi))
        s.instructions = std::stoll(m[1]);
      else if (std::regex_match(line, m, total))
        s.operations = std::stoll(m[1]);
    }
    stacks.push_back(std::move(s));
  }
  return stacks;
}

std::vector<PmuStack> pmu_stacks(const std::string& report) {
  static const std::regex row(R"(\s*(\S.*\S)\s+(-?[0-9.]+)\s+([0-9]+)\s*)");
  std::vector<PmuStack> stacks;
  const std::size_t end = report.find(" PMU CPI STACK END");
  // When no stack is left, find returns npos, which is never below end, so the loop stops with or
  // without an END line.
  for (std::size_t at = report.find(" PMU CPI STACK .. TRACE "); at < end;
       at = report.find(" PMU CPI STACK .. TRACE ", at + 1)) {
    PmuStack s;
    std::sscanf(report.c_str() + at, " PMU CPI STACK .. TRACE %*d CYCLES %lld INST %lld", &s.cycles, &s.instructions);
    const std::size_t next = std::min(report.find(" PMU CPI STACK", at + 1), end);
    std::istringstream text(report.substr(at, next - at));
    std::string line;
    std::getline(text, line);  // the stack's own line
    while (std::getline(text, line)) {
      std::smatch m;
      // Only the last column is summed: a row ending in "0.25  500" adds 500.
      if (std::regex_match(line, m, row)) s.charged += std::stoll(m[3]);
    }
    stacks.push_back(s);
  }
  return stacks;
}

std::vector<CmplRecord> completion_records(const std::string& path) {
  std::vector<CmplRecord> records;
  std::istringstream lines(decompressed(path));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    // Element 0 stays unused so that the indexes match the field numbers counted from 1. A line
    // too short for a converted field leaves it empty, and the conversion then throws instead of
    // yielding a zero.
    std::string field[kFields + 1];
    for (int k = 1; k <= kFields; ++k) fields >> field[k];
    records.push_back({std::stoul(field[1]), static_cast<std::uint32_t>(std::stoul(field[kImage], nullptr, 16)),
                       std::stoi(field[kDataSource]), std::stoi(field[kFlushed]), std::stoi(field[kRejects]),
                       std::stoll(field[kFinish]), std::stoi(field[kThread])});
  }
  return records;
}

std::vector<std::size_t> traced_in_order(const std::string& path, int threads,
                                         const std::function<void(const CmplRecord&)>& each) {
  std::vector<std::size_t> traced(threads, 0);
  for (const CmplRecord& rec : completion_records(path)) {
    if (rec.thread < 0 || rec.thread >= threads) {
      ADD_FAILURE() << "a record of thread " << rec.thread;
      break;
    }
    std::size_t& n = traced[rec.thread];
    // Each thread's ids must run 1, 2, 3 without gap or repeat, however the threads interleave:
    // after 2 only 3 passes. The first mismatch ends the walk, so one gap is reported once, and
    // the returned count includes the failing record.
    if (rec.arch_id != ++n) {
      ADD_FAILURE() << "thread " << rec.thread << ": the record of instruction " << rec.arch_id << " where " << n
                    << " is due";
      break;
    }
    if (each) each(rec);
  }
  return traced;
}

std::vector<std::uint32_t> trace_words(const std::string& trace, std::size_t n) {
  std::vector<std::uint32_t> words;
  const ZARAVI_FDESCR slot = ZARAVI_Fopen(trace.c_str(), ZARAVI_READ);
  EXPECT_GE(slot, 0) << trace;
  ZARAVI_RECORD rec{};
  // The size is tested first, so no record past the n-th is read; a shorter trace gives fewer
  // words, and one that did not open gives none.
  while (words.size() < n && slot >= 0 && ZARAVI_FnextInstructionRecord(slot, &rec) == 0)
    words.push_back(rec.header.instruction);
  if (slot >= 0) ZARAVI_Fclose(slot);
  return words;
}

}  // namespace programs
