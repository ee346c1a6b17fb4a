// Start-up steps that find the model instances the parameter file created and
// prepare each thread's trace reader.
#pragma once

namespace run {

// Finds "Ctrl", "OUT", and per thread "TR"/"IFU" ("TR1".."TR7",
// "IFU1".."IFU7"), sets up the readers, looks up "L1D" and disables the
// threads that ifetcher_thread_enable leaves out. A missing block or instance,
// or more threads than the build has or the command line gives traces for,
// stops the run with status 1.
void find_instances();

// The layout check of the statistics object: its six sentinels must hold
// 123456789; any mismatch is reported and stops the run with status 1.
void check_sentinels();

}  // namespace run
