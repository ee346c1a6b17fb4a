// A hand-made program listing: one instruction per line with its address, its
// word and its assembler text, for each conditional branch the path it takes,
// for each branch to the count register, system call and interrupt return its
// targets, for each load or store its data address, for each counted string
// form its data address and its byte count and for each stream touch its data
// address and its stream descriptor. The trace generator reads it, checks it
// and walks the path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace listing {

// How a branch behaves on the path.
enum class Path {
  kNone,      // not a branch, or an unconditional branch
  kLoop,      // taken count - 1 times, then not taken once, again and again
  kTaken,     // always taken
  kNotTaken,  // never taken
  kPattern,   // taken ('T') or not ('N') by the pattern, cyclically
  kPass,      // the unconditional branch back to the start that closes a pass
};

struct Instruction {
  std::uint32_t address = 0;
  std::uint32_t word = 0;
  Path path = Path::kNone;
  std::uint32_t count = 0;             // kLoop: the trip count
  std::string pattern;                 // kPattern
  std::vector<std::uint32_t> targets;  // where the taken visits of a branch to the count register,
                                       // a system call or an interrupt return go, in turn
  int line = 0;                        // line of the listing, for messages
  bool has_data = false;  // a load, store, counted string form or stream touch: its data address follows the word
  std::uint32_t data = 0;
  bool has_bytes = false;  // a counted string form: its byte count follows the data address
  std::uint32_t bytes = 0;
  bool has_descriptor = false;  // a stream touch: its stream descriptor follows the data address
  std::uint32_t descriptor = 0;
};

// The instructions in address order (repeat blocks written out), each at the
// address of the one before plus 4.
struct Program {
  std::string file;
  std::vector<Instruction> instructions;

  // The instruction at the address, or null outside the program.
  const Instruction* at(std::uint32_t address) const;
};

// Reads and checks the listing; stops the program with a message naming the
// line on any fault.
Program read(const std::string& file);

[[noreturn]] void fail(const std::string& file, int line, const std::string& what);

}  // namespace listing
