// Stops of the bc+8 code: the message on standard error, then exit status 1.
#pragma once

namespace bcplus8 {

[[noreturn]] void stop(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A report line on standard error that does not stop the run.
void say(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace bcplus8
