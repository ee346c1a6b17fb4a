/*
 * Copies the whole parameter file into memory and hands it out as tokens, numbers and single
 * characters, moving one read position forward. Two line counters run beside it: one follows the
 * position, the other keeps the line where the latest item began, which is the line messages name.
 * Number readers stop at the first character that does not belong and put it back, while tokens
 * stop before the next blank. Malformed input ends the run through the shared report path.
 */
#include "kernel/parms/parm_file_reader.hpp"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace kernel {

namespace {

bool blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// EOF is negative and matches no range, so it gives -1 and ends a number like any other foreign
// character.
int hex_digit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

ParmFileReader::ParmFileReader(std::FILE* file, const char* path, const char* workload)
    : path_(path), workload_(workload ? workload : "") {
  char block[4096];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) text_.append(block, n);
}

int ParmFileReader::get() {
  // The end flag is also raised when a token merely touches the end of the text, so callers must
  // test for an empty token too.
  if (pos_ == text_.size()) {
    ended_ = true;
    return EOF;
  }
  const auto c = static_cast<unsigned char>(text_[pos_++]);
  if (c == '\n') ++current_line_;
  return c;
}

// `c` is the character read last.
void ParmFileReader::unget(int c) {
  // Reading EOF moved nothing, so there is nothing to step back over; the end flag stays raised.
  if (c == EOF) return;
  if (c == '\n') --current_line_;
  --pos_;
}

void ParmFileReader::skip_blanks_to_item() {
  while (pos_ < text_.size() && blank(static_cast<unsigned char>(text_[pos_]))) {
    if (text_[pos_] == '\n') ++current_line_;
    ++pos_;
  }
  if (pos_ == text_.size()) ended_ = true;
  item_line_ = current_line_;
}

int ParmFileReader::skip_blanks() {
  skip_blanks_to_item();
  return get();
}

const char* ParmFileReader::token(int limit) { return read_token(limit, false); }

const char* ParmFileReader::keyword() { return read_token(kTokenLength, true); }

// The token is cut from the file's copy in one walk: it holds no blank, so
// no line feed, and the walk stops at the file's end as get() would.
const char* ParmFileReader::read_token(int limit, bool cut_comment) {
  skip_blanks_to_item();
  const std::size_t start = pos_;
  while (pos_ < text_.size() && !blank(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  if (pos_ == text_.size()) ended_ = true;
  const std::size_t length = pos_ - start;
  const std::size_t kept = length < static_cast<std::size_t>(limit) ? length : static_cast<std::size_t>(limit);
  // The result lives in the one shared buffer and is overwritten by the next token, so callers
  // that need two at once must copy.
  std::memcpy(buffer_, text_.data() + start, kept);
  buffer_[kept] = '\0';
  if (kept < length && !(cut_comment && buffer_[0] == '#')) fail("a token is longer than %d characters", limit);
  return buffer_;
}

std::int32_t ParmFileReader::decimal() {
  int c = skip_blanks();
  bool negative = c == '-';
  if (c == '-' || c == '+') c = get();
  // EOF is no digit either, so a number missing at the end of the file fails here.
  if (!std::isdigit(c)) fail("a decimal number is expected");
  std::int64_t value = 0;
  for (; std::isdigit(c); c = get()) {
    value = value * 10 + (c - '0');
    // Checking after each digit keeps the 64-bit value from overflowing. Exactly 2147483648
    // passes, since it is valid after a minus sign; without one the check below refuses it.
    if (value > std::int64_t{1} << 31) fail("a decimal number is outside the 32-bit range");
  }
  unget(c);
  if (negative) value = -value;
  if (value > INT32_MAX) fail("a decimal number is outside the 32-bit range");
  return static_cast<std::int32_t>(value);
}

std::uint32_t ParmFileReader::hex() {
  int c = skip_blanks();
  if (c == '0') {
    c = get();
    if (c == 'x' || c == 'X') {
      c = get();
      if (hex_digit(c) < 0) fail("a hexadecimal number is expected");
    } else if (hex_digit(c) < 0) {
      // A lone zero: in "0 12" the blank goes back and the result is 0, whereas "0x1F" goes on to
      // the loop and gives 31.
      unget(c);
      return 0;
    }
  }
  if (hex_digit(c) < 0) fail("a hexadecimal number is expected");
  std::uint64_t value = 0;
  for (; hex_digit(c) >= 0; c = get()) {
    value = value * 16 + static_cast<std::uint64_t>(hex_digit(c));
    if (value > UINT32_MAX) fail("a hexadecimal number is wider than 32 bits");
  }
  unget(c);
  return static_cast<std::uint32_t>(value);
}

double ParmFileReader::number() { return std::strtod(token(), nullptr); }

int ParmFileReader::character() { return get(); }

void ParmFileReader::skip_line() {
  // A token leaves the line feed after it unread, so skipping after the last word of a line stays
  // within that line.
  const std::size_t feed = text_.find('\n', pos_);
  if (feed == std::string::npos) {
    pos_ = text_.size();
    ended_ = true;
    return;
  }
  pos_ = feed + 1;
  ++current_line_;
}

void ParmFileReader::report(bool error, const char* format, va_list args) const {
  char message[512];
  std::vsnprintf(message, sizeof message, format, args);
  if (!error) {
    std::fprintf(stderr, "Parm file %s line %d: warning: %s.\n", path_, item_line_, message);
    return;
  }
  std::fprintf(stderr, "Parm file %s line %d: %s. Exiting.\n", path_, item_line_, message);
  std::printf("Parm file %s line %d: %s. Exiting.\n", path_, item_line_, message);
  std::exit(1);
}

void ParmFileReader::fail(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  report(true, format, args);
  va_end(args);
  // Not reached, as report has already exited; it lets the compiler see that this function does
  // not return.
  std::exit(1);
}

void ParmFileReader::warn(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  report(false, format, args);
  va_end(args);
}

}  // namespace kernel
