// The one-thread model program on the long integer-and-branch trace (200
// passes of the main mix, about 10^6 instructions) and on the three
// real-program traces (200,000 instructions each), and the two-, four- and
// eight-thread programs without scroll prints on the three real-program
// traces spread over their threads (thread t on trace t mod 3, 200,000
// instructions of all threads), run as the README runs them with each shipped
// parameter file of their thread count (the finite set-up, model<N>.parms, and
// the ideal one, model<N>.ideal.parms), in a scratch working directory.
// Reports, for each, the simulated instructions (of all threads and per
// thread) and cycles per second of wall time and the CPI; the figures are read
// from the final report's header.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Run {
  bool ok = false;
  double instructions = 0;  // completed instructions of the report
  double cycles = 0;        // its time
};

// The report header " arch inst N  time E ".
Run read_header(const fs::path& out) {
  std::ifstream in(out);
  Run run;
  for (std::string line; std::getline(in, line);) {
    long long n = 0;
    double e = 0;
    if (std::sscanf(line.c_str(), " arch inst %lld time %lf", &n, &e) == 2) {
      run.instructions = static_cast<double>(n);
      run.cycles = e;
      run.ok = true;
    }
  }
  return run;
}

// Runs the program in `dir` on the traces (one per thread) up to the limit
// with the parameter file, with standard output into `out`; true on exit 0.
bool run_program(const fs::path& dir, const fs::path& out, const std::string& program,
                 const std::vector<std::string>& traces, const char* limit, const std::string& parms) {
  std::vector<std::string> words = {std::string(CORVANE_PROGRAMS "/") + program};
  for (const std::string& trace : traces) words.insert(words.end(), {"--WORKLOAD", "-format", "zaravi", "-name", trace});
  words.insert(words.end(), {"--DRIVER", "-name", "model", parms, limit, "bench"});
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !std::freopen(out.c_str(), "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Run(benchmark::State& state, const std::string& program, const std::vector<std::string>& traces,
            const char* limit, const std::string& parms) {
  std::string pattern = (fs::temp_directory_path() / "model_bench.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    state.SkipWithError("cannot make a scratch directory");
    return;
  }
  const fs::path dir = pattern;
  for (const std::string& name : {std::string("decode.map"), std::string("quorl.arch"), parms, std::string("zel.id")})
    fs::copy_file(fs::path(CORVANE_DATA_DIR) / name, dir / name);
  double instructions = 0, cycles = 0, seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = run_program(dir, dir / "report.txt", program, traces, limit, parms);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const Run run = read_header(dir / "report.txt");
    if (!ok || !run.ok) {
      state.SkipWithError("the run did not end with its report");
      break;
    }
    state.SetIterationTime(took.count());
    instructions += run.instructions;
    cycles += run.cycles;
    seconds += took.count();
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  if (seconds > 0) {
    state.counters["sim_instructions_per_second"] = instructions / seconds;
    state.counters["sim_instructions_per_second_per_thread"] = instructions / seconds / traces.size();
    state.counters["sim_cycles_per_second"] = cycles / seconds;
    state.counters["CPI"] = cycles / instructions;
  }
}

struct Trace {
  const char* name;
  const char* path;
  const char* limit;
};
constexpr Trace kTraces[] = {{"long_integer", CORVANE_LONG_TRACE, "999800"},
                             {"sort_search", CORVANE_PROGRAM_TRACES "/sort-search.zt", "200000"},
                             {"strings", CORVANE_PROGRAM_TRACES "/strings.zt", "200000"},
                             {"matrix_fp", CORVANE_PROGRAM_TRACES "/matrix-fp.zt", "200000"}};

struct Program {
  const char* name;
  int threads;
};
constexpr Program kSmtPrograms[] = {{"corvane.smt", 2}, {"corvane.smt4", 4}, {"corvane.smt8", 8}};

void add(const std::string& name, const std::string& program, const std::vector<std::string>& traces,
         const char* limit, const std::string& parms) {
  benchmark::RegisterBenchmark(name.c_str(), BM_Run, program, traces, limit, parms)
      ->Unit(benchmark::kSecond)
      ->UseManualTime()
      ->Iterations(1);
}

// Each run with the finite set-up, then with the ideal one: each trace on the
// one-thread program ("BM_Trace/sort_search/model1.parms"), then the real
// programs spread over the threads of each other program
// ("BM_Smt/corvane.smt4/model4.parms").
const bool registered = [] {
  for (const Trace& t : kTraces)
    for (const char* parms : {"model1.parms", "model1.ideal.parms"})
      add(std::string("BM_Trace/") + t.name + "/" + parms, "corvane.scroll.java", {t.path}, t.limit, parms);
  for (const Program& p : kSmtPrograms) {
    std::vector<std::string> traces;
    for (int t = 0; t < p.threads; ++t) traces.push_back(kTraces[1 + t % 3].path);
    for (const char* setup : {".parms", ".ideal.parms"}) {
      const std::string parms = "model" + std::to_string(p.threads) + setup;
      add(std::string("BM_Smt/") + p.name + "/" + parms, p.name, traces, "200000", parms);
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
