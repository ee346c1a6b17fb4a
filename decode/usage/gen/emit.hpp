// Writes the generated source of the rule tables.
#pragma once

#include <string>

#include "decode/usage/gen/rows.hpp"

namespace usagegen {

void emit(const RuleSet& rules, const std::string& path);

}  // namespace usagegen
