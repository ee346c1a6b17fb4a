// The contents of a compressed file, through the real decompressor.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The writers keep their streams to the end of the run: a case runs its calls
// in a child that ends normally, which completes the file.
#define IN_CHILD(...)     \
  EXPECT_EXIT(            \
      {                   \
        __VA_ARGS__;      \
        std::exit(0);     \
      },                  \
      testing::ExitedWithCode(0), "")

inline std::string decompressed(const char* program, const std::string& path) {
  const std::string command = std::string(program) + " -dc '" + path + "'";
  std::FILE* in = popen(command.c_str(), "r");
  std::string data;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) data.append(buffer, n);
  EXPECT_EQ(pclose(in), 0) << command;
  return data;
}
