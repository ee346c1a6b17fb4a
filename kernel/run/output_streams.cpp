#include "kernel/run/output_streams.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace run {
namespace {

void flush_and_force(std::FILE* stream) {
  std::fflush(stream);
  fsync(fileno(stream));
}

bool lost = false;  // the failed write has been reported

// `cause` 0: the failed write was found by the stream's error mark.
void report_lost(int cause) {
  if (lost) return;
  lost = true;
  std::fprintf(stderr, "Error writing standard output: %s. Exiting.\n",
               cause != 0 ? std::strerror(cause) : "a write failed");
  std::fflush(stderr);
}

// At a flush point the run stops through the normal exit, which closes the
// compressed outputs and reaps their children; the viewer stream is closed
// first.
[[noreturn]] void stop_on_lost(int cause) {
  report_lost(cause);
  close_viewer_stream();
  std::exit(1);
}

void stop_if_lost(bool flush) {
  if (flush && std::fflush(stdout) != 0) stop_on_lost(errno);
  if (!std::ferror(stdout)) return;
  // A retry of what is left in the buffer gives the cause again.
  stop_on_lost(std::fflush(stdout) != 0 ? errno : 0);
}

// The last exit handler: the other outputs are closed already.
void close_standard_output() {
  if (lost) return;
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  const bool closed = std::fclose(stdout) == 0;
  if (closed && !failed_before) return;
  report_lost(closed ? 0 : errno);
  _exit(1);
}

}  // namespace

void flush_and_force_output() {
  stop_if_lost(true);
  flush_and_force(stdout);
  flush_and_force(stderr);
}

void flush_and_force_errors() {
  stop_if_lost(false);
  flush_and_force(stderr);
}

void watch_standard_output() {
  static const bool registered = std::atexit(close_standard_output) == 0;
  (void)registered;
}

}  // namespace run
