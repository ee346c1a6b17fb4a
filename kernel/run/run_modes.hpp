// Start-up steps that set the run's modes from the run parameters and the
// workload description once the parameter file is read.
#pragma once

namespace run {

// The rearrange mode, the address-recovery mode of the trace reader, the tag
// mode of the opcode library, the trace flags of the workload keywords, the
// bc+8 side-file name, the TLB page-size ranges and the "nonjava" finish time.
void apply_run_modes(const char* workload);

// The layout of the ASCII scroll pipe, when scroll_pipe is on.
void print_scroll_pipe_layout();

}  // namespace run
