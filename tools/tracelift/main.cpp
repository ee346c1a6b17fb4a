// tracelift: converts ktrace records on standard input into a zaravi trace on
// standard output.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "src/zaravi/zaravi.hpp"
#include "tools/ktrace/ktrace.hpp"
#include "tools/options/number.hpp"

namespace {

constexpr int kWindowEnded = 0;
constexpr int kCommandLineError = 1;
constexpr int kEndOfInput = 2;

constexpr std::size_t kCommentCapacity = 1024;
constexpr std::size_t kCommentFileNameLength = 99;
// Termination code of every branch this converter writes.
constexpr std::uint8_t kBranchTermination = 128;

struct Options {
  std::uint32_t start = 1;
  std::uint32_t stop = 4294967295u;
  std::string comment_file = "none";
  std::uint32_t iar_ea_left = 0;
  std::uint32_t iar_ea_right = 0;
  std::uint32_t iar_vsid_left = 0;
  std::uint32_t iar_vsid_right = 0;
  std::uint32_t iar_rpn = 0;
};

enum class Value { Count, Number, Name };

// The options, declared once for parsing and for the help text.
struct OptionRow {
  const char* name;
  const char* text;
  Value value;
  std::uint32_t Options::*number;
};

constexpr OptionRow kOptions[] = {
    {"-Start", "First instruction to output", Value::Count, &Options::start},
    {"-Stop", "Last instruction to output", Value::Count, &Options::stop},
    {"-CommentFile", "File containing comments for Zaravi header; specify 'none' for no file", Value::Name, nullptr},
    {"-IAR_EAleft", "EA of first instruction (left 32 bits)", Value::Number, &Options::iar_ea_left},
    {"-IAR_EAright", "EA of first instruction (right 32 bits)", Value::Number, &Options::iar_ea_right},
    {"-IAR_VSIDleft", "VSID of first instruction (left 20 bits)", Value::Number, &Options::iar_vsid_left},
    {"-IAR_VSIDright", "VSID of first instruction (right 32 bits)", Value::Number, &Options::iar_vsid_right},
    {"-IAR_RPN", "RPN of first instruction (32 bits)", Value::Number, &Options::iar_rpn},
};

[[noreturn]] void print_help(const char* program) {
  const Options defaults;
  std::printf("\nCommand format: %s <option value>*\n", program);
  std::printf("Reads ktrace-format file from standard input and creates\n");
  std::printf("zaravi-format file to standard output\n");
  std::printf("Options (default):\n");
  for (const OptionRow& row : kOptions) {
    if (row.value == Value::Name)
      std::printf("%s: %s (%s)\n", row.name, row.text, defaults.comment_file.c_str());
    else
      std::printf("%s: %s (%u)\n", row.name, row.text, defaults.*row.number);
  }
  std::exit(kCommandLineError);
}

bool is_help(const char* argument) {
  return std::strcmp(argument, "help") == 0 || std::strcmp(argument, "-help") == 0 || std::strcmp(argument, "-h") == 0;
}


Options parse_options(int argc, char** argv) {
  Options options;
  bool wrong = false;
  for (int i = 1; i < argc; i += 2) {
    const char* option = argv[i];
    if (is_help(option)) print_help(argv[0]);
    if (i + 1 >= argc) {
      std::fprintf(stderr, "Need value for last parameter\n");
      wrong = true;
      break;
    }
    const char* value = argv[i + 1];
    const OptionRow* row = std::find_if(std::begin(kOptions), std::end(kOptions),
                                        [option](const OptionRow& r) { return std::strcmp(r.name, option) == 0; });
    if (row == std::end(kOptions)) {
      std::fprintf(stderr, "Undefined parameter '%s'\n", option);
      wrong = true;
      break;
    }
    if (row->value == Value::Name) {
      // A longer name would be cut, and another file opened.
      if (std::strlen(value) > kCommentFileNameLength) {
        std::fprintf(stderr, "%s name longer than %zu characters: %s\n", option, kCommentFileNameLength, value);
        wrong = true;
      }
      options.comment_file = value;
      continue;
    }
    // Numbers are taken whole, as "%i" reads them (decimal, 0x hexadecimal, 0
    // octal); a value above 32 bits is refused rather than wrapped.
    std::uint32_t& number = options.*row->number;
    const ParsedNumber parsed = parse_u32(value, 0);
    if (parsed.status == ParsedNumber::kNumber) number = parsed.value;
    if (parsed.status == ParsedNumber::kNotANumber) {
      std::fprintf(stderr, "non-numeric value for %s=%s\n", option, value);
      wrong = true;
    } else if (parsed.status == ParsedNumber::kOutOfRange) {
      std::fprintf(stderr, "%s=%s value out of range\n", option, value);
      wrong = true;
    } else if (row->value == Value::Count && number == 0) {
      std::fprintf(stderr, "%s=%u value out of range\n", option, number);
      wrong = true;
    }
  }
  if (options.stop < options.start) {
    std::fprintf(stderr, "%s(%d) should not be less than %s(%d)\n", "-Stop", static_cast<int>(options.stop),
                 "-Start", static_cast<int>(options.start));
    wrong = true;
  }
  if (wrong) {
    std::fprintf(stderr, "Halting due to command-line parameter error\n");
    std::exit(kCommandLineError);
  }
  return options;
}

// Creation date, then the comment file's text, up to the comment's capacity.
std::size_t build_comment(const Options& options, char (&comment)[kCommentCapacity + 1]) {
  std::time_t now = std::time(nullptr);
  int length = std::snprintf(comment, sizeof comment, "Zaravi created from ktrace on %s", std::asctime(std::localtime(&now)));
  std::size_t used = std::min(static_cast<std::size_t>(std::max(length, 0)), kCommentCapacity);
  if (options.comment_file != "none") {
    std::FILE* file = std::fopen(options.comment_file.c_str(), "r");
    if (file == nullptr) {
      std::fprintf(stderr, "Could not open comment file %s\n", options.comment_file.c_str());
      std::exit(kCommandLineError);
    }
    used += std::fread(comment + used, 1, kCommentCapacity - used, file);
    // A directory opens but does not read: it is no comment.
    if (std::ferror(file)) {
      std::fprintf(stderr, "Could not read comment file %s\n", options.comment_file.c_str());
      std::exit(kCommandLineError);
    }
    std::fclose(file);
  }
  comment[used] = 0;
  return std::strlen(comment);  // the comment is text: it ends at its first zero byte
}

void put_vsid_bytes(std::uint8_t (&vsid)[7], std::uint32_t left, std::uint32_t right) {
  for (int i = 0; i < 3; ++i) vsid[i] = static_cast<std::uint8_t>(left >> (16 - 8 * i));
  for (int i = 0; i < 4; ++i) vsid[3 + i] = static_cast<std::uint8_t>(right >> (24 - 8 * i));
}

void write_first_header(const Options& options, char* comment, std::size_t comment_length) {
  ZARAVI_FILE_HDR hdr{};
  hdr.control.aux_word_is_present = 1;
  hdr.control.version_is_present = 1;
  hdr.control.comment_is_present = 1;
  if (options.iar_ea_left != 0 || options.iar_ea_right != 0) {
    hdr.iar = std::uint64_t{options.iar_ea_left} << 32 | options.iar_ea_right;
    hdr.control.iar_is_present = 1;
    if (options.iar_vsid_left != 0 || options.iar_vsid_right != 0) {
      put_vsid_bytes(hdr.iar_vsid, options.iar_vsid_left, options.iar_vsid_right);
      hdr.control.iar_vsid_is_present = 1;
    }
    if (options.iar_rpn != 0) {
      hdr.iar_rpn = options.iar_rpn;
      hdr.control.iar_rpn_is_present = 1;
    }
  }
  hdr.comment = reinterpret_cast<std::uint8_t*>(comment);
  hdr.comment_length = static_cast<std::uint16_t>(comment_length);
  ZARAVI_WriteFileHeader(&hdr);
}

// Reverses the eight bytes of a value in place.
void fliphilo64(std::uint64_t* value) {
  std::uint8_t* bytes = reinterpret_cast<std::uint8_t*>(value);
  std::reverse(bytes, bytes + 8);
}

// Reverses the bytes of each 32-bit word of an array of the given byte length.
void byteswap32(void* words, std::size_t length) {
  std::uint8_t* bytes = static_cast<std::uint8_t*>(words);
  for (std::size_t i = 0; i + 4 <= length; i += 4) std::reverse(bytes + i, bytes + i + 4);
}

// Reads one record; the end of the input before a record's first byte is its
// clean end, a part of a record or a failed read is an error.
enum class Read { Record, End, Error };
Read freadSwabKrec(KTRACEX& rec) {
  const std::size_t got = std::fread(&rec, 1, KTRACE_RECORD_BYTES, stdin);
  if (got != KTRACE_RECORD_BYTES) return got == 0 && !std::ferror(stdin) ? Read::End : Read::Error;
  if constexpr (std::endian::native == std::endian::little) byteswap32(&rec.word, sizeof rec.word);
  return Read::Record;
}

// Record bytes from `offset` (counted from byte 4) read as a big-endian number.
std::uint64_t big_endian64(const KTRACEX& rec, std::size_t offset) {
  std::uint64_t value;
  std::memcpy(&value, rec.addr + offset, sizeof value);
  if constexpr (std::endian::native == std::endian::little) fliphilo64(&value);
  return value;
}

std::uint32_t big_endian32(const KTRACEX& rec, std::size_t offset) {
  std::uint32_t value;
  std::memcpy(&value, rec.addr + offset, sizeof value);
  if constexpr (std::endian::native == std::endian::little) byteswap32(&value, sizeof value);
  return value;
}

constexpr std::size_t kAddressOffset = 2;  // record bytes 6-13

bool isbranch(std::uint32_t w) {
  if (w > 0x4FFFFFFF) return false;
  const unsigned op = w >> 26;
  const unsigned extended = (w >> 1) & 1023;
  if (op >= 16 && op <= 18) return true;
  if (op == 19)
    return extended == 16 || extended == 18 || extended == 50 || extended == 82 || extended == 528;
  return w < 0x04000000 && extended == 257;
}

bool address_bytes_all(const KTRACEX& rec, std::uint8_t value) {
  return std::all_of(rec.addr + kAddressOffset, rec.addr + sizeof rec.addr, [value](std::uint8_t b) { return b == value; });
}

void clear_kind_bits(ZARAVI_CONTROL& c) {
  c.iar_change_present = 0;
  c.node_present = 0;
  c.termination_present = 0;
  c.data_address_present = 0;
  c.length_present = 0;
  c.data_present = 0;
  c.next_instruction_EA_present = 0;
}

void convert_branch(const KTRACEX& krec, ZARAVI_RECORD& rec) {
  ZARAVI_CONTROL& c = rec.header.control;
  rec.node = 0;
  rec.termination_node = 0;
  rec.termination_code = kBranchTermination;
  c.node_present = 1;
  c.termination_present = 1;
  c.iar_change_present = krec.count & 1;
  // A taken branch always has a target: all-zero address bytes are address 0.
  if (c.iar_change_present || !std::all_of(std::begin(krec.addr), std::end(krec.addr), [](std::uint8_t b) { return b == 0; })) {
    c.next_instruction_EA_present = 1;
    rec.next_instruction_EA = big_endian64(krec, kAddressOffset);
  }
}

void convert_storage(KTRACEX krec, ZARAVI_RECORD& rec, std::uint8_t (&stream_data)[4]) {
  ZARAVI_CONTROL& c = rec.header.control;
  const bool touch = ktrace_is_stream_touch(krec.word);
  std::uint32_t descriptor = 0;
  if (touch) {
    descriptor = big_endian32(krec, kAddressOffset);
    std::memset(krec.addr + kAddressOffset, 0, 4);
  }
  c.data_address_present = 1;
  rec.data_address = big_endian64(krec, kAddressOffset);
  if (krec.count != 0) {
    c.length_present = 1;
    rec.length = krec.count;
  }
  if (touch) {
    c.data_present = 1;
    c.length_present = 1;
    rec.length = 4;
    std::memcpy(stream_data, &descriptor, sizeof descriptor);
    if constexpr (std::endian::native == std::endian::little) byteswap32(stream_data, sizeof stream_data);
    rec.data = stream_data;
  }
}

// The header written for an instruction-address record (with the address) or
// a signal record (without).
void write_record_header(std::optional<std::uint64_t> iar) {
  ZARAVI_FILE_HDR hdr{};
  hdr.control.aux_word_is_present = 1;
  hdr.control.version_is_present = 1;
  hdr.control.iar_is_present = iar.has_value();
  hdr.iar = iar.value_or(0);
  ZARAVI_WriteFileHeader(&hdr);
}

// At the end of the input the output is flushed (a failure stops in the library).
[[noreturn]] void end_of_input(int status) {
  ZARAVI_Close();
  std::exit(status);
}

// Input that stops inside a record, or that cannot be read, is not an end of
// the input: it stops the conversion with status 1.
[[noreturn]] void input_error(std::uint64_t record) {
  std::fprintf(stderr, "Input ended inside ktrace record %llu or could not be read (%s)\n",
               static_cast<unsigned long long>(record), std::ferror(stdin) ? std::strerror(errno) : "a partial record");
  end_of_input(kCommandLineError);
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse_options(argc, argv);
  if (ZARAVI_Open("-", ZARAVI_WRITE) != 0) return kCommandLineError;
  char comment[kCommentCapacity + 1];
  const std::size_t comment_length = build_comment(options, comment);

  std::uint64_t count = 1;
  KTRACEX krec;
  for (; count < options.start; ++count) {
    const Read read = freadSwabKrec(krec);
    if (read == Read::Error) input_error(count);
    if (read == Read::End) {
      std::fprintf(stderr, "Input ended after %llu of the %u records before -Start\n",
                   static_cast<unsigned long long>(count - 1), options.start - 1);
      end_of_input(kCommandLineError);
    }
  }
  write_first_header(options, comment, comment_length);

  ZARAVI_RECORD rec{};
  std::uint8_t stream_data[4];
  while (count <= options.stop) {
    const Read read = freadSwabKrec(krec);
    if (read == Read::Error) input_error(count);
    if (read == Read::End) end_of_input(kEndOfInput);
    if (krec.word == KTRACE_IAR) {
      write_record_header(big_endian32(krec, 0));
      continue;
    }
    if (ktrace_is_signal(krec.word)) {
      write_record_header(std::nullopt);
      continue;
    }
    ZARAVI_CONTROL& c = rec.header.control;
    clear_kind_bits(c);
    if (isbranch(krec.word))
      convert_branch(krec, rec);
    else if (!(krec.count == 0 && (address_bytes_all(krec, 0x00) || address_bytes_all(krec, 0xFF))))
      convert_storage(krec, rec, stream_data);
    rec.header.instruction = krec.word;
    ++count;
    ZARAVI_WriteRecord(&rec);
  }
  ZARAVI_Close();
  return kWindowEnded;
}
