// The model's one fatal stop, called by model methods that find their state
// inconsistent, with the current simulated time.
#pragma once

// Reports the stop unless the final report has been written, closes the
// pipe-viewer stream when the viewer is on, flushes and closes the compressor
// outputs, and ends the process: status 1 when it stops the run before the
// final report, 0 when the final report has been written.
[[noreturn]] void java_exit(double time);
