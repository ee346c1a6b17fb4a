// Flushing the two output streams and forcing them to disk, so that a crash
// leaves the output up to that point. Done only at start-up, window edges and
// progress lines.
#pragma once

namespace run {

// Flushes standard output, then standard error, and forces both to disk.
void flush_and_force_output();

// Flushes standard error and forces it to disk.
void flush_and_force_errors();

}  // namespace run
