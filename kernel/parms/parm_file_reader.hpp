// Reading the parameter file: tokens (runs of non-blank characters), decimal
// and hexadecimal numbers, and errors that name the file and the line.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace kernel {

inline constexpr int kTokenLength = 1023;  // longest token of the file
inline constexpr int kTextLength = 2047;   // longest file-name text

class ParmFileReader {
 public:
  // Takes the rest of `file` at once and reads from that copy. `workload` is
  // the run's workload description (for "jobname" in names).
  ParmFileReader(std::FILE* file, const char* path, const char* workload);

  // The bytes taken from the file.
  std::string_view text() const { return text_; }

  // The next token, "" at the end of the file. A token longer than `limit`
  // characters ends the run.
  const char* token(int limit = kTokenLength);
  // The same for a keyword, except that an over-long comment token ('#...')
  // is cut, as the rest of its line is skipped anyway.
  const char* keyword();
  // A decimal or hexadecimal 32-bit number, read from the characters that
  // make it up (what follows stays for the next read); anything else ends the run.
  std::int32_t decimal();
  std::uint32_t hex();
  // A token converted as a floating-point number (0.0 when it is none).
  double number();
  // The next character, blank or not.
  int character();
  // Skips the rest of the current line.
  void skip_line();

  bool at_end() const { return ended_; }
  int line() const { return item_line_; }
  const char* workload() const { return workload_; }

  // Messages naming the file and the line of the item just read: `fail` ends
  // the run with status 1, `warn` goes on.
  [[noreturn]] void fail(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void warn(const char* format, ...) const __attribute__((format(printf, 2, 3)));

 private:
  int get();
  void unget(int c);
  // Skips blanks and marks the line where the next item starts.
  void skip_blanks_to_item();
  // The same, and reads the item's first character.
  int skip_blanks();
  const char* read_token(int limit, bool cut_comment);
  // Prints the message; an error also on standard output, then ends the run.
  void report(bool error, const char* format, va_list args) const;

  std::string text_;
  std::size_t pos_ = 0;
  const char* path_;
  const char* workload_;
  int current_line_ = 1;
  int item_line_ = 1;
  bool ended_ = false;
  char buffer_[kTextLength + 1];
};

}  // namespace kernel
