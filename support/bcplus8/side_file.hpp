// The bc+8 side file: for one trace, the short forward conditional branches
// that jump over one instruction (bc+8) or, in the Cosk-generation variant,
// two (bc+12), with the instruction words they jump over. Its name is built at
// start-up; it is searched in TRACEDIR, TMPDIR and a built-in site directory
// and read into tables sorted by branch address on the first conversion.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "model/meta/vocabulary.hpp"

namespace bcplus8 {

inline constexpr int kTextLimit = 511;  // names, directories and paths
inline constexpr int kTagLimit = 75;    // the tag word of a version-1 entry

struct Bcp8Entry {
  std::uint32_t addr1;  // low word of the branch address
  std::uint32_t addr2;  // high word (0 in version 0)
  std::uint32_t image;  // the skipped instruction
  std::int32_t bc_type;
  std::int32_t freq;
};

struct Bcp12Entry {
  std::uint32_t addr1, addr2;
  std::uint32_t image1, image2;
  std::int32_t bc_type1, bc_type2;
  std::int32_t freq;
};

struct SideFile {
  char name[kTextLimit + 1] = {};  // empty until construct_bc_plus8_name builds it
  std::FILE* file = nullptr;      // opened once, never closed
  std::int32_t n8 = 0, n12 = 0;   // the entry counts the file announces
  bool has_bcp8 = false, has_bcp12 = false;
  std::vector<Bcp8Entry> bcp8;    // filled entries, in file order
  std::vector<Bcp12Entry> bcp12;
  bool unread = true;             // per variant; a run uses one of the two
  bool unread_cosk = true;
};

SideFile& side_file();

// Opens the side file (the first step of either conversion variant); `cosk`
// chooses the Cosk-generation variant's report line.
void open_side_file(bool cosk);

// The default variant's reading (versions 0 and 1).
void read_side_file();

// The Cosk-generation variant's reading (version 1 only), classifying every
// image with check_legal_inst.
void read_side_file_cosk();

}  // namespace bcplus8

// Builds the side-file name from TRACENAME or the workload description.
void construct_bc_plus8_name();

// Lookups keyed by the record's iaddr and iaddr_d: the entry's image, or 1
// when none matches (version 0 and version 1 tables).
std::uint32_t find_bcp8_next(const model::Inst_tag* record);
std::uint32_t find_bcp8_next_a2(const model::Inst_tag* record);
// Kind 1 searches the bc+8 table, kind 2 the bc+12 table: index + 1, or 0.
int find_bcp8_next_a2_cosk(int kind, const model::Inst_tag* record);
