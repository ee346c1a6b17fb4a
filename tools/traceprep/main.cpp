// traceprep: converts an ff word stream into ktrace records.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "tools/ktrace/ktrace.hpp"
#include "tools/options/number.hpp"
#include "tools/traceprep/instruction_kinds.hpp"

namespace {

// Also the exit status when output can't be written, since pexit uses it.
constexpr int kCommandLineError = 1;
constexpr int kInputError = 2;

// ff control words besides the IAR and signal words.
constexpr std::uint32_t kSetSegmentRegister = 1;
// Followed by a data address, which the next instruction uses if its kind is Plain; other kinds
// take their address from the words after them.
constexpr std::uint32_t kStorageAddress = 0x00010001;
// Each of these is followed by one operand word, which is read and dropped so that the stream
// stays in step.
constexpr std::uint32_t kIgnoredControl[] = {0x00020001, 0x00030001, 0x00040001, 0x00050001};
// Instruction addresses in this segment always use it as their VSID.
constexpr unsigned kKernelSegment = 13;

// The range is inclusive and counts instructions from 1: -F3 -L5 writes instructions 3, 4 and 5. A
// null file name leaves stdin or stdout in use.
struct Options {
  unsigned first_instr_num = 1;
  unsigned last_instr_num = 4294967295u;
  const char* files[2] = {nullptr, nullptr};
};

struct Converter {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  // VSID per segment, indexed by the top four address bits. It has no initial value here, so main
  // must fill it before convert runs.
  std::uint32_t segment[16];
  // While an instruction is being converted this already holds the address just after it.
  std::uint32_t iar = 0;
  // Worked out when the instruction address is set or a branch is converted, so a later segment
  // register write leaves it unchanged until then.
  std::uint32_t ivsid = 0;
  // Counts attempted reads, so after a failed read it names the word that failed.
  unsigned word_number = 0;
  unsigned instruction_count = 0;
};

[[noreturn]] void pexit(const char* what) {
  std::perror(what);
  std::exit(kCommandLineError);
}

// Flushes the output and ends the program.
[[noreturn]] void finish(Converter& cv, int status) {
  // Buffered data may first reach the file here, so a failed close is a failed write and overrides
  // the requested status.
  if (std::fclose(cv.out) != 0) pexit("ERROR: Can not write output");
  std::exit(status);
}

// The message is used as a printf format and may hold at most one %i, which receives the word
// number.
[[noreturn]] void input_error(Converter& cv, const char* message) {
  std::fprintf(stderr, message, static_cast<int>(cv.word_number));
  finish(cv, kInputError);
}

void print_help() {
  std::fputs("traceprep {[help][-Ffirst_instr_num][-Llast_instr_num][inputfile [outputfile]]}\n"
             "first_instr_num and last_instr_num allow the selection\n"
             "of a subset of the trace\n",
             stderr);
}

std::FILE* open_or_stop(const char* name, const char* mode) {
  std::FILE* file = std::fopen(name, mode);
  if (file == nullptr) {
    std::fprintf(stderr, "ERROR: Can not open '%s'\n", name);
    std::exit(kCommandLineError);
  }
  return file;
}

// The number of a -F or -L argument, decimal and whole.
unsigned instruction_number(const char* argument) {
  // Skips the two option characters, so the number must follow them directly, as in -F100.
  const ParsedNumber parsed = parse_u32(argument + 2, 10);
  if (parsed.status != ParsedNumber::kNumber) {
    std::fprintf(stderr, "ERROR: %.2s needs an instruction number from 0 to 4294967295, not '%s'\n", argument,
                 argument + 2);
    std::exit(kCommandLineError);
  }
  return parsed.value;
}

// Opening the output for writing empties it: it must not be the input.
void refuse_output_on_input(const char* input, const char* output) {
  struct stat in {}, out {};
  // An output that does not exist yet makes stat fail, and then there is nothing to protect.
  if (stat(input, &in) != 0 || stat(output, &out) != 0) return;
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
    std::fprintf(stderr, "ERROR: output file '%s' is the input file\n", output);
    std::exit(kCommandLineError);
  }
}

