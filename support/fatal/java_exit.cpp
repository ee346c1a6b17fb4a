#include "support/fatal/java_exit.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kernel/driver/run_state.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "support/compress/compressed_output.hpp"

namespace {

// Flushes standard output and then standard error, each forced to its file.
void force_out_and_err() {
  std::fflush(stdout);
  fsync(STDOUT_FILENO);
  std::fflush(stderr);
  fsync(STDERR_FILENO);
}

// Closes the outputs and ends the process; the stop's line goes out while the
// final report has not been written.
[[noreturn]] void finish(double time, int status) {
  if (!driver::final_report_written) {
    std::fprintf(stderr, "FATAL INTERNAL ERROR: zel based time %f.\n", time);
    std::fprintf(stdout, "FATAL INTERNAL ERROR: zel based time %f.\n", time);
    force_out_and_err();
  }
  if (kernel::run_parameters.tolvane > 0) {
    std::fprintf(stderr, "Java Scrolling - scroll off time %f.\n", time);
    force_out_and_err();
    set_auto_stats(kPipeOff);
    close_file_writer();
    driver::scroll_window = 0;
  }
  compress::close_all_compressed_outputs();
  std::exit(status);
}

}  // namespace

void java_exit(double time) { finish(time, 1); }

void end_run(double time) { finish(time, driver::final_report_written ? 0 : 1); }
