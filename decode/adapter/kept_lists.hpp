// The source and destination lists of a record, kept for a word that a trace
// repeats: decoding and cracking keep what they computed for recent words
// (tables keyed by the word) and hand it out again instead of computing it.
#pragma once

#include <cstdint>

#include "decode/tables/instr_record.hpp"

struct KeptLists {
  static constexpr int kRegisters = 8;  // longer lists are not kept
  std::int8_t num_sources = 0, num_dests = 0;
  std::int16_t sources[kRegisters] = {}, dests[kRegisters] = {};

  static bool fits(const instr_struct_type& rec) {
    return rec.num_sources <= kRegisters && rec.num_dests <= kRegisters;
  }
  void keep(const instr_struct_type& rec) {
    num_sources = static_cast<std::int8_t>(rec.num_sources);
    num_dests = static_cast<std::int8_t>(rec.num_dests);
    for (int k = 0; k < rec.num_sources; ++k) sources[k] = static_cast<std::int16_t>(rec.sources[k]);
    for (int k = 0; k < rec.num_dests; ++k) dests[k] = static_cast<std::int16_t>(rec.dests[k]);
  }
  void give(instr_struct_type& rec) const {
    rec.num_sources = num_sources;
    rec.num_dests = num_dests;
    for (int k = 0; k < num_sources; ++k) rec.sources[k] = sources[k];
    for (int k = 0; k < num_dests; ++k) rec.dests[k] = dests[k];
  }
};

// The slot of a word in a table of 2^bits entries.
inline std::uint32_t kept_slot(std::uint32_t key, int bits) { return (key * 2654435761u) >> (32 - bits); }
