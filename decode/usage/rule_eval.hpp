// The run-time interpreter of the register-usage rules, shared by every
// library whose rule tables have the layout of rule_tables.hpp.
#pragma once

#include <cstdint>

#include "decode/usage/rule_tables.hpp"

namespace usage_tables {

// Writes the seven words of `rule` for `word` into v: its constant bits, then
// the terms that apply. `terms` and `group_tables` are the arrays the rule's
// term numbers and status-group table numbers refer to. Needs opc_init.
void evaluate(const VectorRule& rule, const Term* terms, const std::uint32_t* const* group_tables, std::uint32_t word,
              std::uint32_t* v);

}  // namespace usage_tables