void openfiles(int argc, char** argv, Options& options, Converter& cv) {
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "help") == 0) {
      print_help();
      std::exit(0);
    }
    if (std::strncmp(argument, "-F", 2) == 0) {
      options.first_instr_num = instruction_number(argument);
    } else if (std::strncmp(argument, "-L", 2) == 0) {
      options.last_instr_num = instruction_number(argument);
    } else if (files == 2) {
      std::fprintf(stderr, "ERROR: Too many files specified\n");
      std::exit(kCommandLineError);
    } else {
      options.files[files++] = argument;
    }
  }
  // Checked after the loop so that -F and -L may come in either order; equal values select a
  // single instruction.
  if (options.last_instr_num < options.first_instr_num) {
    std::fprintf(stderr, "ERROR: last_instr_num (%u) < first_instr_num (%u)\n", options.last_instr_num,
                 options.first_instr_num);
    std::exit(kCommandLineError);
  }
  // Files are opened once all arguments have passed, so a bad argument can't empty an existing
  // output. The input comes first for the same reason: if it can't be opened, the output is left
  // alone.
  if (options.files[0] != nullptr) cv.in = open_or_stop(options.files[0], "rb");
  if (options.files[0] != nullptr && options.files[1] != nullptr) refuse_output_on_input(options.files[0], options.files[1]);
  if (options.files[1] != nullptr) cv.out = open_or_stop(options.files[1], "wb");
}

enum class Read { Word, End, Error };

// Reads one big-endian word; a partial word is a read error.
Read read_32(Converter& cv, std::uint32_t& word) {
  ++cv.word_number;
  std::uint8_t bytes[4];
  std::size_t got = std::fread(bytes, 1, sizeof bytes, cv.in);
  if (got == sizeof bytes) {
    // Bytes 00 01 00 01 give 0x00010001 on any host. The widening to 32 bits keeps a first byte of
    // 0x80 or more from being shifted into the sign bit of an int.
    word = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
    return Read::Word;
  }
  // With a 10-byte input, the first two reads give words and the third gets 2 bytes, which is
  // Error; with 8 bytes the third read is End.
  return got == 0 && !std::ferror(cv.in) ? Read::End : Read::Error;
}

// Reads a word that must be there.
std::uint32_t read_required(Converter& cv, const char* message) {
  std::uint32_t word = 0;
  // Even a clean end of input is an error here, because the word before it promised an operand.
  if (read_32(cv, word) != Read::Word) input_error(cv, message);
  return word;
}

void write_32(Converter& cv, std::uint32_t value) {
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                           static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
  if (std::fwrite(bytes, 1, sizeof bytes, cv.out) != sizeof bytes) pexit("ERROR: Can not write record");
}

void write_krec(Converter& cv, const KTRACEX& rec) {
  write_32(cv, rec.word);
  constexpr std::size_t kRest = KTRACE_RECORD_BYTES - 4;
  // These bytes go out as they lie in memory, so multi-byte values must already be in big-endian
  // order, as put_bytes leaves them.
  if (std::fwrite(rec.addr, 1, kRest, cv.out) != kRest) pexit("ERROR: Can not write record");
}

// Big-endian value into record bytes 4-13, offset counted from byte 4.
void put_bytes(KTRACEX& rec, std::size_t offset, std::uint64_t value, std::size_t count) {
  // The highest byte goes first: 0x12345678 with count 4 at offset 0 fills record bytes 4-7 with
  // 12 34 56 78. Nothing checks the bounds, so offset plus count must stay within 10.
  for (std::size_t i = 0; i < count; ++i) rec.addr[offset + i] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)));
}

constexpr std::size_t kVirtualAddressOffset = 2;  // record bytes 6-13

// Applies to instruction addresses only; data accesses in the same segment go through the segment
// register.
std::uint32_t instruction_vsid(const Converter& cv, std::uint32_t address) {
  unsigned segment = address >> 28;
  return segment == kKernelSegment ? kKernelSegment : cv.segment[segment];
}

