// The rules of the combined use/def functions: rules.txt, the shared overlay
// xer_codes.txt, then each function's own overlay.
#pragma once

#include <string>

#include "decode/usage/gen/rows.hpp"

namespace usedefgen {

struct RuleFiles {
  std::string rules, xer_codes, use_def, full_use_def;
};

struct UseDefRules {
  usagegen::RuleSet rules;      // the rows of every file
  usagegen::RuleMap use_def;    // of opc_use_def_vecs
  usagegen::RuleMap full;       // of opc_full_use_def_vecs
};

// Reads and checks the four files; stops the generator on the first fault.
// Needs opc_init.
UseDefRules read_use_def_rules(const RuleFiles& files);

}  // namespace usedefgen
