#include "support/compress/compressed_output.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace compress {

inline constexpr int kMaxOutputs = 16;
inline constexpr int kPathSize = 512;

struct CompressedOutput {
  std::FILE* pipe = nullptr;
  pid_t child = -1;
  char path[kPathSize] = {};
};

namespace {

CompressedOutput outputs[kMaxOutputs];

CompressedOutput* free_slot() {
  for (CompressedOutput& o : outputs)
    if (o.pipe == nullptr) return &o;
  return nullptr;
}

// A write into a closed pipe must fail with EPIPE, not end the process.
void ignore_sigpipe() {
  struct sigaction old {};
  sigaction(SIGPIPE, nullptr, &old);
  if (old.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
}

void register_close_at_exit() {
  static const bool registered = std::atexit(close_all_compressed_outputs) == 0;
  (void)registered;
}

[[noreturn]] void write_failed(const CompressedOutput* out, const char* failure = nullptr) {
  if (failure != nullptr)
    std::fputs(failure, stderr);
  else
    std::fprintf(stderr, "Error writing %s\n", out->path);
  std::fflush(stderr);
  std::exit(1);
}

// Child side: a process group of its own, so that a signal to the run's
// group (Ctrl-C in a terminal) leaves the compressor to finish the file the
// run closes; stdin from the pipe, stdout into the file, then the program. An
// exec failure reports errno through the close-on-exec status pipe.
[[noreturn]] void run_child(const char* const argv[], int input, int file, int status) {
  setpgid(0, 0);
  if (dup2(input, STDIN_FILENO) < 0 || dup2(file, STDOUT_FILENO) < 0) {
    const int e = errno;
    (void)!write(status, &e, sizeof e);
    _exit(127);
  }
  execvp(argv[0], const_cast<char* const*>(argv));
  const int e = errno;
  (void)!write(status, &e, sizeof e);
  _exit(127);
}

}  // namespace

CompressedOutput* open_compressed_output(const char* const argv[], const char* path) {
  CompressedOutput* out = free_slot();
  if (out == nullptr || argv == nullptr || argv[0] == nullptr || std::strlen(path) >= kPathSize) return nullptr;
  const int file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) return nullptr;
  int data[2], status[2];
  if (pipe2(data, O_CLOEXEC) != 0) {
    close(file);
    return nullptr;
  }
  if (pipe2(status, O_CLOEXEC) != 0) {
    close(file);
    close(data[0]);
    close(data[1]);
    return nullptr;
  }
  ignore_sigpipe();
  std::fflush(nullptr);  // the child must not inherit unwritten buffers
  const pid_t child = fork();
  if (child == 0) run_child(argv, data[0], file, status[1]);
  if (child > 0) setpgid(child, child);  // either side may set it first
  close(file);
  close(data[0]);
  close(status[1]);
  int child_errno = 0;
  const bool exec_failed = child < 0 || read(status[0], &child_errno, sizeof child_errno) > 0;
  close(status[0]);
  if (exec_failed) {
    close(data[1]);
    if (child > 0) waitpid(child, nullptr, 0);
    return nullptr;
  }
  out->pipe = fdopen(data[1], "w");
  if (out->pipe == nullptr) {
    close(data[1]);
    waitpid(child, nullptr, 0);
    return nullptr;
  }
  out->child = child;
  std::snprintf(out->path, sizeof out->path, "%s", path);
  register_close_at_exit();
  return out;
}

void write_bytes(CompressedOutput* out, const void* data, std::size_t n, const char* failure) {
  if (std::fwrite(data, 1, n, out->pipe) != n) write_failed(out, failure);
}

void write_text(CompressedOutput* out, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = std::vfprintf(out->pipe, format, args);
  va_end(args);
  if (n < 0) write_failed(out);
}

bool close_compressed_output(CompressedOutput* out) {
  if (out == nullptr || out->pipe == nullptr) return true;
  bool ok = std::fclose(out->pipe) == 0;
  out->pipe = nullptr;
  int child_status = 0;
  while (waitpid(out->child, &child_status, 0) < 0 && errno == EINTR) {
  }
  ok = ok && WIFEXITED(child_status) && WEXITSTATUS(child_status) == 0;
  if (!ok) {
    std::fprintf(stderr, "Error closing %s\n", out->path);
    std::fflush(stderr);
  }
  out->child = -1;
  return ok;
}

void close_all_compressed_outputs() {
  for (CompressedOutput& o : outputs) close_compressed_output(&o);
}

}  // namespace compress
