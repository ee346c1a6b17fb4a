// The trace road: every instruction of a real trace read through the trace
// interface and handed out by the adapter (decode, cracking, usage vectors),
// as the trace feed calls it. Reports traced instructions per second and the
// heap's growth per instruction (0: the road allocates nothing per record).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "decode/adapter/adapter.hpp"
#include "decode/adapter/decode.hpp"
#include "decode/opcode/opcode.hpp"
#include "decode/tables/arch_file.hpp"

namespace {

// Opens the trace as the model's command line does.
zaravi_driverparms_type open_trace(const std::string& path) {
  std::vector<std::string> words = {"road", "--WORKLOAD", "-format", "zaravi", "-name", path, "--DRIVER", "-name", "D"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  zaravi_driverparms_type parms;
  int driver_argc = 0;
  char** driver_argv = nullptr;
  zaraviinit(static_cast<int>(words.size()), argv.data(), &parms, &driver_argc, &driver_argv);
  return parms;
}

long heap_in_use() { return static_cast<long>(mallinfo2().uordblks); }

void BM_TraceRoad(benchmark::State& state, const char* trace) {
  const std::string path = std::string(CORVANE_PROGRAM_TRACES) + "/" + trace;
  if (access(path.c_str(), R_OK) != 0) {
    state.SkipWithError(("no trace " + path).c_str());
    return;
  }
  auto rec = std::make_unique<instr_struct_type>();
  std::int64_t instructions = 0;
  long growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    zaravi_driverparms_type parms = open_trace(path);
    const long before = heap_in_use();
    state.ResumeTiming();
    // An expansion's first operation (sequence 1), or a whole instruction (0), starts an instruction.
    while (next_instruction(&parms.whs[0], rec.get(), adapter_flag::kExpand, 0) == 0)
      if (rec->sequence <= 1) ++instructions;
    state.PauseTiming();
    growth += heap_in_use() - before;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(instructions);
  state.counters["heap_bytes_per_instruction"] = static_cast<double>(growth) / static_cast<double>(instructions);
}

// The shipped decode tables, loaded before any timing.
const bool g_ready = [] {
  opc_init();
  init_it(CORVANE_DECODE_DATA "/decode.map", CORVANE_DECODE_DATA "/");
  return true;
}();

// Every iteration opens its trace afresh, and the trace library never reuses a
// descriptor: a fixed count keeps the opens below its 32.
constexpr int kWalks = 5;
BENCHMARK_CAPTURE(BM_TraceRoad, sort_search, "sort-search.zt")->Unit(benchmark::kMillisecond)->Iterations(kWalks);
BENCHMARK_CAPTURE(BM_TraceRoad, strings, "strings.zt")->Unit(benchmark::kMillisecond)->Iterations(kWalks);
BENCHMARK_CAPTURE(BM_TraceRoad, matrix_fp, "matrix-fp.zt")->Unit(benchmark::kMillisecond)->Iterations(kWalks);

}  // namespace

BENCHMARK_MAIN();
