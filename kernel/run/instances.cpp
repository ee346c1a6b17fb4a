/*
 * Binds the driver to the model's instances by name and stops the run with status 1 when a
 * required one is missing. find_instances stores the control type id, the statistics object and
 * the thread count before its loop, because the per-thread steps and later the root agents read
 * them. Each thread then gets its reader and fetch unit, and the reader is reset. Disabled threads
 * are marked last, since that step goes through the readers of all threads.
 */
#include "kernel/run/instances.hpp"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "kernel/driver/trace_end.hpp"
#include "kernel/parms/disabled_threads.hpp"
#include "kernel/parms/parm_file.hpp"
#include "kernel/parms/run_parameters.hpp"
#include "kernel/run/driver_state.hpp"
#include "support/fetch_groups/lookup_writes.hpp"
#include "support/threads/model_functions.hpp"

namespace run {
namespace {

// Indexed by thread number; thread 0 has no digit, so thread 3 is bound to "TR3" and "IFU3".
const char* const kReaderNames[] = {"TR", "TR1", "TR2", "TR3", "TR4", "TR5", "TR6", "TR7"};
const char* const kFetchUnitNames[] = {"IFU", "IFU1", "IFU2", "IFU3", "IFU4", "IFU5", "IFU6", "IFU7"};
static_assert(std::size(kReaderNames) == driver::kReaderSlots && std::size(kFetchUnitNames) == driver::kReaderSlots);

void progress(const char* format, int t) {
  std::fprintf(stderr, format, t);
  std::fflush(stderr);
}

// The lookup has printed its own "Couldn't find dfn" line.
template <class T>
T* required(const char* name) {
  // The cast checks nothing at run time, so T has to match the type of the instance behind the
  // name.
  T* found = static_cast<T*>(lookup_Tvar(name));
  if (found == nullptr) {
    std::fprintf(stderr, "The parameter file creates no instance \"%s\", which the run needs\n", name);
    std::exit(1);
  }
  return found;
}

void prepare_reader(model::trace_read& r, int t) {
  const kernel::RunParameters& p = kernel::run_parameters;
  r.wrong_guess = 0;
  r.trace_number = t;
  r.pelgan_trace = t;
  r.lpar_iid = 0;
  if (p.partition_core > 0) {
    // Reads stat_object, so find_instances has to look up "OUT" before it prepares any thread.
    r.lpar_iid = driver::stat_object->lpar_iids[t].lpar_iid;
    std::fprintf(stderr, " INIT tr %d lpar_iid %d \n", t, static_cast<int>(r.lpar_iid));
  }
  r.guarded_mask_i = static_cast<std::int32_t>(p.identify_guarded_i_mask);
  r.guarded_mask_d = static_cast<std::int32_t>(p.identify_guarded_d_mask);
  r.first_read = 1;
  // Equal head and tail counts mean that no record lies ahead of the head; users of the ring
  // reduce the counts modulo kRingSize.
  r.head_count = 1;
  r.tail_count = 1;
  r.tail_arch_count = 0;
  r.pdb = 0;
  fetch_group::lookup_inputs_written(t);
  r.wg_use = 0;
  r.copy_regs_forward[0].count = 0;
  r.copy_regs_forward[1].count = 0;
  r.copy_regs_forward_type = 0;
  r.wg_refresh_time = p.wg_refresh_time;
  r.wg_use_time = p.wg_use_time;
}

void find_thread(int t) {
  progress(" in1 SMT INSTANTIATE i %d \n", t);
  if (t >= CORVANE_THREADS) {
    std::fprintf(stderr, " trace %d  ? \n", t);
    std::fprintf(stderr, "number_of_traces %d is more than the %d hardware threads of this build\n",
                 kernel::run_parameters.number_of_traces, CORVANE_THREADS);
    std::exit(1);
  }
  DriverState& s = state();
  // With number_of_traces 3 and two traces given, threads 0 and 1 are set up and t = 2 stops here;
  // the opposite mismatch is caught after the loop in find_instances.
  if (t >= driver::driver_parameters.number_of_traces) {
    std::fprintf(stderr, "number_of_traces %d needs as many traces on the command line; %d given\n",
                 kernel::run_parameters.number_of_traces, driver::driver_parameters.number_of_traces);
    std::exit(1);
  }
  driver::trace_readers[t] = required<model::trace_read>(kReaderNames[t]);
  s.fetch_units[t] = required<model::ifetch_unit>(kFetchUnitNames[t]);
  progress(" set SMT INSTANTIATE i %d \n", t);
  progress(" in0 SMT INSTANTIATE i %d \n", t);
  prepare_reader(*driver::trace_readers[t], t);
}

void disable_threads() {
  for (int t = 0; t < state().threads; ++t) {
    if (!kernel::thread_disabled(t)) continue;
    // The end is marked in both the reader and the statistics object, the two that the end test
    // hands to thread_done.
    driver::trace_readers[t]->end_of_trace = 1;
    driver::stat_object->kill_on[t].restart = driver::kThreadDone;
    progress("trace %d is disabled\n", t);
  }
}

}  // namespace

void find_instances() {
  DriverState& s = state();
  // Id 0 counts as not declared; any other is kept for start_pass, which attaches the control
  // structures with it.
  s.ctrl_type = lookup_Ttype("Ctrl");
  if (s.ctrl_type == 0) {
    std::fputs("The parameter file declares no block \"Ctrl\" for the fetch unit's root agents\n", stderr);
    std::exit(1);
  }
  driver::stat_object = required<model::stat_>("OUT");
  std::fputs(" at1 SMT INSTANTIATE \n", stderr);
  std::fflush(stderr);
  s.threads = kernel::run_parameters.number_of_traces;
  for (int t = 0; t < s.threads; ++t) find_thread(t);
  // A trace beyond the threads would be left unread without a word.
  if (driver::driver_parameters.number_of_traces > s.threads) {
    std::fprintf(stderr, "number_of_traces %d runs as many traces; %d are given on the command line\n", s.threads,
                 driver::driver_parameters.number_of_traces);
    std::exit(1);
  }
  std::fputs(" past SMT INSTANTIATE \n", stderr);
  std::fflush(stderr);
  lookup_Tvar("L1D");
  disable_threads();
}

// The sixth sentinel's failure ends the run right after its line; as the last
// one checked, that is the shared check's own stop.
void check_sentinels() { check_stat_sentinels("Cpp"); }

}  // namespace run
