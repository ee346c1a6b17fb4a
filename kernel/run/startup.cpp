#include "kernel/run/startup.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/feed/stq_pool.hpp"
#include "kernel/parms/parm_file.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/parms/stat_copies.hpp"
#include "kernel/pipeview/pipeview.hpp"
#include "kernel/run/command_line.hpp"
#include "kernel/run/cycle_steps.hpp"
#include "kernel/run/driver_state.hpp"
#include "kernel/run/instances.hpp"
#include "kernel/run/output_streams.hpp"
#include "kernel/run/root_agents.hpp"
#include "kernel/run/run_modes.hpp"
#include "model/meta/structure_catalog.hpp"
#include "src/zaravi_intfc/zaravi_intfc.hpp"
#include "support/cmpl_trace/cmpl_trace.hpp"
#include "support/fetch_groups/fetch_groups.hpp"
#include "support/power/power_vectors.hpp"
#include "support/replacement/lru_tree.hpp"
#include "support/scroll_area/scroll_area.hpp"
#include "support/scroll_pipe/scroll_pipe.hpp"
#include "support/threads/model_functions.hpp"
#include "support/threads/thread_groups.hpp"
#include "support/wrong_path/filler.hpp"
#include "support/wrong_path/wrong_path.hpp"

namespace run {
namespace {

constexpr std::int64_t kOpenKillCount = 1000000000;
constexpr int kTreeEratReplacement = 3;
constexpr const char* kIdFile = "zel.id";

// The command line: the traces, then the driver's own arguments.
int read_command_line(int argc, char** argv, char*** arguments) {
  DriverState& s = state();
  int n = 0;
  zaraviinit(argc, argv, &driver::driver_parameters, &n, arguments);
  const DriverArguments a = read_driver_arguments(n, *arguments);
  driver::max_inst = a.limit;
  driver::workload_description = a.workload;
  s.warm_up = a.warm_up;
  kernel::run_parameters.dump_interval = a.progress_interval;
  kernel::run_parameters.report_point = static_cast<float>(a.progress_interval);
  std::fprintf(stderr, " max_inst %d zero_count %d \n", driver::max_inst, s.warm_up);
  return n;
}

void open_pipe_viewer() {
  const kernel::RunParameters& p = kernel::run_parameters;
  if (p.tolvane <= 0) return;
  const char* stream_name = p.pipe_name.given ? p.pipe_name.text : "zel.pipe";
  // The stream starts with the id file: a stream without it is refused.
  if (std::FILE* id = std::fopen(kIdFile, "r")) {
    std::fclose(id);
  } else {
    std::fprintf(stderr, "Could not read the pipe-viewer id file %s: %s. Exiting.\n", kIdFile, std::strerror(errno));
    std::exit(1);
  }
  init_file_writer(stream_name, kIdFile);
  // The run was asked for the stream: without its file it stops here.
  if (!pipe_file_writing()) {
    std::fprintf(stderr, "Could not create the pipe-viewer file %s. Exiting.\n", stream_name);
    std::exit(1);
  }
  init_expipe_24_32();
  // A run that stops through the process exit (a runtime error of model code,
  // a fatal error) writes its stream out to the last record too.
  std::atexit(close_viewer_stream);
  if (p.tolvane <= 3 && (p.scroll_begin == 0 || p.scroll_begin == 1)) {
    set_auto_stats(kPipeWrite);
    driver::scroll_window = 1;
    std::fputs("Java Scrolling Init - scroll on.\n", stderr);
  } else {
    set_auto_stats(kPipeOff);
    driver::scroll_window = 0;
    std::fputs("Java Scrolling Init - scroll off.\n", stderr);
  }
  flush_and_force_output();
}

// The command-line values and the run-parameter copies in the statistics object,
// which the completion trace reads its slots from; the power outputs read
// their counters from it and name their file after the workload.
void fill_statistics_object() {
  const DriverState& s = state();
  model::stat_& st = *driver::stat_object;
  st.dump_interval2 = st.dump_count = kernel::run_parameters.dump_interval;
  st.dump_max = driver::max_inst;
  if (s.warm_up > 1) st.zero_count = s.warm_up;
  for (int t = 0; t < s.threads; ++t) st.kill_on[t].count = kOpenKillCount;
  kernel::copy_run_parameters(st);
  cmpl_trace_stat() = &st;
  scroll::ScrollPipeSources& pipe = scroll::scroll_pipe_sources();
  for (int t = 0; t < s.threads && t < kScrollThreads; ++t) pipe.readers[t] = driver::trace_readers[t];
  pipe.out = &st;
  power_settings().out = &st;
  power_settings().workload = driver::workload_description;
  apply_ts_threshold();
}

void prepare_wrong_path() {
  const DriverState& s = state();
  for (int t = 0; t < s.threads; ++t) {
    driver::wrong_guess_marker[t] = driver::kFirstWrongPathId;
    initialize_with_crap(driver::trace_readers[t]);
  }
  // The filler record of thread 0, as its window records now are.
  wrong_path::put_filler(driver::blank_wrong_path, 0);
}

// The nested allocation of the store-queue pool, checked once.
void stq_self_test() {
  Stq_pool_tag** pool = create_stq(4, 4);
  test_stq(pool);
  std::fprintf(stderr, " elm %d \n", static_cast<int>(*pool[2][2].block));
}

// The cache-line-buffer timing of the branch unit each thread's fetch unit
// charges and releases by; a fetch unit without the link is left to the link
// check of the first stage pass.
void check_clb_timing() {
  const DriverState& s = state();
  for (int t = 0; t < s.threads; ++t) {
    const auto* bru = static_cast<const model::br_unit*>(s.fetch_units[t]->bru.addr);
    if (bru != nullptr) check_clb_timing_parameters(*bru);
  }
}

}  // namespace

void start_up(int argc, char** argv) {
  DriverState& s = state();
  s.first_call = false;
  watch_standard_output();
  std::fprintf(stderr, " received first %d time %f  setup argv inspect\n", 0, s.time);
  char** arguments = nullptr;
  const int n = read_command_line(argc, argv, &arguments);
  for (std::int32_t& ramp : kernel::run_parameters.prefetch_ramp) ramp = 0;
  kernel::install_type_catalog(&model_type_catalog());
  read_parms(n, arguments);
  kernel::require_start_before_structures();
  check_fetch_group_parameters();
  check_rename_group_parameters();
  apply_run_modes(driver::workload_description);
  open_pipe_viewer();
  find_instances();
  check_clb_timing();
  check_sentinels();
  test_alignment();
  fill_statistics_object();
  if (kernel::run_parameters.scroll_pipe > 0) check_scroll_area_parameters();
  print_scroll_pipe_layout();
  if (kernel::run_parameters.kesk_erat_replacement_alg == kTreeEratReplacement)
    build_erat_class_trees(kernel::run_parameters.erat_sets, kernel::run_parameters.erat_assoc);
  start_root_agents();
  prepare_wrong_path();
  stq_self_test();
  std::fprintf(stderr, " received first %d time %f  next_cycle \n", 0, s.time);
}

}  // namespace run
