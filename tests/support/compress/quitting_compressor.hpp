// A compressor that ends at once without reading its input, for the writers'
// failed-write stops: puts a program of that name first on the search path.
// Call it in a death test's child, which may change its own environment.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline void put_quitting_compressor_on_path(const char* program) {
  const std::string dir = testing::TempDir() + "/quitting_compressor";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/" + program;
  std::ofstream(path) << "#!/bin/sh\nexit 0\n";
  chmod(path.c_str(), 0755);
  setenv("PATH", (dir + ":" + std::getenv("PATH")).c_str(), 1);
}
