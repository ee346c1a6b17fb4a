// Runs a built program on files and collects its exit status and outputs.
#pragma once

#include <string>
#include <vector>

#include "tests/src/trace_fixture.hpp"

struct ToolRun {
  int status;  // exit status, or -1 when the program did not exit normally
  Bytes out;
  std::string err;
};

// Runs the program with the arguments, standard input from the bytes.
ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const Bytes& input);
// The same with standard input opened on a path (a directory reads as a failed read).
ToolRun run_tool_reading(const std::string& program, const std::vector<std::string>& args, const std::string& path);

// An ff or ktrace stream of big-endian words.
Bytes words(const std::vector<std::uint32_t>& values);
