// The start-up of the run, done by the first call of old_main.
#pragma once

namespace run {

// Reads the command line and the parameter file, prepares the trace reader,
// the opcode library and the pipe viewer, finds and checks the model
// instances, copies the run parameters into the statistics object and starts
// the root agents of every thread.
void start_up(int argc, char** argv);

}  // namespace run
