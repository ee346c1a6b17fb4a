/*
 * Reads an instruction listing into a Program and stops the process at the first line that does
 * not hold together. read takes the address and word of a line, passes the path column to
 * read_path, and has check compare the result with the disassembly, the branch decoding and the
 * instruction kind. Repeat blocks are unrolled on the way, so instructions end up at consecutive
 * word addresses, which Program::at needs to find one by index. Errors end in fail, which exits,
 * so callers carry no error state.
 */
#include "testdata/model/gen/listing.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/disasm/disasm.hpp"
#include "testdata/model/gen/branch.hpp"
#include "tools/traceprep/instruction_kinds.hpp"

namespace listing {
namespace {

// The text with every run of blanks made one blank, without blanks at the ends.
std::string squeezed(const std::string& text) {
  std::istringstream words(text);
  std::string out, word;
  while (words >> word) out += (out.empty() ? "" : " ") + word;
  return out;
}

bool hex_word(const std::string& text, std::uint32_t* value) {
  // Ten characters leave room for "0x" and eight digits; the prefix is optional in base 16.
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  // Without a prefix ten digits pass the length test, so 1234567890 has to be turned down here as
  // more than 32 bits.
  if (*end != '\0' || v > 0xFFFFFFFFul) return false;
  *value = static_cast<std::uint32_t>(v);
  return true;
}

// A whole decimal number from low to high.
bool decimal(const std::string& text, unsigned long low, unsigned long high, std::uint32_t* value) {
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 10);
  // A number too large for strtoul comes back as the largest unsigned long, which the upper bound
  // rejects.
  if (text.empty() || *end != '\0' || v < low || v > high) return false;
  *value = static_cast<std::uint32_t>(v);
  return true;
}

// The most bytes a counted string form moves: the XER's 7-bit count. A count of 0
// would reach the model as no count at all, which it takes as 12 bytes.
constexpr unsigned long kMostStringBytes = 127;

// One clause of the path column: its keyword and, but for "taken",
// "not-taken" and "pass", its operand.
void read_clause(const std::string& file, int line, const std::string& kind, std::istream& words, Instruction* in) {
  // Returning before an operand is read leaves the next word to read_path as a keyword, as in
  // "taken targets 0x128".
  if (kind == "taken" || kind == "not-taken" || kind == "pass") {
    in->path = kind == "taken" ? Path::kTaken : kind == "not-taken" ? Path::kNotTaken : Path::kPass;
    return;
  }
  // A missing operand leaves this string empty, and each known keyword below rejects an empty
  // operand.
  std::string operand;
  words >> operand;
  if (kind == "loop") {
    if (!decimal(operand, 1, 1000000, &in->count)) fail(file, line, "a loop needs a trip count from 1 to 1000000");
    in->path = Path::kLoop;
  } else if (kind == "pattern") {
    if (operand.empty() || operand.find_first_not_of("TN") != std::string::npos)
      fail(file, line, "a pattern is a run of T (taken) and N (not taken)");
    in->path = Path::kPattern;
    in->pattern = operand;
  } else if (kind == "targets") {
    std::istringstream list(operand);
    for (std::string t; std::getline(list, t, '/');) {
      std::uint32_t target = 0;
      if (!hex_word(t, &target) || (target & 3) != 0) fail(file, line, "targets are word addresses joined by '/'");
      in->targets.push_back(target);
    }
    // An empty operand gives the loop nothing to look at, so it is caught only here.
    if (in->targets.empty()) fail(file, line, "targets are word addresses joined by '/'");
  } else if (kind == "data") {
    if (!hex_word(operand, &in->data)) fail(file, line, "a data address is one hex word");
    in->has_data = true;
  } else if (kind == "stream") {
    if (!hex_word(operand, &in->descriptor)) fail(file, line, "a stream descriptor is one hex word");
    in->has_descriptor = true;
  } else if (kind == "count") {
    if (!decimal(operand, 1, kMostStringBytes, &in->bytes))
      fail(file, line, "a byte count is from 1 to 127 (the XER's 7 bits; 0 would reach the model as no count)");
    in->has_bytes = true;
  } else {
    fail(file, line,
         "unknown path \"" + kind +
             "\" (loop N, taken, not-taken, pattern P, pass, [path] targets A/B, data A [stream D | count N])");
  }
}

// Whether a clause may stand after the one before (none: the first): targets
// after a conditional branch's path, a stream descriptor or a byte count after
// a data address.
bool may_follow(const std::string& before, const std::string& kind) {
  // Tested ahead of the empty case, so a path column cannot begin with a stream or a count.
  if (kind == "stream" || kind == "count") return before == "data";
  if (before.empty()) return true;
  // Nothing may follow targets, and only a stream or count may follow data, so a path column holds
  // at most two clauses.
  return kind == "targets" && (before == "loop" || before == "pattern" || before == "taken" || before == "not-taken");
}

// The path column of a line ("loop 100", "pattern TTN", ...; "targets
// 0x128/0x130" alone or after such a path; "data 0x2000" for a load or store,
// "data 0x2000 count 13" for a counted string form, "data 0x2000 stream
// 0x01040020" for a stream touch).
void read_path(const std::string& file, int line, const std::string& text, Instruction* in) {
  std::istringstream words(text);
  std::string before;
  // The keyword is remembered after read_clause has taken its operand, so may_follow compares
  // keywords with keywords.
  for (std::string kind; words >> kind; before = kind) {
    if (!may_follow(before, kind)) fail(file, line, "unexpected \"" + kind + "\" in the path column");
    read_clause(file, line, kind, words, in);
  }
}

// Checks the word against its text and its path column.
void check(const std::string& file, const Instruction& in, const std::string& text, bool repeated) {
  char disassembly[disasm::kTextSize];
  diss(in.word, disassembly);
  // Squeezing both sides makes column spacing irrelevant, while letter case and punctuation still
  // have to match.
  if (squeezed(disassembly) != squeezed(text))
    fail(file, in.line, "the word disassembles to \"" + squeezed(disassembly) + "\", not \"" + squeezed(text) + "\"");
  const Branch b = branch_of(in.word);
  // A branch to the link register is not among these, so a line holding one may not list targets.
  const bool to_targets = b.kind == BranchKind::kToCount || b.kind == BranchKind::kSystem;
  if (to_targets != !in.targets.empty())
    fail(file, in.line,
         "a branch to the count register, a system call or an interrupt return, and only they, have targets");
  // A copy keeps its word but moves to a new address, so a relative branch in a block would aim
  // somewhere else in each copy.
  if (b.kind != BranchKind::kNone && repeated) fail(file, in.line, "a repeated block holds no branch");
  // A pass does not count as deciding, so a conditional branch cannot close the pass.
  const bool decides = in.path == Path::kLoop || in.path == Path::kTaken || in.path == Path::kNotTaken ||
                       in.path == Path::kPattern;
  if (b.kind == BranchKind::kNone && in.path != Path::kNone) fail(file, in.line, "only a branch has a path");
  if (b.conditional && !decides) fail(file, in.line, "a conditional branch needs its path (loop N, taken, ...)");
  if (!b.conditional && decides) fail(file, in.line, "an unconditional branch is always taken");
  if (in.path == Path::kPass && b.kind != BranchKind::kRelative && b.kind != BranchKind::kAbsolute)
    fail(file, in.line, "a pass ends with a relative or absolute branch back to the start");
  const Kind kind = itype(in.word, 0).kind;
  const bool touch = kind == Kind::StreamTouch;
  const bool counted = kind == Kind::LoadCounted || kind == Kind::StoreCounted;
  const bool memory = kind == Kind::Load || kind == Kind::Store || kind == Kind::StorageOther || touch || counted;
  if (counted && !in.has_bytes)
    fail(file, in.line, "a counted string form needs its data address and its byte count (data A count N)");
  if (!counted && in.has_bytes) fail(file, in.line, "only a counted string form has a byte count");
  if (touch && !in.has_descriptor)
    fail(file, in.line, "a stream touch needs its data address and its descriptor (data A stream D)");
  if (!touch && in.has_descriptor) fail(file, in.line, "only a stream touch has a stream descriptor");
  // A count or a stream can only follow data, so once the checks above have held, only the other
  // storage kinds can still lack an address here.
  if (memory && !in.has_data) fail(file, in.line, "a load or store needs its data address (data A)");
  if (!memory && in.has_data)
    fail(file, in.line, "only a load, store, counted string form or stream touch has a data address");
}

}  // namespace

