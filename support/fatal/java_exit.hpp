// The model's stops, called by model methods with the current simulated time.
#pragma once

// The fatal stop of a model method that finds its state inconsistent: reports
// the stop unless the final report has been written, closes the pipe-viewer
// stream when the viewer is on, flushes and closes the compressor outputs, and
// ends the process with status 1, in the drain after the final report too.
[[noreturn]] void java_exit(double time);

// The run's own end reached inside the model (a group past the trace's end
// completes, or the end by cycle count): the same closing, with status 0 when
// the final report has been written and, before it, the stop's line and
// status 1.
[[noreturn]] void end_run(double time);
