// A line of a map file padded with blanks, so that every column can be read.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "decode/tables/decode_map.hpp"

template <int Max>
struct PaddedLine {
  char col[Max + 1];
  int length;  // characters of the line without its line feed

  explicit PaddedLine(const char* text) {
    const std::string_view whole(text);
    length = static_cast<int>(std::min(whole.find('\n'), whole.size()));
    std::memcpy(col, text, static_cast<std::size_t>(length));
    std::memset(col + length, ' ', sizeof col - static_cast<std::size_t>(length));
    col[Max] = '\0';
  }
  bool is(int c, char ch) const { return col[c] == ch; }
  std::int32_t bin(int c, int width) const { return read_ascii_binary(col + c, width); }
  std::int32_t num(int c, int width) const { return read_ascii_num(col + c, width); }
};
