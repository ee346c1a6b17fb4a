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
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str(), &end, 16);
  if (*end != '\0' || v > 0xFFFFFFFFul) return false;
  *value = static_cast<std::uint32_t>(v);
  return true;
}

// The path column of a line ("loop 100", "pattern TTN", ..., "data 0x2000"
// for a load or store, "data 0x2000 stream 0x01040020" for a stream touch).
void read_path(const std::string& file, int line, const std::string& text, Instruction* in) {
  std::istringstream words(text);
  std::string kind, operand, extra;
  words >> kind >> operand >> extra;
  if (kind == "data" && extra == "stream") {
    std::string descriptor;
    extra.clear();
    words >> descriptor >> extra;
    if (!hex_word(descriptor, &in->descriptor)) fail(file, line, "a stream descriptor is one hex word");
    in->has_descriptor = true;
  }
  if (!extra.empty()) fail(file, line, "unexpected \"" + extra + "\" in the path column");
  if (kind.empty()) {
    in->path = Path::kNone;
  } else if (kind == "loop") {
    char* end = nullptr;
    const unsigned long n = std::strtoul(operand.c_str(), &end, 10);
    if (operand.empty() || *end != '\0' || n < 1 || n > 1000000)
      fail(file, line, "a loop needs a trip count from 1 to 1000000");
    in->path = Path::kLoop;
    in->count = static_cast<std::uint32_t>(n);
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
    if (in->targets.empty()) fail(file, line, "targets are word addresses joined by '/'");
    in->path = Path::kTargets;
  } else if (kind == "data") {
    if (!hex_word(operand, &in->data)) fail(file, line, "a data address is one hex word");
    in->has_data = true;
  } else if (kind == "taken" || kind == "not-taken" || kind == "pass") {
    if (!operand.empty()) fail(file, line, "\"" + kind + "\" takes no operand");
    in->path = kind == "taken" ? Path::kTaken : kind == "not-taken" ? Path::kNotTaken : Path::kPass;
  } else {
    fail(file, line,
         "unknown path \"" + kind + "\" (loop N, taken, not-taken, pattern, pass, targets A/B, data A [stream D])");
  }
}

// Checks the word against its text and its path column.
void check(const std::string& file, const Instruction& in, const std::string& text, bool repeated) {
  char disassembly[disasm::kTextSize];
  diss(in.word, disassembly);
  if (squeezed(disassembly) != squeezed(text))
    fail(file, in.line, "the word disassembles to \"" + squeezed(disassembly) + "\", not \"" + squeezed(text) + "\"");
  const Branch b = branch_of(in.word);
  if (b.kind == BranchKind::kUnsupported)
    fail(file, in.line,
         "absolute branches and branches to the count register are not walked (an unconditional one to the count "
         "register is, by its targets)");
  if ((b.kind == BranchKind::kToCount) != (in.path == Path::kTargets))
    fail(file, in.line, "an unconditional branch to the count register, and only it, has its targets");
  if (b.kind != BranchKind::kNone && repeated) fail(file, in.line, "a repeated block holds no branch");
  const bool decides = in.path == Path::kLoop || in.path == Path::kTaken || in.path == Path::kNotTaken ||
                       in.path == Path::kPattern;
  if (b.kind == BranchKind::kNone && in.path != Path::kNone) fail(file, in.line, "only a branch has a path");
  if (b.conditional && !decides) fail(file, in.line, "a conditional branch needs its path (loop N, taken, ...)");
  if (!b.conditional && decides) fail(file, in.line, "an unconditional branch is always taken");
  if (in.path == Path::kPass && b.kind != BranchKind::kRelative)
    fail(file, in.line, "a pass ends with a relative branch back to the start");
  const Kind kind = itype(in.word, 0).kind;
  const bool touch = kind == Kind::StreamTouch;
  const bool memory = kind == Kind::Load || kind == Kind::Store || kind == Kind::StorageOther || touch;
  if (kind == Kind::LoadCounted || kind == Kind::StoreCounted) fail(file, in.line, "string forms are not walked");
  if (touch && !in.has_descriptor)
    fail(file, in.line, "a stream touch needs its data address and its descriptor (data A stream D)");
  if (!touch && in.has_descriptor) fail(file, in.line, "only a stream touch has a stream descriptor");
  if (memory && !in.has_data) fail(file, in.line, "a load or store needs its data address (data A)");
  if (!memory && in.has_data) fail(file, in.line, "only a load, store or stream touch has a data address");
}

}  // namespace

void fail(const std::string& file, int line, const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, what.c_str());
  std::exit(1);
}

const Instruction* Program::at(std::uint32_t address) const {
  if (instructions.empty() || address < instructions.front().address || (address & 3) != 0) return nullptr;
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
    text = text.substr(0, text.find('#'));
    std::istringstream words(text);
    std::string first;
    if (!(words >> first)) continue;
    if (first == "repeat") {
      if (repeats != 0) fail(file, number, "repeat blocks do not nest");
      if (!(words >> repeats) || repeats < 1) fail(file, number, "repeat needs a count of at least 1");
      block_start = program.instructions.size();
      continue;
    }
    if (first == "end_repeat") {
      if (repeats == 0) fail(file, number, "end_repeat without repeat");
      const std::size_t end = program.instructions.size();
      for (std::uint32_t copy = 1; copy < repeats; ++copy)
        for (std::size_t i = block_start; i < end; ++i) {
          Instruction again = program.instructions[i];
          again.address = next;
          next += 4;
          program.instructions.push_back(again);
        }
      repeats = 0;
      continue;
    }
    Instruction instruction{0, 0, Path::kNone, 0, {}, {}, number, false, 0, false, 0};
    std::string word;
    words >> word;
    if (!hex_word(first, &instruction.address) || !hex_word(word, &instruction.word))
      fail(file, number, "a line is: address word text [| path] [# comment]");
    if (program.instructions.empty()) next = instruction.address;
    if (instruction.address != next) fail(file, number, "the address does not follow the line before");
    std::string rest;
    std::getline(words, rest);
    const std::size_t bar = rest.find('|');
    read_path(file, number, bar == std::string::npos ? "" : rest.substr(bar + 1), &instruction);
    check(file, instruction, rest.substr(0, bar), repeats != 0);
    if (instruction.path == Path::kPass && ++passes > 1) fail(file, number, "one line closes the pass");
    program.instructions.push_back(instruction);
    next += 4;
  }
  if (repeats != 0) fail(file, number, "repeat without end_repeat");
  if (program.instructions.empty()) fail(file, number, "the listing holds no instruction");
  return program;
}

}  // namespace listing
