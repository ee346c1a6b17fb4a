// A fixed text buffer that formatted pieces are appended to (no allocation);
// text beyond its size is cut.
#pragma once

#include <cstdarg>
#include <cstdio>

namespace dumps {

inline constexpr int kTextBufferSize = 512;

struct TextBuffer {
  char s[kTextBufferSize] = {};
  int n = 0;

  void add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    std::va_list args;
    va_start(args, format);
    const int m = std::vsnprintf(s + n, static_cast<std::size_t>(kTextBufferSize - n), format, args);
    va_end(args);
    if (m > 0) n = n + m < kTextBufferSize ? n + m : kTextBufferSize - 1;
  }
  void clear() {
    n = 0;
    s[0] = '\0';
  }
};

}  // namespace dumps
