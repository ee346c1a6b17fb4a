// Opening traces that may be compressed: a plain file is read directly, a
// compressed one through a decompressor child process whose standard output is
// read through a pipe.
#pragma once

#include <cstdio>
#include <sys/types.h>

// A readable stream of the uncompressed bytes of the named file, or null.
// Stores the child's id (-1 for a plain file) when pid is given.
std::FILE* fopenUncompress(const char* name, pid_t* pid = nullptr);

// Closes the stream and reaps its decompressor, if any. When the stream had
// reached its end, a decompressor that failed (an error status of that
// program, or a signal) is reported on the error stream and the result is -1;
// otherwise 0.
int fcloseUncompress(std::FILE* stream);

// Starts the program (found on the search path) with the argument vector
// (null-terminated) and its standard output on a pipe; returns the reading end.
std::FILE* fopenCommand(const char* program, char* const argv[], pid_t* pid = nullptr);

struct UncompType;
// Opens one candidate name with one decompressor table entry.
std::FILE* tryUncompFile(const char* candidate, const UncompType& type, pid_t* pid = nullptr);

// On the way to an error on what a trace holds: a decompressor that failed
// gave damaged bytes, so its trace is the cause. Reads what each decompressor
// still has to give and reaps it; names each one that failed ("ERROR: trace
// t.zt.gz is damaged or unreadable (its decompressor failed).") and returns
// true when there is one (named now or at an earlier call). Its stream's
// close still reports the failure.
bool namedFailedDecompressor();

// Kills and reaps every decompressor still running.
void killUncompressProcesses();
