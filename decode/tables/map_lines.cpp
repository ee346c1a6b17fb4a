/*
 * Loads a map file into memory once and hands it out in bounded pieces, with `pos_` marking how
 * far a reader has come.
 */
#include "decode/tables/map_lines.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

bool MapLines::next(std::string_view& piece, std::size_t size) {
  if (pos_ >= text_.size()) return false;
  const char* from = text_.data() + pos_;
  // One byte is kept for the NUL. With "a\nb" and a size of 400, the first call gives two
  // characters and the second gives "b". A size of 1 would never advance.
  const std::size_t most = std::min(size - 1, text_.size() - pos_);
  const void* feed = std::memchr(from, '\n', most);
  const std::size_t n = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - from) + 1 : most;
  piece = {from, n};
  pos_ += n;
  return true;
}

bool MapLines::next(char* buffer, std::size_t size) {
  std::string_view piece;
  if (!next(piece, size)) return false;
  std::memcpy(buffer, piece.data(), piece.size());
  buffer[piece.size()] = '\0';
  return true;
}

// Read straight into a buffer left unset, which doubles when it fills.
bool read_map_text(const char* path, MapText& text) {
  std::FILE* in = std::fopen(path, "r");
  if (!in) return false;
  std::size_t capacity = std::size_t{1} << 20;
  text.bytes = std::make_unique_for_overwrite<char[]>(capacity);
  text.size = 0;
  for (std::size_t n; (n = std::fread(text.bytes.get() + text.size, 1, capacity - text.size, in)) > 0;) {
    text.size += n;
    // A full buffer must grow before the next read: a request for zero bytes returns 0 and would
    // end the loop as if the file were finished.
    if (text.size < capacity) continue;
    auto wider = std::make_unique_for_overwrite<char[]>(2 * capacity);
    std::memcpy(wider.get(), text.bytes.get(), text.size);
    text.bytes = std::move(wider);
    capacity *= 2;
  }
  std::fclose(in);
  return true;
}
