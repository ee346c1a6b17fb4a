// Text power traces: one line of counter deltas per call, one trace per
// processor generation, into a bzip2-compressed file.
#pragma once

// Calls the trace of the generation that `model_mode` selected (Dwyn, Cosk,
// else Bren) and returns its result.
int write_power_trace(double time);

// Each writes one line (the header first, at its first call) and returns the
// new value of its alternating copy index.
int write_Bren_power_trace(double time);
int write_Cosk_power_trace(double time);
int write_Dwyn_power_trace(double time);
