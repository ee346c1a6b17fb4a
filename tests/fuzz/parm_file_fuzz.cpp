// Fuzzing the parameter file: the input is read in this process by the
// parameter-file reader (whose coverage guides the fuzzer), then a whole run
// reads it in a run directory of its own, on the first 2,500 instructions of
// a real program with loads, stores and floating point: the two-thread
// program on two copies when the input runs two traces, else the one-thread
// program on one. A reader that misbehaves, and a run that crashes, hangs,
// reports a sanitizer error, stops with a runtime code error, or ends with a
// status other than a normal end (0), an error stop (1) or the trace
// library's stop (255), is a finding. The hang detector's stop is an error
// stop: a parameter file may describe a core that cannot go on.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decode/settings/settings.hpp"
#include "kernel/agents.hpp"
#include "kernel/parms/parm_file.hpp"
#include "kernel/pool.hpp"
#include "kernel/structures.hpp"
#include "model/meta/structure_catalog.hpp"
#include "support/random/random_streams.hpp"
#include "tests/fuzz/run_findings.hpp"
#include "tests/fuzz/stop_guard.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kRunSeconds = 30;  // a run of 2,500 instructions takes a few under the sanitizers
constexpr int kPollMicroseconds = 5000;

void read(const std::string& path) {
  std::string args[] = {"corvane", path, "1000", "fuzz"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data()};
  read_parms(4, argv);
}

// The structures of the input before go back to the pool, so that inputs do
// not add up (a run reads one parameter file and keeps what it makes).
void release_structures() {
  for (Header* h = kernel::structures_head(); h != nullptr;) {
    Header* next = h->next;
    alloc_node(h, static_cast<int>(sizeof(Header) + kernel::type_catalog().user_size[h->type]));
    h = next;
  }
}

std::string run_directory_path() {
  return (fs::temp_directory_path() / ("corvane_fuzz_run_" + std::to_string(getpid()))).string();
}

void remove_run_directory() {
  std::error_code ignored;
  fs::remove_all(run_directory_path(), ignored);
}

// The model's tables in a directory of this fuzz target, made once and
// removed at its end.
const std::string& run_directory() {
  static const std::string dir = [] {
    const fs::path path = run_directory_path();
    fs::create_directories(path);
    for (const char* name : {"decode.map", "quorl.arch", "zel.id"})
      fs::copy_file(fs::path(CORVANE_DATA_DIR) / name, path / name, fs::copy_options::overwrite_existing);
    std::atexit(remove_run_directory);
    return path.string();
  }();
  return dir;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[noreturn]] void finding(const char* what, const std::string& err) {
  std::fprintf(stderr, "whole run: %s\n%s\n", what, err.substr(err.size() > 4000 ? err.size() - 4000 : 0).c_str());
  std::abort();
}

// The two-thread program runs the inputs that ask for two traces.
bool runs_two_traces(const std::string& parms) {
  return slurp(parms).find("number_of_traces 2") != std::string::npos;
}

// The whole run of the parameter file, judged by how it ended.
void run_program(const std::string& parms) {
  const std::string& dir = run_directory();
  const std::string err_path = dir + "/run.err";
  const int traces = runs_two_traces(parms) ? 2 : 1;
  std::vector<std::string> words{traces == 2 ? CORVANE_FUZZ_PROGRAM_T2 : CORVANE_FUZZ_PROGRAM};
  for (int t = 0; t < traces; ++t) words.insert(words.end(), {"--WORKLOAD", "-format", "zaravi", "-name", CORVANE_FUZZ_TRACE});
  words.insert(words.end(), {"--DRIVER", "-name", "model", parms, "2500", "fuzz"});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen(err_path.c_str(), "w", stderr) ||
        chdir(dir.c_str()) != 0)
      _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (pid < 0) return;
  int status = 0;
  for (int polls = 0; waitpid(pid, &status, WNOHANG) != pid; ++polls) {
    if (polls * kPollMicroseconds > kRunSeconds * 1000000) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      finding("the run hangs", slurp(err_path));
    }
    usleep(kPollMicroseconds);
  }
  const std::string err = slurp(err_path);
  if (WIFSIGNALED(status)) finding("the run was killed by a signal", err);
  if (const char* what = fuzz::run_finding(err)) finding(what, err);
  const int code = WEXITSTATUS(status);
  if (code == 126 || code == 127) return;  // the program could not be started here
  if (code != 0 && code != 1 && code != 255) finding("the run ended with an unexpected status", err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  release_structures();
  kernel::reset();
  kernel::install_type_catalog(&model_type_catalog());
  kernel::reset_parameter_file();
  decode::settings() = decode::Settings{};
  zero_markov();
  const std::string path = fuzz::write_input("parms", data, size);
  fuzz::returns([&path] { read(path); });
  run_program(path);
  return 0;
}
