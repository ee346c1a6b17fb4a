// Output through a compressor child process (gzip -c, bzip2 -9 -c, ...). The
// model opens the output file itself and starts the compressor with an argument
// vector, no shell: the child reads our pipe on its standard input and writes
// the file on its standard output. Every write is checked; a broken pipe is an
// error stop, never a silent end of the run. Open outputs are flushed, closed
// and waited for at a normal end (registered with atexit), by the fatal exit
// and on the crash path (close_all_compressed_outputs).
#pragma once

#include <cstddef>

namespace compress {

struct CompressedOutput;

// Starts argv[0] (searched on PATH) with the null-terminated argv, writing into
// the file at path (created or truncated). Null when the file cannot be
// opened or the program cannot be started; nothing is reported then.
CompressedOutput* open_compressed_output(const char* const argv[], const char* path);

// Write to the compressor; a failed write prints "Error writing %s\n" (the
// file name) on standard error, or the writer's own `failure` line when it
// names one, and ends the run with status 1.
void write_bytes(CompressedOutput* out, const void* data, std::size_t n, const char* failure = nullptr);
void write_text(CompressedOutput* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Flushes and closes the pipe and waits for the child. False when a buffered
// write failed or the child did not end with status 0 (reported on standard
// error as "Error closing %s\n").
bool close_compressed_output(CompressedOutput* out);

// Closes every output still open; safe to call more than once.
void close_all_compressed_outputs();

}  // namespace compress
