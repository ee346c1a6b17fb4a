#include "tests/fuzz/stop_guard.hpp"

#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

sigjmp_buf g_stop;
bool g_armed = false;

// The scratch files written so far, removed when the target ends.
std::vector<std::string>& scratch_files() {
  static std::vector<std::string> paths;
  return paths;
}

void remove_scratch_files() {
  for (const std::string& path : scratch_files()) std::remove(path.c_str());
}

}  // namespace

extern "C" [[noreturn]] void __real_exit(int status);

extern "C" [[noreturn]] void __wrap_exit(int status) {
  if (g_armed) {
    g_armed = false;
    siglongjmp(g_stop, 1);
  }
  __real_exit(status);
}

namespace fuzz {

bool returns(const std::function<void()>& call) {
  // A stop leaves the reader's files open: the descriptors it took after the
  // first call (above the one kept here) are closed.
  static const int kept = dup(0);
  if (sigsetjmp(g_stop, 0) != 0) {
    for (int fd = kept + 1; fd < kept + 64; ++fd) close(fd);
    return false;
  }
  g_armed = true;
  call();
  g_armed = false;
  return true;
}

std::string write_input(const char* name, const unsigned char* data, std::size_t size) {
  const std::string path = "/tmp/corvane_fuzz_" + std::to_string(getpid()) + "_" + name;
  std::vector<std::string>& written = scratch_files();
  if (written.empty()) std::atexit(remove_scratch_files);
  if (std::find(written.begin(), written.end(), path) == written.end()) written.push_back(path);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return path;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  return path;
}

}  // namespace fuzz
