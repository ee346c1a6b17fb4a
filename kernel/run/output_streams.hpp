// Flushing the two output streams and forcing them to disk, so that a crash
// leaves the output up to that point. Done only at start-up, window edges and
// progress lines. Standard output carries the report: a write to it that
// failed stops the run with its cause and status 1, at the next flush point
// or at the end of the process.
#pragma once

namespace run {

// Flushes standard output, then standard error, and forces both to disk.
void flush_and_force_output();

// Flushes standard error and forces it to disk.
void flush_and_force_errors();

// Writes the viewer stream out to its last record and closes it (when it is
// written); a run that stops on lost standard output keeps it whole. Also an
// exit handler, from the stream's opening on.
void close_viewer_stream();

// Registers the check of standard output at the end of the process (its
// flush and close); call before anything else registers an exit handler, so
// that it runs last.
void watch_standard_output();

}  // namespace run
