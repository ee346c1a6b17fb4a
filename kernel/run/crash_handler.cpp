// The handlers of the signals that end a run. SIGSEGV: the crash report with
// a stack dump; the stack dump runs the debugger directly with an argument
// vector (no shell, no command file) and waits for it; where no debugger can
// be started the dump is left out. SIGINT, SIGTERM and SIGHUP: the handler
// only notes the signal; the cycle loop ends the run at the next cycle
// boundary with the report so far, a whole viewer stream and the compressed
// outputs closed, status 128 plus the signal. SIGPIPE is ignored: a write to
// a closed pipe fails with EPIPE and is reported where the write is checked.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "kernel/run/cycle_steps.hpp"
#include "kernel/run/driver.hpp"
#include "kernel/run/output_streams.hpp"
#include "stats/report.hpp"

namespace run {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// The interrupt not yet acted on (0: none).
volatile std::sig_atomic_t pending_interrupt = 0;

void note_interrupt(int sig) { pending_interrupt = sig; }

}  // namespace

void close_viewer_stream() {
  if (kernel::run_parameters.tolvane <= 0 || !pipe_file_writing()) return;
  set_auto_stats(kPipeOff);
  close_file_writer();
  driver::scroll_window = 0;
}

void end_if_interrupted() {
  const int sig = pending_interrupt;
  if (sig == 0) return;
  const double now = global_time();
  std::fprintf(stderr, "\nINTERRUPTED: Signal %d received, interrupted at cycle %.0f\n\n", sig, now);
  std::printf("\nINTERRUPTED: Signal %d received, interrupted at cycle %.0f\n\n", sig, now);
  flush_and_force_errors();
  if (!driver::final_report_written) write_stats(1, 0, now);
  close_viewer_stream();
  // The exit handlers close the compressed outputs, reap their children and
  // check standard output.
  std::exit(128 + sig);
}

void install_crash_handler() {
  struct sigaction action = {};
  action.sa_handler = clean_exit_on_sig;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  struct sigaction interrupt = {};
  interrupt.sa_handler = note_interrupt;
  sigemptyset(&interrupt.sa_mask);
  // The same signal again before the run has ended ends the process at once;
  // reads and writes under way go on.
  interrupt.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int sig : kInterrupts) sigaction(sig, &interrupt, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace run

void dumpstack() {
  run::flush_and_force_output();
  char pid[24];  // no allocation: the heap may be what failed
  std::snprintf(pid, sizeof pid, "%d", static_cast<int>(getpid()));
  int ready[2];
  if (pipe(ready) != 0) return;
  const pid_t child = fork();
  if (child < 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  if (child == 0) {
    // Wait until the parent allows the debugger to attach to it.
    close(ready[1]);
    char go = 0;
    if (read(ready[0], &go, 1) != 1) _exit(1);
    char* const args[] = {const_cast<char*>("gdb"), const_cast<char*>("-batch"), const_cast<char*>("-p"),
                          pid, const_cast<char*>("-ex"), const_cast<char*>("where"),
                          const_cast<char*>("-ex"), const_cast<char*>("quit"), nullptr};
    execvp(args[0], args);
    _exit(127);
  }
  close(ready[0]);
  prctl(PR_SET_PTRACER, child, 0, 0, 0);
  const char go = 1;
  if (write(ready[1], &go, 1) != 1) std::fputs("could not start the debugger for the stack dump\n", stderr);
  close(ready[1]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
    std::fputs("no debugger found on the search path; stack dump left out\n", stderr);
}

void clean_exit_on_sig(int sig) {
  const double now = run::global_time();
  if (!driver::final_report_written) {
    std::fprintf(stderr, "FATAL INTERNAL ERROR: zel based segfault time %f.\n", now);
    std::printf("FATAL INTERNAL ERROR: zel based segfault time %f.\n", now);
  }
  std::fprintf(stderr, "\nSEGFAULT: Signal %d received time %f\n\n", sig, now);
  run::flush_and_force_errors();
  std::printf("\nSEGFAULT: Signal %d received time %f\n\n", sig, now);
  dumpstack();
  write_stats(1, 0, now);
  run::close_viewer_stream();
  std::fflush(stdout);
  fsync(fileno(stdout));
  std::exit(1);
}
