// Runs a model program of the end-to-end tests in a given working directory.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  int status;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

ProgramRun run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& directory);
