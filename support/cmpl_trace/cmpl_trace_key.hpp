// The key header of a text completion trace file.
#pragma once

#include <string>

// The 33 lines written once at the start of a text trace file.
std::string cmpl_trace_key();
