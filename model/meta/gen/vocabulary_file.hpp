// The vocabulary data file as the generator reads it: record types and
// structure types with their declarations in order, and the initial values of
// the structure types.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vocab {

// The hardware-thread builds, in the order the data file gives per-build values.
inline constexpr int kBuildCount = 4;
inline constexpr std::array<int, kBuildCount> kBuildThreads{1, 2, 4, 8};

enum class Kind { Number, NumberInfo1, Pointer, InternalPointer, Record };

using PerBuild = std::array<std::int64_t, kBuildCount>;

struct Decl {
  std::string name;
  Kind kind;
  std::string record;         // record type name when kind is Record
  std::vector<PerBuild> dims;  // element counts, outermost first
  int line;
};

// Every element of every array along `path` (names joined by '.') starts at `value`.
struct Init {
  std::vector<std::string> path;
  PerBuild value;
  int line;
};

struct Block {
  std::string name;
  int id = 0;  // structure type id; 0 for a record type
  bool agent = false;  // a structure type that agents carry as their data
  std::vector<Decl> decls;
  std::vector<Init> inits;
  int line = 0;
};

struct Vocabulary {
  std::vector<Block> records;  // in file order
  std::vector<Block> types;    // by type id, 1..24

  const Block& record(const std::string& name) const;
};

// Reads and checks the data file; throws std::runtime_error("<file>:<line>: <reason>").
Vocabulary read_vocabulary(const std::string& path);

}  // namespace vocab
