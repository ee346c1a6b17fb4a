// Every program on the real-program traces with both shipped set-ups of its
// thread count (model<N>.parms, finite, and model<N>.ideal.parms): a run of
// 10,000 instructions over all threads, thread t on the trace of row + t (so
// with more threads than traces a trace runs on several threads), ends with
// status 0 on its limit, its report's completed instructions reach the limit
// within the groups of the last cycle and are the sum of the threads' counts.
// The programs with and without scroll prints of a thread count write the same
// report, the same standard error but for their scroll lines, and the same
// pipe-viewer stream but for the records only the scroll programs write.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <iterator>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/pipeview/record_kinds.hpp"
#include "kernel/pipeview/stream_state.hpp"
#include "tests/fixture/model_run.hpp"
#include "tests/model/programs/run_records.hpp"

namespace {

constexpr int kLimit = 10000;         // completed instructions of all threads (count_thread 2)
constexpr long long kGroupSize = 8;   // instructions a group completes at most
constexpr int kHang = 600;            // seconds after which a run counts as hung (sanitizer builds are slow)
constexpr const char* kTraces[] = {"sort-search-10k.zt", "strings.zt", "matrix-fp.zt"};
constexpr int kTraceCount = static_cast<int>(std::size(kTraces));

enum class Setup { finite, ideal };

struct Cell {
  int threads;
  Setup setup;
  int row;  // thread t runs kTraces[(row + t) % 3]
};

// Every cell: a whole run.
constexpr Cell kCells[] = {
    {1, Setup::finite, 0},
    {1, Setup::finite, 1},
    {1, Setup::finite, 2},
    {1, Setup::ideal, 0},
    {1, Setup::ideal, 1},
    {1, Setup::ideal, 2},
    {2, Setup::finite, 0},
    {2, Setup::finite, 1},
    {2, Setup::finite, 2},
    {2, Setup::ideal, 0},
    {2, Setup::ideal, 1},
    {2, Setup::ideal, 2},
    {4, Setup::finite, 0},
    {4, Setup::finite, 1},
    {4, Setup::finite, 2},
    {4, Setup::ideal, 0},
    {4, Setup::ideal, 1},
    {4, Setup::ideal, 2},
    {8, Setup::finite, 0},
    {8, Setup::finite, 1},
    {8, Setup::finite, 2},
    {8, Setup::ideal, 0},
    {8, Setup::ideal, 1},
    {8, Setup::ideal, 2},
};

std::string trace_name(int row) {
  const std::string file = kTraces[row % kTraceCount];
  return file.substr(0, file.find_first_of("-."));
}

void PrintTo(const Cell& c, std::ostream* os) {
  *os << c.threads << " threads, " << (c.setup == Setup::finite ? "finite" : "ideal") << ", thread 0 on "
      << kTraces[c.row];
}

// The deliverables of the cell's thread count: with scroll prints first.
std::vector<std::string> programs_of(int threads) {
  if (threads == 1) return {"corvane.scroll.java"};
  const std::string suffix = threads == 2 ? "smt" : "smt" + std::to_string(threads);
  return {"corvane.scroll.java." + suffix, "corvane." + suffix};
}

fixture::ModelCommand command_of(const Cell& c) {
  fixture::ModelCommand command{{}, "model" + std::to_string(c.threads), {std::to_string(kLimit), "test"}};
  command.parms += c.setup == Setup::finite ? ".parms" : ".ideal.parms";
  for (int t = 0; t < c.threads; ++t)
    command.traces.push_back(fixture::program_trace(kTraces[(c.row + t) % kTraceCount]));
  return command;
}

// A record of a pipe-viewer file: its kind and bytes (close bit cleared),
// followed by those of the context it belongs to (none for a clock record).
struct ViewerRecord {
  std::string_view kind;
  std::string bytes;
  bool operator==(const ViewerRecord&) const = default;
};

// The records of a pipe-viewer file after its id-file head; the plain begin
// records, which only switch the context, are left out.
std::vector<ViewerRecord> viewer_records(const std::string& path) {
  const std::string file = fixture::slurp(path);
  std::vector<ViewerRecord> records;
  if (file.size() < 5) return records;
  std::size_t at = 5;  // a zero byte and the id file's size, then the id file
  for (int k = 1; k <= 4; ++k) at += static_cast<std::size_t>(static_cast<unsigned char>(file[k])) << (8 * (4 - k));
  std::string context;
  while (at < file.size()) {
    const auto opcode = static_cast<unsigned char>(file[at] & ~pipeview::kCloseBit);
    const pipeview::RecordKind* kind = pipeview::find_kind(opcode);
    if (kind == nullptr) {
      ADD_FAILURE() << path << ": no record has the opcode " << int{opcode} << " (offset " << at << ")";
      break;
    }
    std::string record = file.substr(at, static_cast<std::size_t>(pipeview::record_length(opcode)));
    record[0] = static_cast<char>(opcode);
    at += record.size();
    const std::string_view name = kind->name;
    if (name.starts_with("begin")) context = record.substr(1);
    if (name.starts_with("begin_") && !name.starts_with("begin_create")) continue;
    records.push_back({name, name == "clock_inc" ? record : record + context});
  }
  return records;
}

// Whether every record of `part` stands in `whole`, in the same order.
bool in_order_within(const std::vector<ViewerRecord>& part, const std::vector<ViewerRecord>& whole) {
  auto at = whole.begin();
  for (const ViewerRecord& r : part) {
    at = std::find(at, whole.end(), r);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

// Standard error without the scroll lines, which only the scroll programs print.
std::string without_scroll_lines(const std::string& err) {
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Java Scrolling", 0) != 0) kept += line + "\n";
  return kept;
}

void expect_whole_run(const Cell& c, const fixture::ModelRun& r) {
  ASSERT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
  EXPECT_EQ(r.out.find("FATAL"), std::string::npos);
  EXPECT_NE(r.out.find(" trace ended on max inst " + std::to_string(kLimit) + " at time "), std::string::npos);
  const programs::Header h = programs::header_of(r.out);
  const long long groups_per_cycle = c.threads == 1 ? 1 : 2;
  EXPECT_GE(h.instructions, kLimit);
  EXPECT_LT(h.instructions, kLimit + groups_per_cycle * kGroupSize);
  long long sum = 0;
  for (int t = 0; t < c.threads; ++t) {
    const auto count = fixture::report_figure(r.out, " trace " + std::to_string(t) + " lpar 0 completed arch");
    ASSERT_TRUE(count.has_value()) << "thread " << t;
    EXPECT_GT(*count, 0) << "thread " << t;
    sum += static_cast<long long>(*count);
  }
  EXPECT_EQ(sum, h.instructions) << "the threads' counts add up to the report's";
}

class ProgramMatrix : public testing::TestWithParam<Cell> {};

TEST_P(ProgramMatrix, RunsToItsLimitAndThePairWritesTheSameReport) {
  const Cell& c = GetParam();
  const std::vector<std::string> programs = programs_of(c.threads);
  std::vector<std::unique_ptr<fixture::ModelDirectory>> dirs;
  std::vector<std::future<fixture::ModelRun>> pending;
  for (const std::string& p : programs) {
    dirs.push_back(std::make_unique<fixture::ModelDirectory>());
    pending.push_back(std::async(std::launch::async, [&c, &dir = *dirs.back(), program = fixture::program(p)] {
      return fixture::run_model(program, command_of(c), dir, fixture::RunControl{.timeout_seconds = kHang});
    }));
  }
  std::vector<fixture::ModelRun> runs;
  for (std::future<fixture::ModelRun>& f : pending) runs.push_back(f.get());
  for (std::size_t k = 0; k < runs.size(); ++k) {
    SCOPED_TRACE(programs[k]);
    expect_whole_run(c, runs[k]);
  }
  if (runs.size() < 2) return;
  EXPECT_TRUE(runs[0].out == runs[1].out) << "the reports differ";
  EXPECT_EQ(runs[0].status, runs[1].status);
  EXPECT_TRUE(without_scroll_lines(runs[0].err) == without_scroll_lines(runs[1].err))
      << "standard error differs beyond the scroll lines";
  // The same cycles, each with the records of the program without scroll
  // prints among those of the one with them.
  const std::vector<ViewerRecord> scroll = viewer_records(dirs[0]->path("zel.pipe"));
  const std::vector<ViewerRecord> plain = viewer_records(dirs[1]->path("zel.pipe"));
  const auto clocks = [](const std::vector<ViewerRecord>& records) {
    return std::count_if(records.begin(), records.end(), [](const ViewerRecord& r) { return r.kind == "clock_inc"; });
  };
  EXPECT_GT(clocks(plain), 0) << "the viewer's window opens in a whole run";
  EXPECT_EQ(clocks(plain), clocks(scroll));
  EXPECT_TRUE(in_order_within(plain, scroll))
      << "a pipe-viewer record of " << programs[1] << " is not " << programs[0] << "'s";
}

INSTANTIATE_TEST_SUITE_P(Cells, ProgramMatrix, testing::ValuesIn(kCells),
                         [](const testing::TestParamInfo<Cell>& info) {
                           const Cell& c = info.param;
                           return "threads_" + std::to_string(c.threads) + "_" +
                                  (c.setup == Setup::finite ? "finite" : "ideal") + "_" + trace_name(c.row);
                         });

}  // namespace