void fail(const std::string& file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, what.c_str());
  std::exit(1);
}

const Instruction* Program::at(std::uint32_t address) const {
  // The empty test must come first, since front() needs an element, and the lower bound keeps the
  // unsigned subtraction below from wrapping.
  if (instructions.empty() || address < instructions.front().address || (address & 3) != 0) return nullptr;
  // With the first instruction at 0x100, address 0x108 gives index 2.
  const std::size_t i = (address - instructions.front().address) / 4;
  return i < instructions.size() ? &instructions[i] : nullptr;
}

Program read(const std::string& file) {
  std::ifstream in(file);
  if (!in) fail(file, 0, "cannot open the listing");
  Program program{file, {}};
  std::uint32_t next = 0;         // address the next line must have
  std::size_t block_start = 0;    // first instruction of the open repeat block
  std::uint32_t repeats = 0;      // its count; 0 outside a block
  int number = 0;
  int passes = 0;
  for (std::string text; std::getline(in, text);) {
    ++number;
    // Cutting the comment first turns a line holding only a comment into a blank one, skipped
    // below. Without a '#' the whole line is kept.
    text = text.substr(0, text.find('#'));
    std::istringstream words(text);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "repeat") {
      if (repeats != 0) fail(file, number, "repeat blocks do not nest");
      // A count of 0 has to be refused because 0 in `repeats` means that no block is open.
      if (!(words >> repeats) || repeats < 1) fail(file, number, "repeat needs a count of at least 1");
      block_start = program.instructions.size();
      continue;
    }
    if (first == "end_repeat") {
      if (repeats == 0) fail(file, number, "end_repeat without repeat");
      // Fixed before copying, because the vector grows in the loop and a live size would never be
      // reached.
      const std::size_t end = program.instructions.size();
      // The block itself is the first round, so the loop adds one fewer. Repeating instructions at
      // 0x100 and 0x104 three times adds four copies, up to 0x114, and leaves `next` at 0x118.
      for (std::uint32_t copy = 1; copy < repeats; ++copy)
        for (std::size_t i = block_start; i < end; ++i) {
          // Taken by value: a reference into the vector could dangle once push_back reallocates.
          // The copy keeps its source's line number and data address.
          Instruction again = program.instructions[i];
          again.address = next;
          next += 4;
          program.instructions.push_back(again);
        }
      repeats = 0;
      continue;
    }
    Instruction instruction;
    instruction.line = number;
    std::string word;
    words >> word;
    if (!hex_word(first, &instruction.address) || !hex_word(word, &instruction.word))
      fail(file, number, "a line is: address word text [| path] [# comment]");
    // The first instruction sets the base address of the listing; later ones must continue from
    // it.
    if (program.instructions.empty()) next = instruction.address;
    // After an end_repeat this expects the address behind the last copy, not behind the last line
    // written.
    if (instruction.address != next) fail(file, number, "the address does not follow the line before");
    std::string rest;
    std::getline(words, rest);
    const std::size_t bar = rest.find('|');
    read_path(file, number, bar == std::string::npos ? "" : rest.substr(bar + 1), &instruction);
    // The path has to be read before this call, since check weighs it against the word. Without a
    // bar, substr hands over the whole rest as text.
    check(file, instruction, rest.substr(0, bar), repeats != 0);
    if (instruction.path == Path::kPass && ++passes > 1) fail(file, number, "one line closes the pass");
    program.instructions.push_back(instruction);
    next += 4;
  }
  // Only the end of the file can show that a block was left open, so the error names the last line
  // read.
  if (repeats != 0) fail(file, number, "repeat without end_repeat");
  if (program.instructions.empty()) fail(file, number, "the listing holds no instruction");
  return program;
}

}  // namespace listing
