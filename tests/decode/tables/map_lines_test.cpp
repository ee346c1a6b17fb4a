#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "decode/tables/map_lines.hpp"

namespace {

std::string scratch_file(const std::string& name, const std::string& bytes) {
  const std::string path = testing::TempDir() + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

// Every buffer the line reader fills from the file, whole (a NUL inside a
// line hides what follows it from a string compare).
std::vector<std::string> read_by_fgets(const std::string& path, std::size_t size) {
  std::vector<std::string> buffers;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  std::string buffer(size, '#');
  while (std::fgets(buffer.data(), static_cast<int>(size), f)) {
    buffers.push_back(buffer);
    buffer.assign(size, '#');
  }
  std::fclose(f);
  return buffers;
}

std::vector<std::string> read_by_map_lines(const std::string& text, std::size_t size) {
  std::vector<std::string> buffers;
  MapLines lines(text);
  std::string buffer(size, '#');
  while (lines.next(buffer.data(), size)) {
    buffers.push_back(buffer);
    buffer.assign(size, '#');
  }
  return buffers;
}

// The same from the pieces left in the text: each as the buffer would hold it.
std::vector<std::string> read_by_map_pieces(const std::string& text, std::size_t size) {
  std::vector<std::string> buffers;
  MapLines lines(text);
  for (std::string_view piece; lines.next(piece, size);) {
    std::string buffer(size, '#');
    buffer.replace(0, piece.size() + 1, std::string(piece) + '\0');
    buffers.push_back(buffer);
  }
  return buffers;
}

TEST(MapLines, HandsOutWhatTheLineReadOfTheFileGives) {
  const std::string texts[] = {
      "",
      "one\ntwo\n",
      "no line feed at the end",
      "\n\n\nEND\n",
      "12345678\n",    // fills a 9-byte buffer, then the line feed alone
      "1234567\n",     // line and feed exactly fill a 9-byte buffer
      "a line much longer than the buffer it is read into\nshort\n",
      std::string("nul\0inside\nnext\n", 16),
  };
  for (const std::string& text : texts)
    for (std::size_t size : {2u, 9u, 10u, 400u}) {
      const std::string path = scratch_file("map_lines.txt", text);
      const std::vector<std::string> by_fgets = read_by_fgets(path, size);
      EXPECT_EQ(read_by_map_lines(text, size), by_fgets) << "size " << size << ": " << text;
      EXPECT_EQ(read_by_map_pieces(text, size), by_fgets) << "size " << size << ": " << text;
    }
}

TEST(MapLines, ReadsWholeFilesOfAnySize) {
  for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{1} << 20, (std::size_t{3} << 20) + 7}) {
    std::string bytes(size, 'x');
    for (std::size_t i = 0; i < size; i += 97) bytes[i] = static_cast<char>('a' + i % 26);
    MapText text;
    ASSERT_TRUE(read_map_text(scratch_file("map_whole.txt", bytes).c_str(), text));
    EXPECT_EQ(text.view(), bytes) << size;
  }
  MapText none;
  EXPECT_FALSE(read_map_text("/nonexistent/decode.map", none));
}

}  // namespace
