// The SIGSEGV handler. The stack dump runs the debugger directly with an
// argument vector (no shell, no command file) and waits for it; where no
// debugger can be started the dump is left out.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kernel/driver/run_state.hpp"
#include "kernel/run/cycle_steps.hpp"
#include "kernel/run/driver.hpp"
#include "kernel/run/output_streams.hpp"
#include "stats/report.hpp"

namespace run {

void install_crash_handler() {
  struct sigaction action = {};
  action.sa_handler = clean_exit_on_sig;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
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
  std::fflush(stdout);
  fsync(fileno(stdout));
  std::exit(1);
}
