// A map file read whole, handed out line by line as the standard line read
// hands a file out into a buffer of a given size: each reader of the map
// takes its lines from the one copy instead of reading the file again.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

class MapLines {
 public:
  explicit MapLines(std::string_view text) : text_(text) {}
  // The next line into `buffer` of `size` bytes (at least 2): through its
  // line feed, or cut after size - 1 characters, and a terminating NUL.
  // False at the end of the text.
  bool next(char* buffer, std::size_t size);
  // The same characters left in the text, for a reader that only looks at
  // them: `piece` is what `next` would copy, without the NUL.
  bool next(std::string_view& piece, std::size_t size);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The bytes of a whole file.
struct MapText {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::string_view view() const { return {bytes.get(), size}; }
};

// The whole file at `path`; false when it cannot be opened.
bool read_map_text(const char* path, MapText& text);