// The VSID replaces the top four address bits: VSID 0x123 with address 0x30001000 gives
// 0x1230001000.
std::uint64_t virtual_address(std::uint32_t vsid, std::uint32_t ea) {
  return std::uint64_t{vsid} << 28 | (ea & 0x0FFFFFFF);
}

std::uint64_t data_virtual_address(const Converter& cv, std::uint32_t ea) {
  return virtual_address(cv.segment[ea >> 28], ea);
}

// Holds the address as read, without VSID translation, in record bytes 4-7; the rest stays zero.
void write_iar_record(Converter& cv, std::uint32_t address) {
  KTRACEX rec{};
  rec.word = KTRACE_IAR;
  put_bytes(rec, 0, address, 4);
  write_krec(cv, rec);
}

void set_instruction_address(Converter& cv, std::uint32_t address) {
  cv.iar = address;
  cv.ivsid = instruction_vsid(cv, address);
}

bool is_ignored_control(std::uint32_t word) {
  for (std::uint32_t control : kIgnoredControl)
    if (word == control) return true;
  return false;
}

// What the control words before an instruction gave it.
struct Controls {
  // The flag tells a given address of 0 from none. convert makes a new Controls for each
  // instruction, so an address does not carry over to a later one.
  bool storage_address_given = false;
  std::uint32_t storage_address = 0;
  bool address_given = false;  // a new instruction address, taken once all control words are read
  std::uint32_t address = 0;
};

// Handles control words up to the next instruction word, which it returns.
std::uint32_t next_instruction_word(Converter& cv, Controls& controls) {
  for (;;) {
    std::uint32_t word = 0;
    Read read = read_32(cv, word);
    // Between instructions is the normal place for the input to stop, so this ends with status 0.
    if (read == Read::End) finish(cv, 0);
    if (read == Read::Error) input_error(cv, "ERROR in reading input on word %i. Expectedinstr.\n");
    if (word == kSetSegmentRegister) {
      std::uint32_t value = read_required(cv, "ERROR in reading word %i. Expected Seg Reginfo.\n");
      // The top four bits pick the register and the low 24 are its VSID: 0x30000ABC sets segment 3
      // to 0xABC.
      cv.segment[value >> 28] = value & 0x00FFFFFF;
    } else if (word == kStorageAddress) {
      controls.storage_address = read_required(cv, "ERROR in reading word %i. Expected Seg Reginfo.\n");
      controls.storage_address_given = true;
    } else if (is_ignored_control(word)) {
      read_required(cv, "ERROR in reading word %i. Expected Seg Reginfo.\n");
    } else if (word == KTRACE_IAR) {
      controls.address = read_required(cv, "ERROR in reading word %i. Expected Seg Reginfo.\n");
      controls.address_given = true;
      // Written at once to keep its place among signal records. If several addresses precede one
      // instruction, each gets a record and the last takes effect.
      write_iar_record(cv, controls.address);
    } else if (ktrace_is_signal(word)) {
      KTRACEX rec{};
      rec.word = word;
      // The two operands are read in separate statements because their order in the stream
      // matters; they land in record bytes 4-7 and 8-11.
      put_bytes(rec, 0, read_required(cv, "ERROR in reading word %i. Expected sig numinfo.\n"), 4);
      put_bytes(rec, 4, read_required(cv, "ERROR in reading word %i. Expected sig valinfo.\n"), 4);
      write_krec(cv, rec);
    } else {
      return word;
    }
  }
}

void convert_branch(Converter& cv, std::uint32_t word, KTRACEX& rec) {
  std::uint32_t target = 0;
  Read read = read_32(cv, target);
  // Input may stop right after a branch word; the run then ends normally and that branch gets no
  // record.
  if (read == Read::End) finish(cv, 0);
  if (read == Read::Error) input_error(cv, "ERROR in reading word %i. Expected instr addr.\n");
  std::uint32_t target_vsid = instruction_vsid(cv, target);
  // convert has already advanced iar past the branch, so it is the fall-through address. For a
  // conditional branch at 0x1000, a next address of 0x1004 under the same VSID means not taken,
  // while 0x2000 means taken.
  bool not_taken = !uncondbranch(word) && target_vsid == cv.ivsid && (target & 0x0FFFFFFF) == (cv.iar & 0x0FFFFFFF);
  if (not_taken) {
    rec.count = 0;
  } else {
    rec.count = 1;
    put_bytes(rec, kVirtualAddressOffset, virtual_address(target_vsid, target), 8);
    cv.iar = target;
  }
  cv.ivsid = target_vsid;
}

