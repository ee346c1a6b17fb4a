// Combined register-usage vectors of an instruction word, in the seven-word
// layout of decode/usage/usage.hpp: the resources it reads (use), the ones it
// writes (def) and, for opc_full_use_def_vecs, their union (full). Both
// functions place the XER fields of SPR 1 and of the XER-field forms at the
// bits of their resource codes (word 4 bits 22-31), and each has a few rules
// of its own (docs/usage.md). Both need opc_init to have run; a word that
// matches no form gives zero vectors. Every word of every vector is written.
#pragma once

#include <cstdint>

// Writes the seven use words, then the seven def words: one array passed as
// both ends holding the def words.
void opc_use_def_vecs(std::uint32_t word, std::uint32_t* use, std::uint32_t* def);

// Writes use, def and full = use | def; all three are computed before any is
// stored, so aliased arrays end with the full words.
void opc_full_use_def_vecs(std::uint32_t word, std::uint32_t* use, std::uint32_t* def, std::uint32_t* full);
