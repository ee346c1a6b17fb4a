// Layout of the rule tables of the combined use/def functions, generated at
// build time from decode/usage/rules.txt and this folder's overlays. The rules
// of both functions share one array; each function has its own map.
#pragma once

#include <cstdint>

#include "decode/usage/rule_tables.hpp"

namespace usedef_tables {

using usage_tables::Guard;
using usage_tables::kIndexCount;
using usage_tables::Op;
using usage_tables::Rule;
using usage_tables::Term;

extern const Rule rules[];
extern const int rule_count;
extern const Term terms[];
extern const std::uint32_t* const group_tables[];

// Instruction index to rule: rules.txt and xer_codes.txt, then use_def.txt
// (opc_use_def_vecs) or full_use_def.txt (opc_full_use_def_vecs).
extern const std::uint16_t use_def_rule_of[kIndexCount];
extern const std::uint16_t full_rule_of[kIndexCount];

}  // namespace usedef_tables
