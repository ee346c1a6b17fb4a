// The kernel's fatal exit.
#pragma once

// Prints "FATAL ERROR: <message>" on standard error and ends the process with
// status 1 (every error stop of the programs exits 1).
[[noreturn]] void error(const char* message);
