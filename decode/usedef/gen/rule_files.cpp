/*
 * Layers the overlays over rules.txt so that both maps index one shared row array.
 */
#include "decode/usedef/gen/rule_files.hpp"

namespace usedefgen {

UseDefRules read_use_def_rules(const RuleFiles& files) {
  UseDefRules out{usagegen::read_rules(files.rules), {}, {}};
  usagegen::RuleMap shared = out.rules.map;
  usagegen::read_overlay(files.xer_codes, out.rules, shared);
  // Copied before use_def.txt is read, so that its rows stay out of the full map.
  out.use_def = shared;
  usagegen::read_overlay(files.use_def, out.rules, out.use_def);
  out.full = std::move(shared);
  usagegen::read_overlay(files.full_use_def, out.rules, out.full);
  return out;
}

}  // namespace usedefgen