void convert_stream_touch(Converter& cv, KTRACEX& rec) {
  std::uint32_t address = read_required(cv, "ERROR in reading word %i. Expected data addr.\n");
  std::uint32_t descriptor = read_required(cv, "ERROR in reading word %i. Expected numb bytes.\n");
  std::uint32_t vsid = cv.segment[address >> 28];
  // The descriptor takes the record bytes of the upper VSID bits.
  if (vsid >= 16)
    std::fprintf(stderr,
                 "WARNING: data stream touch on word %u: VSID 0x%x does not fit beside the stream descriptor; "
                 "only its low 4 bits are kept\n",
                 cv.word_number, vsid);
  // This must come before the descriptor, which then overwrites record bytes 6-9. Bytes 10-13 keep
  // the low 32 bits: 28 address bits and the low 4 VSID bits.
  put_bytes(rec, kVirtualAddressOffset, data_virtual_address(cv, address), 8);
  put_bytes(rec, kVirtualAddressOffset, descriptor, 4);
}

void convert(Converter& cv, const Options& options) {
  // The stream opens with the starting instruction address, not with an instruction.
  std::uint32_t first = read_required(cv, "ERROR in reading input on first read.\n");
  set_instruction_address(cv, first);
  write_iar_record(cv, first);
  for (;;) {
    KTRACEX rec{};
    Controls controls;
    rec.word = next_instruction_word(cv, controls);
    // The VSID comes from the segment registers as the control words left
    // them: a segment register written after the address applies to it.
    if (controls.address_given) set_instruction_address(cv, controls.address);
    // Called before any operand is read, while word_number still names the instruction word.
    InstrKind kind = itype(rec.word, cv.word_number);
    // A starting value: branches and the counted forms replace it below.
    rec.count = static_cast<std::uint8_t>(kind.bytes);
    // Must precede the switch, since convert_branch compares the target with the fall-through
    // address.
    cv.iar += 4;
    switch (kind.kind) {
      case Kind::Plain:
        if (controls.storage_address_given)
          put_bytes(rec, kVirtualAddressOffset, data_virtual_address(cv, controls.storage_address), 8);
        break;
      case Kind::Branch:
        convert_branch(cv, rec.word, rec);
        break;
      case Kind::Load:
      case Kind::Store:
      case Kind::StorageOther:
        put_bytes(rec, kVirtualAddressOffset,
                  data_virtual_address(cv, read_required(cv, "ERROR in reading word %i. Expected data addr.\n")), 8);
        break;
      case Kind::LoadCounted:
      case Kind::StoreCounted: {
        std::uint32_t address = read_required(cv, "ERROR in reading word %i. Expected data addr.\n");
        std::uint32_t count = read_required(cv, "ERROR in reading word %i. Expected numb bytes.\n");
        put_bytes(rec, kVirtualAddressOffset, data_virtual_address(cv, address), 8);
        rec.count = static_cast<std::uint8_t>(count);
        break;
      }
      case Kind::StreamTouch:
        convert_stream_touch(cv, rec);
        break;
    }
    ++cv.instruction_count;
    // Instructions before the range are still converted in full, because their operands must be
    // consumed and the address state kept current. The range does not hold back IAR and signal
    // records.
    if (cv.instruction_count >= options.first_instr_num) write_krec(cv, rec);
    // Stops without reading the rest of the input.
    if (cv.instruction_count == options.last_instr_num) finish(cv, 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  Converter cv;
  // Until the stream sets a register, each segment's VSID is its own number.
  for (std::uint32_t i = 0; i < 16; ++i) cv.segment[i] = i;
  openfiles(argc, argv, options, cv);
  // Does not return: each way out of the conversion ends the program through std::exit.
  convert(cv, options);
}
